// The x86-64-v2 (SSE4.1) kernels of the binarisation: the running vote
// counts of a row. Each gives the bytes of its portable form.
// Threads: pure functions of their arguments, safe from several threads at once.
#include <smmintrin.h>

#include <cstdint>

#include "wizard77/RidgeBinarisation.h"

namespace wizard77 {

void RunningCountsSse41(const std::uint8_t* f, std::int32_t w, std::uint8_t voteBits, std::uint32_t* row) {
  const __m128i bits = _mm_set1_epi8(static_cast<char>(voteBits)), zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  row[0] = 0;
  std::int32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + x));
    __m128i sum = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_and_si128(in, bits), zero), one);
    sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 1));
    sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 2));
    sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 4));
    sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 8));
    const __m128i base = _mm_set1_epi32(static_cast<int>(row[x]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 1), _mm_add_epi32(base, _mm_cvtepu8_epi32(sum)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 5), _mm_add_epi32(base, _mm_cvtepu8_epi32(_mm_srli_si128(sum, 4))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 9), _mm_add_epi32(base, _mm_cvtepu8_epi32(_mm_srli_si128(sum, 8))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 13), _mm_add_epi32(base, _mm_cvtepu8_epi32(_mm_srli_si128(sum, 12))));
  }
  for (; x < w; ++x) row[x + 1] = row[x] + ((f[x] & voteBits) != 0);
}

}  // namespace wizard77
