// SignedDeviation by the difference of its two angles, from a table over the
// differences the stages' orientations make (the deviation depends on a - b
// modulo 180 only).
#pragma once

#include <array>
#include <cstdint>

#include "finger6/extract/FixedPoint.h"

namespace finger6 {

inline constexpr std::int32_t kDeviationSpan = 720;

// SignedDeviation(a, b) for difference = a - b.
inline std::int32_t Deviation(std::int32_t difference) {
  static const std::array<std::int8_t, 2 * kDeviationSpan> table = [] {
    std::array<std::int8_t, 2 * kDeviationSpan> t{};
    for (std::int32_t d = -kDeviationSpan; d < kDeviationSpan; ++d) {
      t[std::size_t(d + kDeviationSpan)] = static_cast<std::int8_t>(SignedDeviation(d, 0));
    }
    return t;
  }();
  const std::uint32_t i = static_cast<std::uint32_t>(difference + kDeviationSpan);
  return i < table.size() ? table[i] : SignedDeviation(difference, 0);
}

}  // namespace finger6
