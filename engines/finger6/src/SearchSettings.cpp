#include "finger6/SearchSettings.h"

#include <algorithm>

namespace finger6 {

std::int32_t SearchSettings::setSearchParams(const SearchParams* params) {
  if (!params) return 8;
  search_.angle = std::clamp<std::uint16_t>(params->angle, 30, 180);
  search_.displacement = std::clamp<std::uint16_t>(params->displacement, 2, 25);
  search_.speed = std::clamp(params->speed, 0, 2);
  displacementPixels_ = std::uint16_t(double(search_.displacement) * 500.0 / 25.4);
  return 0;
}

std::int32_t SearchSettings::setSensorParams(const SensorParams* params) {
  if (!params) return 8;
  sensor_.sensorNumber = params->sensorNumber;
  sensor_.timeOut = params->timeOut < 0 ? -1 : params->timeOut;
  return 0;
}

}  // namespace finger6
