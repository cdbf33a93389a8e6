// The packet store's one door to the file system, so that tests can record every
// call, fail any single one, or end the process before it.
// Implementations are safe for concurrent use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updagent/arvoclient/packet_content.h"
#include "updagent/error.h"
#include "updagent/format/time.h"

namespace updagent::tq_enrollment_sync::ps {

struct FileInfo {
  bool isDir = false;
  format::Time modTime;
};

struct DirEntry {
  std::string name;
  bool isDir = false;  // a folder itself, not a link to one
};

// A file open for writing. Closed (without reporting) when destroyed.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all of `data`.
  virtual Error Write(std::string_view data) = 0;
  // Flushes the file's content to stable storage.
  virtual Error Sync() = 0;
  virtual Error Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The file's status; none, without error, when the file system answers that it
  // does not exist. Any other failure is an error.
  virtual Result<std::optional<FileInfo>> Stat(const std::string& path) = 0;
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // The file's bytes for reading in pieces. This default reads it whole
  // through ReadFile (for file systems made for tests); the real one streams.
  virtual Result<std::unique_ptr<arvoclient::IPacketContent>> OpenRead(const std::string& path);
  // Creates the file, or truncates an existing one (owner read and write only).
  virtual Result<std::unique_ptr<WritableFile>> Create(const std::string& path) = 0;
  // Replaces `to` atomically.
  virtual Error Rename(const std::string& from, const std::string& to) = 0;
  // Removing a file that does not exist is an error.
  virtual Error Remove(const std::string& path) = 0;
  // Sets the access and modification times.
  virtual Error SetTimes(const std::string& path, const format::Time& when) = 0;
  // The folder's entries in name order (byte-wise).
  virtual Result<std::vector<DirEntry>> ListDir(const std::string& path) = 0;
};

// The operating system's file system.
std::shared_ptr<FileSystem> NewOsFileSystem();

}  // namespace updagent::tq_enrollment_sync::ps
