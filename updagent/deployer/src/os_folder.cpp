#include "updagent/deployer/os_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <vector>

#include "updagent/applogger/applogger.h"
#include "updagent/format/sprintf.h"

namespace fs = std::filesystem;

namespace updagent::deployer {

namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;
// A file being copied is written under its name with this ending first.
constexpr const char* kPartSuffix = ".part";

Error ErrnoError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

class FdReader : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  ~FdReader() override { ::close(fd_); }
  FdReader(const FdReader&) = delete;
  FdReader& operator=(const FdReader&) = delete;

  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return ErrnoError("read");
    }
  }

 private:
  int fd_;
};

Error WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError("write");
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Error CopyStream(Reader& reader, int fd) {
  std::vector<char> buffer(kCopyBuffer);
  for (;;) {
    Result<std::size_t> n = reader.Read(buffer.data(), buffer.size());
    if (!n.ok()) return n.error();
    if (*n == 0) return {};
    if (Error error = WriteAll(fd, buffer.data(), *n)) return error;
  }
}

// The folder holding `full`.
std::string ParentOf(const std::string& full) { return fs::path(full).parent_path().string(); }

Result<FileInfo> LinkStatus(const std::string& full) {
  struct stat st;
  if (::lstat(full.c_str(), &st) != 0) return ErrnoError("lstat " + full);
  FileInfo info;
  info.isDir = S_ISDIR(st.st_mode);
  info.isLink = S_ISLNK(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.mode = st.st_mode & 07777;
  info.modTime = st.st_mtime;
  return info;
}

// The deepest existing folder on the way to `full`, resolved through links.
fs::path ResolvedExistingParent(const fs::path& full) {
  std::error_code ec;
  fs::path parent = full.parent_path();
  while (!parent.empty() && !fs::exists(parent, ec)) parent = parent.parent_path();
  return fs::canonical(parent, ec);
}

}  // namespace

OSFolder::OSFolder(const std::string& root) {
  rootfolder_ = fs::absolute(fs::path(root)).lexically_normal().string();
  while (rootfolder_.size() > 1 && rootfolder_.back() == '/') rootfolder_.pop_back();
  rootprefix_ = rootfolder_ == "/" ? "/" : rootfolder_ + "/";
}

Error SyncFolder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrnoError("open folder " + folder);
  Error error = ::fsync(fd) == 0 ? Error() : ErrnoError("sync folder " + folder);
  ::close(fd);
  return error;
}

Result<std::string> OSFolder::SafeJoin(const std::string& path) const {
  std::string joined = (fs::path(rootfolder_) / fs::path(path)).lexically_normal().string();
  while (joined.size() > rootprefix_.size() && joined.back() == '/') joined.pop_back();
  if (joined.size() <= rootprefix_.size() || joined.compare(0, rootprefix_.size(), rootprefix_) != 0) {
    return format::Errorf("%s: illegal file path results in target file %s", path, joined);
  }
  // A link inside the root must not carry the path out of it: the folders on
  // the way are resolved; the last element itself is never followed.
  std::error_code ec;
  fs::path realRoot = fs::canonical(rootfolder_, ec);
  if (ec) return format::Errorf("%s: cannot resolve root %s: %s", path, rootfolder_, ec.message());
  std::string parent = ResolvedExistingParent(joined).string();
  std::string realPrefix = realRoot.string() == "/" ? "/" : realRoot.string() + "/";
  if (parent != realRoot.string() && parent.compare(0, realPrefix.size(), realPrefix) != 0) {
    return format::Errorf("%s: illegal file path results in target file %s through a link to %s", path, joined,
                          parent);
  }
  return joined;
}

Error OSFolder::DeletePath(const std::string& path) {
  Result<std::string> full = SafeJoin(path);
  if (!full.ok()) {
    applogger::Error(format::Sprintf("Delete Path %s - SafeJoin Error %s", std::string(), full.error()));
    return full.error();
  }
  applogger::Info(format::Sprintf("Delete Path %s", *full));
  std::error_code ec;
  fs::remove_all(*full, ec);
  Error synced = ec || !fs::exists(ParentOf(*full), ec) ? Error() : SyncFolder(ParentOf(*full));
  if (ec || synced) {
    Error error = ec ? format::Errorf("remove %s: %s", *full, ec.message()) : synced;
    applogger::Error(format::Sprintf("Delete Path %s - RemoveAll Error %s", *full, error));
    return error;
  }
  return {};
}

Error OSFolder::CreateDirectory(const std::string& path) {
  Result<std::string> full = SafeJoin(path);
  if (!full.ok()) {
    applogger::Error(format::Sprintf("Create directory %s - SafeJoin Error %s", std::string(), full.error()));
    return full.error();
  }
  applogger::Info(format::Sprintf("Create directory %s", *full));
  std::error_code ec;
  fs::create_directories(*full, ec);
  if (ec) {
    Error error = format::Errorf("mkdir %s: %s", *full, ec.message());
    applogger::Error(format::Sprintf("Create directory %s - MkDirAll Error %s", *full, error));
    return error;
  }
  return {};
}

