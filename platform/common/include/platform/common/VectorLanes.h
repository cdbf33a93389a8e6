// Vector helpers of both fingerprint engines on the x86-64-v2 baseline
// (SSE4.1): a 16 x 16 byte transpose and the 8192 rounding of four 32-bit
// lanes.
// Threads: pure value operations, safe from several threads at once.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace platform::lanes {

// rows[i] byte j becomes rows[j] byte i: neighbouring rows interleaved by
// bytes, then by pairs, quads and halves. A caller that keeps only some rows
// lets the compiler drop the unpacks of the others.
inline void transposeSixteenBytes(__m128i (&rows)[16]) {
  __m128i pairs[16], quads[16], octets[16];
  for (std::size_t p = 0; p < 8; ++p) {  // pairs[p]: pixels 0..7, pairs[p + 8]: 8..15; rows 2p, 2p + 1
    pairs[p] = _mm_unpacklo_epi8(rows[2 * p], rows[2 * p + 1]);
    pairs[p + 8] = _mm_unpackhi_epi8(rows[2 * p], rows[2 * p + 1]);
  }
  for (std::size_t half = 0; half < 2; ++half)  // quads[4 b + q]: pixels 4b..4b+3, rows 4q..4q+3
    for (std::size_t q = 0; q < 4; ++q) {
      const __m128i a = pairs[8 * half + 2 * q], b = pairs[8 * half + 2 * q + 1];
      quads[8 * half + q] = _mm_unpacklo_epi16(a, b);
      quads[8 * half + 4 + q] = _mm_unpackhi_epi16(a, b);
    }
  for (std::size_t b = 0; b < 4; ++b)  // octets[2 m + u]: pixels 2m, 2m+1, rows 8u..8u+7
    for (std::size_t u = 0; u < 2; ++u) {
      const __m128i lo = quads[4 * b + 2 * u], hi = quads[4 * b + 2 * u + 1];
      octets[4 * b + u] = _mm_unpacklo_epi32(lo, hi);
      octets[4 * b + 2 + u] = _mm_unpackhi_epi32(lo, hi);
    }
  for (std::size_t m = 0; m < 8; ++m) {
    rows[2 * m] = _mm_unpacklo_epi64(octets[2 * m], octets[2 * m + 1]);
    rows[2 * m + 1] = _mm_unpackhi_epi64(octets[2 * m], octets[2 * m + 1]);
  }
}

// Per lane (|v| + 4096) >> 13 with v's sign: v / 8192 rounded half away
// from 0, for |v| < 2^31 - 4096.
inline __m128i round8192(__m128i v) {
  return _mm_sign_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_abs_epi32(v), _mm_set1_epi32(4096)), 13), v);
}

inline __m128i loadLanes(const std::int32_t* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); }

}  // namespace platform::lanes
