// The station store's one door to the file system, so that tests can make any
// single call fail (or every call after a point, as a crash would).
//
// Files are created owner-only (0600) and folders 0700. WriteFile and Rename reach
// stable storage before they return, folder entries included. Implementations are
// safe for concurrent use.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "updagent/error.h"

namespace updagent::arvostore {

// The largest store file read: above every record kind's size, far below what
// would stall the store's lock or exhaust memory.
inline constexpr std::size_t kMaxStoreFileBytes = 16 * 1024 * 1024;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Refuses a file larger than kMaxStoreFileBytes without reading it.
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // Creates or truncates `path` and writes `data` to it.
  virtual Error WriteFile(const std::string& path, std::string_view data) = 0;
  // Removing a file that does not exist succeeds.
  virtual Error Remove(const std::string& path) = 0;
  // Replaces `to` atomically.
  virtual Error Rename(const std::string& from, const std::string& to) = 0;
  // True when asking for the file's status succeeds.
  virtual bool Exists(const std::string& path) = 0;
  // True only when the file system reports that the file does not exist (an
  // unanswered status query is not absence).
  virtual bool IsAbsent(const std::string& path) = 0;
  // Creates the folder and its missing parents.
  virtual Error MkdirAll(const std::string& path) = 0;
};

// The real file system. Without `syncToStableStorage` nothing is flushed: only for
// tests that model crashes by failing calls, where flushing adds time and nothing else.
std::shared_ptr<FileSystem> NewPosixFileSystem(bool syncToStableStorage = true);

}  // namespace updagent::arvostore
