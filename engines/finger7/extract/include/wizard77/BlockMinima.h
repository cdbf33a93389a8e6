// The smallest level-0 code under each level-1 block of a block row, for
// scans that look only at blocks holding a low code (skeleton endings,
// junctions, line pixels).
// Threads: a pure helper, safe from several threads at once.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace wizard77 {

// minima[x1] = the smallest of the (up to four) pixels of a w0 x h0 plane
// under block (x1, y1), for every x1 < (w0 + 1) / 2.
inline void BlockRowMinima(const std::uint8_t* plane, std::int32_t w0, std::int32_t h0, std::int32_t y1,
                           std::uint8_t* minima) {
  const std::uint8_t* top = plane + static_cast<std::ptrdiff_t>(2 * y1) * w0;
  const std::uint8_t* bottom = 2 * y1 + 1 < h0 ? top + w0 : top;
  const std::int32_t w1 = (w0 + 1) / 2;
  std::int32_t x1 = 0;
  // Eight blocks from sixteen columns: the rows' minimum, then that of each
  // column pair in the low byte of its word.
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  for (; 2 * x1 + 16 <= w0; x1 += 8) {
    const __m128i rows = _mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * x1)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * x1)));
    const __m128i pairs = _mm_and_si128(_mm_min_epu8(rows, _mm_srli_epi16(rows, 8)), lowBytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(minima + x1), _mm_packus_epi16(pairs, pairs));
  }
  for (; x1 < w1; ++x1) {
    const std::int32_t x = 2 * x1, right = std::min(x + 1, w0 - 1);
    minima[x1] = std::min({top[x], top[right], bottom[x], bottom[right]});
  }
}

}  // namespace wizard77
