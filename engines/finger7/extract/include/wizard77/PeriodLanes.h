// Sixteen-lane helpers of the ridge-period refinement: the windowed values
// of a profile by rounding multiplies and the first strongest of sixteen
// values.
// Threads: pure value operations, safe from several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

namespace wizard77 {

// Per byte value v (0..255) and scaled cosine s = 4 C (C in 0..8192, as
// 16 bits: 32768 wraps to -32768), round(C v / 8192) as 16-bit lanes:
// bytes 0..7 in lo, 8..15 in hi. The rounding multiply gives
// floor((4 C v + 2^14) / 2^15); the wrapped 32768 gives -v, which the
// absolute value turns back.
inline void WindowedLanes(__m128i bytes, const std::int16_t* scaled, __m128i& lo, __m128i& hi) {
  const __m128i s0 = _mm_load_si128(reinterpret_cast<const __m128i*>(scaled));
  const __m128i s1 = _mm_load_si128(reinterpret_cast<const __m128i*>(scaled + 8));
  lo = _mm_abs_epi16(_mm_mulhrs_epi16(_mm_cvtepu8_epi16(bytes), s0));
  hi = _mm_abs_epi16(_mm_mulhrs_epi16(_mm_unpackhi_epi8(bytes, _mm_setzero_si128()), s1));
}

// The lane (0..15) of the first largest of the sixteen 16-bit values
// (0..255) of lo and hi, or -1 when all are 0: per lane the key
// (255 - value) 16 + lane, the two halves' least lane by lane, then the
// least of the eight.
inline std::int32_t FirstLargestLane(__m128i lo, __m128i hi) {
  const __m128i lowLanes = _mm_setr_epi16(4080, 4081, 4082, 4083, 4084, 4085, 4086, 4087);
  const __m128i highLanes = _mm_setr_epi16(4088, 4089, 4090, 4091, 4092, 4093, 4094, 4095);
  const __m128i keys = _mm_min_epu16(_mm_sub_epi16(lowLanes, _mm_slli_epi16(lo, 4)), _mm_sub_epi16(highLanes, _mm_slli_epi16(hi, 4)));
  const auto key = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(keys))) & 0xFFFFu;
  return key >> 4 == 255u ? -1 : static_cast<std::int32_t>(key & 15u);
}

}  // namespace wizard77
