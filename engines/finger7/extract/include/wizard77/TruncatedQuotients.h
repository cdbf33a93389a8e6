// Two truncated integer quotients by one divisor in one vector division.
// Threads: pure value operations, safe from several threads at once.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace wizard77 {

struct QuotientPair {
  std::int32_t first, second;
};

// a / divisor and b / divisor as C++ divides them (truncated toward zero),
// for divisor > 0. A quotient of 32-bit integers is exact in double: one
// that is not an integer lies at least 1 / |a| (relatively 2^-31) from
// every integer, far above the division's rounding error of 2^-53.
inline QuotientPair TruncatedQuotients(std::int32_t a, std::int32_t b, std::int32_t divisor) {
  const __m128d quotients = _mm_div_pd(_mm_cvtepi32_pd(_mm_setr_epi32(a, b, 0, 0)), _mm_set1_pd(divisor));
  const __m128i truncated = _mm_cvttpd_epi32(quotients);
  return {_mm_cvtsi128_si32(truncated), _mm_extract_epi32(truncated, 1)};
}

}  // namespace wizard77
