// File helpers of the service manager: owned descriptors, whole-file reads,
// crash-safe replacement, advisory locks and the key=value record text.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/syserr.h"

namespace platform::svc {

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

SysResult<std::string> ReadWholeFile(const std::filesystem::path& path);
// Writes a temporary file beside `path`, flushes it and renames it over `path`.
SysError WriteFileAtomically(const std::filesystem::path& path, std::string_view content);
SysError CreateFolders(const std::filesystem::path& path);

SysResult<UniqueFd> OpenLockFile(const std::filesystem::path& path);
// flock(2) without waiting; false when another open file holds a conflicting lock.
bool TryLock(int fd, int operation);

// Holds the exclusive lock of a lock file until destroyed (waits for it).
class ScopedLock {
 public:
  static SysResult<ScopedLock> Acquire(const std::filesystem::path& path);
  ScopedLock(ScopedLock&&) = default;
  ScopedLock& operator=(ScopedLock&&) = default;

 private:
  explicit ScopedLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// "key=value" lines; line ends and backslashes in values are escaped.
using Fields = std::map<std::string, std::string>;
std::string FormatFields(const Fields& fields);
Fields ParseFields(std::string_view text);

}  // namespace platform::svc
