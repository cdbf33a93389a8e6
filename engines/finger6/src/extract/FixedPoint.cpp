/*
 * Fills the trigonometric tables, in units of 1/8192 by whole degrees, and sorts angles into eight
 * octants.
 */
#include "finger6/extract/FixedPoint.h"

#include <array>
#include <cmath>
#include <numbers>

namespace finger6 {

TrigTables::TrigTables() {
  const double rad = std::numbers::pi / 180.0;
  for (int i = 0; i < 180; ++i) {
    cos2[i] = static_cast<std::int16_t>(std::lround(8192.0 * std::cos(2 * i * rad)));
    sin2[i] = static_cast<std::int16_t>(std::lround(8192.0 * std::sin(2 * i * rad)));
  }
  for (int a = 0; a < 360; ++a) {
    const double c = std::cos(a * rad);
    cos1[a] = static_cast<std::int32_t>(std::lround(8192.0 * c));
    sin1[a] = static_cast<std::int32_t>(std::lround(8192.0 * std::sin(a * rad)));
    // The square keeps the sign of the cosine: 120 degrees gives -2048.
    cosSq[a] = static_cast<std::int32_t>(std::lround(8192.0 * c * std::fabs(c)));
  }
  for (int a = -180; a <= 180; ++a) {
    cos64[a + 180] = Round13(static_cast<std::int64_t>(cos1[NormaliseAngle(a)]) * 64);
  }
}

// Octant k is centred on 45 k degrees, and octant 0 wraps around: 338..359 and 0..22 give 0,
// 23..67 give 1.
int QuantiseOctant(std::int32_t angle) {
  static constexpr std::array<int, 7> kBounds{68, 113, 158, 203, 248, 293, 338};
  const std::int32_t a = NormaliseAngle(angle);
  if (a < 23) {
    return 0;
  }
  for (int k = 0; k < 7; ++k) {
    if (a < kBounds[k]) {
      return k + 1;
    }
  }
  return 0;
}

}  // namespace finger6
