#include "updagent/desync/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace updagent::desync {

Error OSError(const std::string& op, const std::string& path, int errnum) {
  std::string reason = std::strerror(errnum);
  // Lower-case first letter, as the rest of the service's messages write it.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' && (reason.size() < 2 || !(reason[1] >= 'A' && reason[1] <= 'Z'))) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return Error(op + " " + path + ": " + reason, errnum == ENOENT ? "ErrNotExist" : "");
}

Result<File> File::Open(const std::string& path, int flags, mode_t mode) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return OSError("open", path, errno);
  return File(fd, path);
}

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

Error File::ReadAt(std::span<uint8_t> buf, uint64_t offset) const {
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = ::pread(fd_, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return OSError("read", path_, errno);
    }
    if (n == 0) return ErrEOF();
    done += static_cast<size_t>(n);
  }
  return {};
}

Error File::WriteAt(std::span<const uint8_t> buf, uint64_t offset) const {
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = ::pwrite(fd_, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return OSError("write", path_, errno);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

Error File::Truncate(uint64_t length) const {
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return OSError("truncate", path_, errno);
  return {};
}

Result<uint64_t> File::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return OSError("stat", path_, errno);
  return static_cast<uint64_t>(st.st_size);
}

Error File::Close() {
  if (fd_ < 0) return {};
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return OSError("close", path_, errno);
  return {};
}

Result<size_t> FileReader::Read(std::span<uint8_t> buf) {
  ssize_t n;
  do {
    n = ::pread(file_.Descriptor(), buf.data(), buf.size(), static_cast<off_t>(pos_));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return OSError("read", file_.Path(), errno);
  if (n == 0) return ErrEOF();
  pos_ += static_cast<uint64_t>(n);
  return static_cast<size_t>(n);
}

Result<size_t> FileWriter::Write(std::span<const uint8_t> buf) {
  Error err = file_.WriteAt(buf, pos_);
  if (err) return Result<size_t>(0, err);
  pos_ += buf.size();
  return buf.size();
}

}  // namespace updagent::desync
