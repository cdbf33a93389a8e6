#include "launcher/install_dir.h"

#include <cstdio>
#include <cstdlib>

namespace launcher {

std::optional<std::filesystem::path> installDirOf(const std::filesystem::path& exePath) {
  if (!exePath.has_parent_path()) return std::nullopt;
  std::filesystem::path exeFolder = exePath.parent_path();
  return exeFolder.has_parent_path() ? exeFolder.parent_path() : exeFolder;
}

std::filesystem::path executablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

std::filesystem::path get_varnel_directory() {
  std::optional<std::filesystem::path> dir = installDirOf(executablePath());
  if (!dir) {
    std::fputs("Executable must be in some directory\n", stderr);
    std::exit(101);
  }
  return *dir;
}

}  // namespace launcher
