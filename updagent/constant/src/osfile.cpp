#include "updagent/constant/osfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace updagent::constant {

Error SystemError(std::string_view op, const std::string& path, int errnum) {
  std::string text = std::strerror(errnum);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return Error(std::string(op) + " " + path + ": " + text);
}

Result<std::string> ReadFile(const std::string& path) {
  return ReadFile(path, std::numeric_limits<std::size_t>::max());
}

Result<std::string> ReadFile(const std::string& path, std::size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  const auto tooLarge = [&] {
    ::close(fd);
    return Error("read " + path + ": file larger than " + std::to_string(maxBytes) + " bytes",
                 std::string(ErrFileTooLarge));
  };
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    return tooLarge();
  }
  std::string content;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return SystemError("read", path, err);
    }
    if (n == 0) break;
    // A file may grow while it is read, or report no size at all.
    if (content.size() + static_cast<std::size_t>(n) > maxBytes) return tooLarge();
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

Result<FileStatus> StatFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return SystemError("stat", path, errno);
  FileStatus status;
  status.size = st.st_size;
  status.isDirectory = S_ISDIR(st.st_mode);
  status.modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return status;
}

}  // namespace updagent::constant
