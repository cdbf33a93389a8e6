// Angle and polar-entry helpers of the integral matcher.
#pragma once

#include <cmath>
#include <cstdint>

#include "finger6/match/IntegralMatcher.h"

namespace finger6::integral {

inline std::int32_t mod360(std::int32_t v) {
  v %= 360;
  return v < 0 ? v + 360 : v;
}

// v brought into -179..180.
inline std::int32_t signedAngle(std::int32_t v) {
  v = mod360(v);
  return v > 180 ? v - 360 : v;
}

// Angular tolerance of a pair of points at distances dA and dB from their
// reference points: any angle close to the reference, wider when near.
inline std::int32_t angularTolerance(std::int32_t dA, std::int32_t dB, std::int32_t T) {
  const std::int32_t nearest = dA < dB ? dA : dB;
  if (nearest < 20) return 360;
  if (nearest < 35) return 3 * T / 2;
  return T + T / 6;
}

// atan2 in whole degrees 0..359, rounded half away from zero.
inline std::int32_t polarDirection(std::int32_t dx, std::int32_t dy) {
  if (dx == 0) return dy > 0 ? 90 : (dy < 0 ? 270 : 0);
  const auto degrees = static_cast<std::int32_t>(std::lround(std::atan2(double(dy), double(dx)) * 180.0 / M_PI));
  return degrees < 0 ? degrees + 360 : degrees;
}

// The point `p` with direction `direction` (360 or more: none) seen from
// `origin` under the reference direction `refDirection`, its distance
// multiplied by `factor` and truncated.
inline PolarEntry polarEntry(PlanePoint p, std::int32_t direction, PlanePoint origin, std::int32_t refDirection,
                             float factor) {
  const std::int32_t dx = p.x - origin.x, dy = p.y - origin.y;
  PolarEntry e;
  e.relDirection = direction >= 360 ? -1 : mod360(direction - refDirection);
  e.distance = static_cast<std::int32_t>(static_cast<float>(tableDistance(dx, dy)) * factor);
  e.polarAngle = e.distance == 0 ? 0 : mod360(polarDirection(dx, dy) - refDirection);
  return e;
}

inline std::int32_t pointWord(const SingularPointRecord& r, int first, int k, int word) {
  return r[first + k * sr::kPointWords + word];
}

}  // namespace finger6::integral
