#include "layout.h"

#include <cstdlib>

#include "platform/svc/service.h"

namespace platform::svc {

std::filesystem::path DefaultRoot() {
  const char* root = std::getenv("SCM_ROOT");
  return root && *root ? std::filesystem::path(root) : std::filesystem::path("/var/lib/station-scm");
}

SysError ValidateName(std::string_view name) {
  bool valid = !name.empty() && name.size() <= 256 && name != "." && name != "..";
  for (char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) valid = false;
  }
  return valid ? SysError() : SysError::Win(kErrorInvalidName);
}

ServicePaths PathsFor(const std::filesystem::path& root, std::string_view name) {
  std::filesystem::path dir = root / "services" / std::string(name);
  return {dir,           dir / "record",      dir / "status",     dir / "instance.lock",
          dir / "failures", dir / "control.sock", dir / "console.log"};
}

std::filesystem::path ManagerLockPath(const std::filesystem::path& root) { return root / "manager.lock"; }

std::filesystem::path EventLogFolder(const std::filesystem::path& root) { return root / "eventlog"; }

}  // namespace platform::svc
