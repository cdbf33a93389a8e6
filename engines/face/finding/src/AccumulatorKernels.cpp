/*
 * Adds one vote to each cell of a box in an accumulator and finds the largest cell of a
 * rectangular area. Both operations have a portable and an SSE2 form that give the same result,
 * and the level argument picks between them. The search starts from the caller's best value, so
 * successive calls can carry one maximum across several accumulators.
 */
#include "face/finding/AccumulatorKernels.h"

#include <emmintrin.h>

#include <cstddef>

namespace Calder {
namespace {

int32_t* Cell(int32_t* accumulator, int32_t stride, int32_t x, int32_t y) {
  return accumulator + static_cast<ptrdiff_t>(y) * stride + x;
}

// Wraps through unsigned arithmetic, which avoids signed overflow and matches the wrapping of
// _mm_add_epi32.
void Increment(int32_t& cell) { cell = static_cast<int32_t>(static_cast<uint32_t>(cell) + 1u); }

void AddBoxVotesPortable(int32_t* accumulator, int32_t stride, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  // Both ends are inclusive and nothing is clipped, so the box must lie inside the accumulator. A
  // reversed range adds no votes.
  for (int32_t y = y0; y <= y1; ++y) {
    int32_t* row = Cell(accumulator, stride, 0, y);
    for (int32_t x = x0; x <= x1; ++x) Increment(row[x]);
  }
}

__attribute__((target("sse2"))) void AddBoxVotesSse2(int32_t* accumulator, int32_t stride, int32_t x0,
                                                     int32_t x1, int32_t y0, int32_t y1) {
  const __m128i one = _mm_set1_epi32(1);
  for (int32_t y = y0; y <= y1; ++y) {
    int32_t* row = Cell(accumulator, stride, 0, y);
    int32_t x = x0;
    // Takes groups of four that fit completely: for x0 = 2 and x1 = 8 it handles 2 to 5, and the
    // loop below adds 6, 7 and 8.
    for (; x + 3 <= x1; x += 4) {
      auto* at = reinterpret_cast<__m128i*>(row + x);
      _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), one));
    }
    for (; x <= x1; ++x) Increment(row[x]);
  }
}

struct Maximum {
  int32_t value;
  // Stays -1 when no cell exceeds the starting value.
  int64_t index = -1;
};

void ScanCells(const int32_t* cells, int64_t first, int32_t count, Maximum& m) {
  for (int32_t i = 0; i < count; ++i) {
    // Strictly greater, so among equal cells the first one scanned wins.
    if (cells[i] > m.value) {
      m.value = cells[i];
      m.index = first + i;
    }
  }
}

Maximum FindPortable(int32_t rows, const int32_t* accumulator, int32_t width, int32_t stride, int32_t start,
                     int32_t best) {
  Maximum m{best};
  for (int32_t r = 0; r < rows; ++r) {
    const int64_t first = int64_t{start} + int64_t{r} * stride;
    ScanCells(accumulator + first, first, width, m);
  }
  return m;
}

// Four cells at a time: only a group with a cell above the running best is
// scanned one by one, which keeps the first maximum in scan order.
__attribute__((target("sse2"))) Maximum FindSse2(int32_t rows, const int32_t* accumulator, int32_t width,
                                                 int32_t stride, int32_t start, int32_t best) {
  Maximum m{best};
  for (int32_t r = 0; r < rows; ++r) {
    const int64_t first = int64_t{start} + int64_t{r} * stride;
    const int32_t* row = accumulator + first;
    int32_t i = 0;
    for (; i + 4 <= width; i += 4) {
      const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
      // The threshold is reloaded for each group because m.value may have risen in the previous
      // one.
      if (_mm_movemask_epi8(_mm_cmpgt_epi32(cells, _mm_set1_epi32(m.value))) != 0) ScanCells(row + i, first + i, 4, m);
    }
    ScanCells(row + i, first + i, width - i, m);
  }
  return m;
}

}  // namespace

void AddBoxVotes(int32_t* accumulator, int32_t stride, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                 int32_t level) {
  if (level == 2 || level == 4) AddBoxVotesSse2(accumulator, stride, x0, x1, y0, y1);
  else AddBoxVotesPortable(accumulator, stride, x0, x1, y0, y1);
}

int32_t FindBoxMaximum(int32_t rows, const int32_t* accumulator, int32_t width, int32_t stride, int32_t start,
                       int32_t tag, int32_t& tagOut, int32_t& best, int32_t defaultIndex, int32_t level) {
  const Maximum m = level == 2 || level == 4 ? FindSse2(rows, accumulator, width, stride, start, best)
                                             : FindPortable(rows, accumulator, width, stride, start, best);
  // Without a higher cell, tagOut and best keep the caller's values. On success the index counts
  // from the accumulator's beginning, with start included.
  if (m.index < 0) return defaultIndex;
  tagOut = tag;
  best = m.value;
  return static_cast<int32_t>(m.index);
}

}  // namespace Calder
