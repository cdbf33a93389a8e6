#include "updagent/updater/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "updagent/format/sprintf.h"

namespace updagent::updater {

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return format::Errorf("open %s: %s", path, std::string(std::strerror(errno)));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return format::Errorf("read %s: %s", path, std::string(std::strerror(errno)));
  return content.str();
}

Error writeFile(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return format::Errorf("open %s: %s", path, std::string(std::strerror(errno)));
  const char* data = text.data();
  std::size_t left = text.size();
  Error error;
  while (left > 0 && !error) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = format::Errorf("write %s: %s", path, std::string(std::strerror(errno)));
    if (n > 0) data += n, left -= static_cast<std::size_t>(n);
  }
  if (!error && ::fsync(fd) != 0) error = format::Errorf("sync %s: %s", path, std::string(std::strerror(errno)));
  if (::close(fd) != 0 && !error) error = format::Errorf("close %s: %s", path, std::string(std::strerror(errno)));
  return error;
}

void removeFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace updagent::updater
