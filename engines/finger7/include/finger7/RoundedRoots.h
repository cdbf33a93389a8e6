// Rounded square roots, int(sqrt(double(s)) + 0.5), four 32-bit squares at a
// time for the neighbour searches' inner loops. Pure functions; safe from any
// thread.
#pragma once

#include <cmath>
#include <cstdint>

#include <smmintrin.h>

namespace finger7 {

// The scalar form the four-wide one must equal.
inline int RoundedRoot(std::int64_t squared) { return int(std::sqrt(double(squared)) + 0.5); }

// RoundedRoot of each lane. REQUIRES: every lane in 0..2^31 - 1.
// The float root lies within 0.01 of the exact one, so its rounding is off
// by at most one; r is right when r^2 - r < s <= r^2 + r, or r = s = 0, and one
// step either way mends it. The bounds are compared unsigned: r^2 + r
// passes 2^31 near the top of the range.
inline __m128i RoundedRoots(__m128i squares) {
  const __m128i sign = _mm_set1_epi32(INT32_MIN), one = _mm_set1_epi32(1);
  const __m128 root = _mm_sqrt_ps(_mm_cvtepi32_ps(squares));
  const __m128i r = _mm_cvttps_epi32(_mm_add_ps(root, _mm_set1_ps(0.5f)));
  const __m128i rr = _mm_mullo_epi32(r, r);
  // s > r^2 + r, and s - 1 < r^2 - r (never for s = 0: s - 1 is the largest value).
  const __m128i s = _mm_xor_si128(squares, sign);
  const __m128i above = _mm_cmpgt_epi32(s, _mm_xor_si128(_mm_add_epi32(rr, r), sign));
  const __m128i below = _mm_cmpgt_epi32(_mm_xor_si128(_mm_sub_epi32(rr, r), sign), _mm_sub_epi32(s, one));
  // The masks are -1 where set.
  return _mm_add_epi32(_mm_sub_epi32(r, above), below);
}

}  // namespace finger7