Result<std::unique_ptr<Reader>> OSFolder::Open(const std::string& path) {
  Result<std::string> full = SafeJoin(path);
  if (!full.ok()) return full.error();
  int fd = ::open(full->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return ErrnoError("open " + *full);
  return std::unique_ptr<Reader>(std::make_unique<FdReader>(fd));
}

Error OSFolder::CopyFile(Reader& reader, const std::string& path, std::uint32_t mode) {
  Result<std::string> full = SafeJoin(path);
  if (!full.ok()) {
    applogger::Error(format::Sprintf("Copy File %s - SafeJoin Error %s", path, full.error()));
    return full.error();
  }
  applogger::Info(format::Sprintf("Copy File %s", *full));
  std::error_code ec;
  fs::create_directories(fs::path(*full).parent_path(), ec);
  if (ec) {
    Error error = format::Errorf("mkdir %s: %s", fs::path(*full).parent_path().string(), ec.message());
    applogger::Error(format::Sprintf("Copy File %s - MkDirAll Error %s", *full, error));
    return error;
  }
  // Written whole and flushed beside the target, then put in its place (which
  // replaces a link there rather than writing through it), and the folder
  // flushed: after a power cut the target is the old file or the new one.
  const std::string part = *full + kPartSuffix;
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode & 07777);
  if (fd < 0) {
    Error error = ErrnoError("open " + part);
    applogger::Error(format::Sprintf("Copy File %s - OpenFile Error %s", *full, error));
    return error;
  }
  Error error = CopyStream(reader, fd);
  if (!error && ::fsync(fd) != 0) error = ErrnoError("sync " + part);
  if (::close(fd) != 0 && !error) error = ErrnoError("close " + part);
  if (!error && ::rename(part.c_str(), full->c_str()) != 0) error = ErrnoError("rename " + part + " " + *full);
  if (!error) error = SyncFolder(ParentOf(*full));
  if (error) {
    std::ignore = ::unlink(part.c_str());  // a failed copy leaves nothing beside the target
    applogger::Error(format::Sprintf("Copy File %s - Copy Error %s", *full, error));
    return error;
  }
  return {};
}

Error OSFolder::CopyFileFromFolder(const std::string& source, const std::string& target) {
  applogger::Info(format::Sprintf("Copy File From folder %s - %s", source, target));
  Result<std::string> full = SafeJoin(source);
  Result<FileInfo> info = full.ok() ? LinkStatus(*full) : Result<FileInfo>(full.error());
  if (!info.ok()) {
    applogger::Error(format::Sprintf("Copy File From Folder %s - Stat Error %s", full.value_or(source), info.error()));
    return info.error();
  }
  Result<std::unique_ptr<Reader>> reader = Open(source);
  if (!reader.ok()) {
    applogger::Error(format::Sprintf("Copy File From Folder %s - os.Open Error %s", *full, reader.error()));
    return reader.error();
  }
  return CopyFile(**reader, target, info->mode);
}

Error OSFolder::Rename(const std::string& from, const std::string& to) {
  applogger::Info(format::Sprintf("Renaming %s - %s", from, to));
  Result<std::string> fullFrom = SafeJoin(from);
  Result<std::string> fullTo = SafeJoin(to);
  Error error = !fullFrom.ok() ? fullFrom.error() : !fullTo.ok() ? fullTo.error() : Error();
  if (!error && ::rename(fullFrom->c_str(), fullTo->c_str()) != 0) {
    error = ErrnoError("rename " + *fullFrom + " " + *fullTo);
  }
  if (!error) error = SyncFolder(ParentOf(*fullTo));
  if (!error && ParentOf(*fullFrom) != ParentOf(*fullTo)) error = SyncFolder(ParentOf(*fullFrom));
  if (error) {
    applogger::Error(format::Sprintf("Renaming %s - os.Open Error %s", fullFrom.value_or(from), error));
  }
  return error;
}

Error OSFolder::Walk(const FolderWalkFunc& function) { return WalkUnder("", function); }

Error OSFolder::WalkUnder(const std::string& relative, const FolderWalkFunc& function) {
  std::string dir = relative.empty() ? rootfolder_ : rootprefix_ + relative;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) {
    bool ignored = false;
    return function(relative, FileInfo{}, format::Errorf("read folder %s: %s", dir, ec.message()), ignored);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = relative.empty() ? name : relative + "/" + name;
    Result<FileInfo> info = LinkStatus(rootprefix_ + path);
    bool skipDir = false;
    if (Error error = function(path, info.value_or(FileInfo{}), info.error(), skipDir)) return error;
    if (info.ok() && info->isDir && !skipDir) {
      if (Error error = WalkUnder(path, function)) return error;
    }
  }
  return {};
}

}  // namespace updagent::deployer
