#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "updagent/tq_enrollment_sync/ps/file_system.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

constexpr mode_t kFileMode = 0600;

Error pathError(std::string_view op, const std::string& path, int code) {
  return Error(std::string(op) + " " + path + ": " + std::strerror(code));
}

format::Time timeOf(const struct timespec& ts) {
  return format::Time::FromUnix(ts.tv_sec, static_cast<std::int32_t>(ts.tv_nsec),
                                format::Time::LocalOffsetAt(ts.tv_sec));
}

class OsWritableFile final : public WritableFile {
 public:
  OsWritableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~OsWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Error Write(std::string_view data) override {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return pathError("write", path_, errno);
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  Error Sync() override {
    if (::fsync(fd_) != 0) return pathError("sync", path_, errno);
    return {};
  }

  Error Close() override {
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) return pathError("close", path_, errno);
    return {};
  }

 private:
  int fd_;
  std::string path_;
};

// Bytes that the content owns, for the default OpenRead.
class OwnedBytes final : public arvoclient::IPacketContent {
 public:
  explicit OwnedBytes(std::string bytes) : bytes_(std::move(bytes)), rest_(bytes_) {}
  std::uint64_t Size() const override { return rest_.Size(); }
  Result<std::size_t> Read(char* buffer, std::size_t capacity) override { return rest_.Read(buffer, capacity); }

 private:
  std::string bytes_;
  arvoclient::BytesContent rest_;
};

class OsFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<arvoclient::IPacketContent>> OpenRead(const std::string& path) override {
    auto file = arvoclient::FileContent::Open(path);
    if (!file.ok()) return file.error();
    return std::unique_ptr<arvoclient::IPacketContent>(std::move(*file));
  }

  Result<std::optional<FileInfo>> Stat(const std::string& path) override {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::optional<FileInfo>();
      return pathError("stat", path, errno);
    }
    return std::optional<FileInfo>(FileInfo{S_ISDIR(status.st_mode), timeOf(status.st_mtim)});
  }

  Result<std::string> ReadFile(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return pathError("open", path, errno);
    std::string data;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        const int code = errno;
        ::close(fd);
        return pathError("read", path, code);
      }
      data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
  }

  Result<std::unique_ptr<WritableFile>> Create(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (fd < 0) return pathError("open", path, errno);
    return std::unique_ptr<WritableFile>(std::make_unique<OsWritableFile>(fd, path));
  }

  Error Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return Error("rename " + from + " " + to + ": " + std::strerror(errno));
    return {};
  }

  Error Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return pathError("remove", path, errno);
    return {};
  }

  Error SetTimes(const std::string& path, const format::Time& when) override {
    const struct timespec ts{static_cast<time_t>(when.UnixSeconds()), when.Nanos()};
    const struct timespec times[2] = {ts, ts};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return pathError("chtimes", path, errno);
    return {};
  }

  Result<std::vector<DirEntry>> ListDir(const std::string& path) override {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return pathError("open", path, errno);
    std::vector<DirEntry> entries;
    errno = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool isDir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat status;
        isDir = ::lstat((path + "/" + name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
      }
      entries.push_back({name, isDir});
      errno = 0;
    }
    const int code = errno;
    ::closedir(dir);
    if (code != 0) return pathError("readdir", path, code);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
  }
};

}  // namespace

Result<std::unique_ptr<arvoclient::IPacketContent>> FileSystem::OpenRead(const std::string& path) {
  auto bytes = ReadFile(path);
  if (!bytes.ok()) return bytes.error();
  return std::unique_ptr<arvoclient::IPacketContent>(std::make_unique<OwnedBytes>(std::move(*bytes)));
}

std::shared_ptr<FileSystem> NewOsFileSystem() { return std::make_shared<OsFileSystem>(); }

}  // namespace updagent::tq_enrollment_sync::ps
