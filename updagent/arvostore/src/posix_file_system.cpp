#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "updagent/arvostore/file_system.h"

namespace updagent::arvostore {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

std::string reasonOf(int code) {
  std::string reason = std::strerror(code);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

// "<op> <path>: <reason>", the form callers put into their messages.
Error pathError(std::string_view op, const std::string& path, int code) {
  return Error(std::string(op) + " " + path + ": " + reasonOf(code));
}

Error tooLarge(const std::string& path) {
  return Error("read " + path + ": file larger than " + std::to_string(kMaxStoreFileBytes) + " bytes");
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the outcome.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string parentOf(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// Makes the folder's entries (created, renamed files) durable.
Error syncFolder(const std::string& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return pathError("open", folder, errno);
  if (::fsync(fd.get()) != 0) return pathError("sync", folder, errno);
  return {};
}

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(bool sync) : sync_(sync) {}

  Result<std::string> ReadFile(const std::string& path) override {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return pathError("open", path, errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0) return pathError("stat", path, errno);
    if (status.st_size > static_cast<off_t>(kMaxStoreFileBytes)) return tooLarge(path);
    std::string data;
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return pathError("read", path, errno);
      }
      // A file may grow while it is read, or report no size at all.
      if (data.size() + static_cast<std::size_t>(n) > kMaxStoreFileBytes) return tooLarge(path);
      data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
  }

  Error WriteFile(const std::string& path, std::string_view data) override {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
    if (fd.get() < 0) return pathError("open", path, errno);
    while (!data.empty()) {
      const ssize_t n = ::write(fd.get(), data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return pathError("write", path, errno);
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    if (sync_ && ::fsync(fd.get()) != 0) return pathError("sync", path, errno);
    if (fd.close() != 0) return pathError("close", path, errno);
    return sync_ ? syncFolder(parentOf(path)) : Error();
  }

  Error Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return pathError("remove", path, errno);
    return {};
  }

  Error Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return Error("rename " + from + " " + to + ": " + reasonOf(errno));
    }
    if (!sync_) return {};
    if (auto error = syncFolder(parentOf(to))) return error;
    if (parentOf(from) != parentOf(to)) return syncFolder(parentOf(from));
    return {};
  }

  bool Exists(const std::string& path) override {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
  }

  bool IsAbsent(const std::string& path) override {
    struct stat status;
    return ::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
  }

  Error MkdirAll(const std::string& path) override {
    std::filesystem::path partial;
    for (const auto& element : std::filesystem::path(path)) {
      partial /= element;
      if (::mkdir(partial.c_str(), kFolderMode) == 0 || errno == EEXIST) continue;
      return pathError("mkdir", partial.string(), errno);
    }
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      return pathError("mkdir", path, ENOTDIR);
    }
    return {};
  }

 private:
  const bool sync_;
};

}  // namespace

std::shared_ptr<FileSystem> NewPosixFileSystem(bool syncToStableStorage) {
  return std::make_shared<PosixFileSystem>(syncToStableStorage);
}

}  // namespace updagent::arvostore
