// Totals of the byte values on a ring-walk disc around a centre, a row run
// per vector: for reading a ring whose positions are its disc less the centre.
// Threads: pure value operations, safe from several threads at once.
#pragma once

#include <cstdint>

#include "wizard77/CBase.h"

#include <immintrin.h>

namespace wizard77 {

// The non-zero values among the positions, their sum and their sum of squares.
struct ValueTotals {
  std::int32_t count = 0, sum = 0, squares = 0;
};

// ValueTotals of the disc around centre (rows `stride` bytes apart) less the
// centre itself, a position at a time.
inline ValueTotals PlainDiscTotals(const std::uint8_t* centre, std::ptrdiff_t stride, const RingDisc& disc) {
  ValueTotals t;
  for (std::int32_t dy = -disc.reach; dy <= disc.reach; ++dy) {
    const std::int32_t half = disc.halfWidth[static_cast<std::size_t>(dy + disc.reach)];
    for (std::int32_t dx = -half; dx <= half; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const std::int32_t v = centre[dy * stride + dx];
      t.count += v != 0, t.sum += v, t.squares += v * v;
    }
  }
  return t;
}

// PlainDiscTotals by a 16-byte load per row from the start of its run (the
// caller keeps 16 bytes readable there; runs are at most 15 wide): masked to
// the run, summed by psadbw, squared by pmaddwd.
inline ValueTotals DiscTotals(const std::uint8_t* centre, std::ptrdiff_t stride, const RingDisc& disc) {
  const __m128i zero = _mm_setzero_si128(), lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i sums = zero, counts = zero, squares = zero;
  for (std::int32_t dy = -disc.reach; dy <= disc.reach; ++dy) {
    const std::int32_t half = disc.halfWidth[static_cast<std::size_t>(dy + disc.reach)];
    const __m128i run = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(2 * half + 1)), lanes);
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + dy * stride - half)), run);
    const __m128i nonZero = _mm_andnot_si128(_mm_cmpeq_epi8(v, zero), _mm_set1_epi8(1));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
    counts = _mm_add_epi64(counts, _mm_sad_epu8(nonZero, zero));
    const __m128i low = _mm_cvtepu8_epi16(v), high = _mm_unpackhi_epi8(v, zero);
    squares = _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
  }
  const auto total64 = [](__m128i x) { return _mm_cvtsi128_si32(_mm_add_epi64(x, _mm_unpackhi_epi64(x, x))); };
  squares = _mm_add_epi32(squares, _mm_shuffle_epi32(squares, 0x4E));
  squares = _mm_add_epi32(squares, _mm_shuffle_epi32(squares, 0xB1));
  const std::int32_t c = centre[0];
  return {total64(counts) - (c != 0), total64(sums) - c, _mm_cvtsi128_si32(squares) - c * c};
}

}  // namespace wizard77
