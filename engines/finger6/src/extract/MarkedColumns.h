// Column counts of a mark bit over three rows, for the 3 x 3 mark counts of
// the region refinement.
#pragma once

#include <cstdint>

#include <smmintrin.h>

namespace finger6 {

// columns[c] = how many of up[c], up[c + w], up[c + 2 w] hold a bit of b, for
// c in 0..w-1. The fast form takes sixteen columns at a time; plain one.
inline void CountMarkedColumns(const std::uint8_t* up, int w, std::uint8_t b, std::uint8_t* columns,
                               bool plain = false) {
  int c = 0;
  if (!plain) {
    const __m128i bits = _mm_set1_epi8(static_cast<char>(b)), one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
    // 1 where the byte holds a bit of b, else 0.
    auto marked = [&](const std::uint8_t* p) {
      const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bits);
      return _mm_andnot_si128(_mm_cmpeq_epi8(v, zero), one);
    };
    for (; c + 16 <= w; c += 16) {
      const __m128i n = _mm_add_epi8(_mm_add_epi8(marked(up + c), marked(up + c + w)), marked(up + c + 2 * w));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + c), n);
    }
  }
  for (; c < w; ++c) {
    columns[c] = std::uint8_t(((up[c] & b) != 0) + ((up[c + w] & b) != 0) + ((up[c + 2 * w] & b) != 0));
  }
}

// sums[x] = columns[x - 1] + columns[x] + columns[x + 1] for x in 1..w-2
// (sixteen at a time unless plain); byte sums, so columns up to 85.
inline void SumColumnTriples(const std::uint8_t* columns, int w, std::uint8_t* sums, bool plain = false) {
  int x = 1;
  if (!plain) {
    auto at = [&](int c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + c)); };
    for (; x + 17 <= w; x += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x), _mm_add_epi8(_mm_add_epi8(at(x - 1), at(x)), at(x + 1)));
    }
  }
  for (; x + 1 < w; ++x) sums[x] = std::uint8_t(columns[x - 1] + columns[x] + columns[x + 1]);
}

}  // namespace finger6
