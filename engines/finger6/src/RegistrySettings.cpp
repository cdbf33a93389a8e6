#include "finger6/RegistrySettings.h"

#include <tuple>

#include "finger6/SearchSettings.h"
#include "platform/registry.h"

namespace finger6 {

std::int32_t ReadRegistryParams(SearchSettings& settings, const std::filesystem::path& registryRoot) {
  const SearchParams builtIn{180, 25, 0};
  std::ignore = settings.setSearchParams(&builtIn);  // a non-null record always succeeds
  const auto key = platform::registry::Key::open(registryRoot, "HKEY_LOCAL_MACHINE", "Software\\Mirsa\\SDK");
  if (!key) return 6;
  SearchParams search;
  search.angle = std::uint16_t(key->queryDword("angle").value_or(180));
  search.displacement = std::uint16_t(key->queryDword("displacement").value_or(10));
  search.speed = std::int32_t(key->queryDword("searchSpeed").value_or(0));
  SensorParams sensor;
  sensor.sensorNumber = key->queryDword("sensorNumber").value_or(0);
  // The low 16 bits as a signed count, so dword:ffffffff reads as -1 (none).
  sensor.timeOut = std::int16_t(key->queryDword("timeOut").value_or(0xFFFFFFFFu) & 0xFFFF);
  std::ignore = settings.setSensorParams(&sensor);
  std::ignore = settings.setSearchParams(&search);
  return 0;
}

}  // namespace finger6
