#include "platform/common/EnvironmentPaths.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform::common {

std::span<const std::string_view> environmentPathVariables() {
  static constexpr std::array<std::string_view, 5> namesC = {"SCM_ROOT", "REGISTRY_ROOT", "WTRN_COMMON_DIR",
                                                             "STATION_SCRIPTS", "CLDVOLTRA_TABLES"};
  return namesC;
}

void anchorEnvironmentPaths() {
  for (std::string_view name : environmentPathVariables()) {
    const std::string variable(name);
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr || *value == '\0' || *value == '/') continue;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(value, error);
    // Without a working folder there is nothing to anchor to; the value stays.
    if (!error) ::setenv(variable.c_str(), absolute.lexically_normal().c_str(), 1);
  }
}

}  // namespace platform::common
