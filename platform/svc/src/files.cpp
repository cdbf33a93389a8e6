#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform::svc {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) Reset(other.release());
  return *this;
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

SysResult<std::string> ReadWholeFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return SysError::FromErrno(errno, "open " + path.string());
  std::string content;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysError::FromErrno(errno, "read " + path.string());
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

namespace {

SysError WriteAll(int fd, std::string_view content, const std::filesystem::path& path) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysError::FromErrno(errno, "write " + path.string());
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

SysError WriteFileAtomically(const std::filesystem::path& path, std::string_view content) {
  std::string temp = path.string() + ".XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return SysError::FromErrno(errno, "create " + temp);
  SysError error = WriteAll(fd.get(), content, temp);
  if (!error && ::fchmod(fd.get(), 0644) != 0) error = SysError::FromErrno(errno, "chmod " + temp);
  if (!error && ::fsync(fd.get()) != 0) error = SysError::FromErrno(errno, "flush " + temp);
  fd.Reset();
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = SysError::FromErrno(errno, "rename " + temp + " to " + path.string());
  }
  if (error) ::unlink(temp.c_str());
  return error;
}

SysError CreateFolders(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return SysError::FromErrno(ec.value(), "create folder " + path.string());
  return {};
}

SysResult<UniqueFd> OpenLockFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) return SysError::FromErrno(errno, "open " + path.string());
  return fd;
}

bool TryLock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

SysResult<ScopedLock> ScopedLock::Acquire(const std::filesystem::path& path) {
  SysResult<UniqueFd> fd = OpenLockFile(path);
  if (!fd.ok()) return fd.error();
  int result;
  do {
    result = ::flock(fd->get(), LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return SysError::FromErrno(errno, "lock " + path.string());
  return ScopedLock(std::move(*fd));
}

std::string FormatFields(const Fields& fields) {
  std::string text;
  for (const auto& [key, value] : fields) {
    text += key + '=';
    for (char c : value) {
      if (c == '\\') text += "\\\\";
      else if (c == '\n') text += "\\n";
      else if (c == '\r') text += "\\r";
      else text += c;
    }
    text += '\n';
  }
  return text;
}

Fields ParseFields(std::string_view text) {
  Fields fields;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string value;
    for (std::size_t i = eq + 1; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size()) {
        char next = line[++i];
        value += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
      } else {
        value += c;
      }
    }
    fields[std::string(line.substr(0, eq))] = std::move(value);
  }
  return fields;
}

}  // namespace platform::svc
