// Reading the engine's search and sensor settings from the registry key
// HKEY_LOCAL_MACHINE "Software\\Mirsa\\SDK". Safe to call from any thread on
// distinct settings objects.
#pragma once

#include <cstdint>
#include <filesystem>

namespace finger6 {

class SearchSettings;

// Applies angle 180, displacement 25, speed 0, then the key's values
// ("angle", "displacement", "searchSpeed", "sensorNumber", "timeOut"; a
// missing value takes 180, 10, 0, 0, -1). 6 when the key does not open (the
// built-in values stay), else 0.
std::int32_t ReadRegistryParams(SearchSettings& settings, const std::filesystem::path& registryRoot);

}  // namespace finger6
