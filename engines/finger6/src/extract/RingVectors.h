// Tables and vector helpers of the ring sums (sector orientations, half
// means): a ring position at orientation byte o with strength s adds, per
// weight w, Round13(8192 cos 2o x s x w) and the same with the sine.
#pragma once

#include <array>
#include <cstdint>

#include <smmintrin.h>

#include "finger6/extract/FixedPoint.h"

namespace finger6 {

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

// Round13 of each lane: |v| < 2^31 - 4096.
inline __m128i Round13x4(__m128i v) {
  return _mm_sign_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_abs_epi32(v), _mm_set1_epi32(4096)), 13), v);
}

inline __m128i LoadLanes(const std::array<std::int32_t, 4>& a) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data()));
}

}  // namespace finger6
