#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "updagent/main/entrypoint.h"

namespace updagent {
namespace {

// The folder part of a path, cleaned: "updagent" -> ".", "/opt/bin/updagent" -> "/opt/bin".
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  std::string folder = std::filesystem::path(path.substr(0, slash)).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "." : folder;
}

}  // namespace

std::string programPath() {
  int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string first;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\0') first += c;
  ::close(fd);
  return first;
}

Error initialise() {
  std::string folder = FolderOf(programPath());
  if (::chdir(folder.c_str()) != 0) {
    return Error("error changing root dir to " + folder + ", err: " + std::strerror(errno));
  }
  std::error_code ec;
  [[maybe_unused]] std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec) return Error("error after changing root dir to " + folder + ", err: " + ec.message());
  return {};
}

}  // namespace updagent
