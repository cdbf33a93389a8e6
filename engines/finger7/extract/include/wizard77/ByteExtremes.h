// The largest and smallest of the 16 bytes of an SSE register, by halving
// steps with constant byte shifts (immediates at any optimisation level).
// Threads: pure functions, safe from any thread.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "platform/common/VectorLanes.h"

namespace wizard77 {

inline std::int32_t LargestByte(__m128i v) {
  v = _mm_max_epu8(v, _mm_srli_si128(v, 8));
  v = _mm_max_epu8(v, _mm_srli_si128(v, 4));
  v = _mm_max_epu8(v, _mm_srli_si128(v, 2));
  v = _mm_max_epu8(v, _mm_srli_si128(v, 1));
  return _mm_cvtsi128_si32(v) & 0xFF;
}

inline std::int32_t SmallestByte(__m128i v) {
  v = _mm_min_epu8(v, _mm_srli_si128(v, 8));
  v = _mm_min_epu8(v, _mm_srli_si128(v, 4));
  v = _mm_min_epu8(v, _mm_srli_si128(v, 2));
  v = _mm_min_epu8(v, _mm_srli_si128(v, 1));
  return _mm_cvtsi128_si32(v) & 0xFF;
}

inline std::int32_t LargestByte(platform::lanes::ByteLanes v) { return LargestByte(reinterpret_cast<__m128i>(v)); }
inline std::int32_t SmallestByte(platform::lanes::ByteLanes v) { return SmallestByte(reinterpret_cast<__m128i>(v)); }

}  // namespace wizard77
