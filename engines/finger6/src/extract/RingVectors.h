// Tables of the ring sums (sector orientations, half means): a ring
// position at orientation byte o with strength s adds, per weight w,
// Round13(8192 cos 2o x s x w) and the same with the sine
// (platform::lanes::round8192 four lanes at a time).
#pragma once

#include <array>
#include <cstdint>

#include "finger6/extract/FixedPoint.h"
#include "platform/common/VectorLanes.h"

namespace finger6 {

namespace lanes = platform::lanes;

// {cos, sin, cos, sin} of twice the orientation byte taken modulo 180.
inline const std::array<std::array<std::int32_t, 4>, 256>& OrientationVectors() {
  static const std::array<std::array<std::int32_t, 4>, 256> table = [] {
    std::array<std::array<std::int32_t, 4>, 256> t{};
    for (int o = 0; o < 256; ++o) {
      const std::int32_t c = Cos2Deg(o % 180), s = Sin2Deg(o % 180);
      t[std::size_t(o)] = {c, s, c, s};
    }
    return t;
  }();
  return table;
}

}  // namespace finger6
