// Inner loops of the head-outline voting over an accumulator of signed 32-bit
// cells (row-major, flat index row * stride + column): one vote to every cell
// of a rectangle, and a running arg-maximum over a rectangle. A portable form
// (level 0) and an SSE2 form (levels 2 and 4) with identical results.
// Reentrant; the caller owns the accumulator.
#pragma once

#include <cstdint>

namespace Calder {

// Adds 1 to every cell of columns x0..x1 and rows y0..y1 (inclusive); an
// empty range adds nothing. Cells wrap at 32 bits.
// REQUIRES: the rectangle lies inside the accumulator.
void AddBoxVotes(int32_t* accumulator, int32_t stride, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                 int32_t level);

// Scans `rows` rows of `width` cells from flat index `start`, each row
// `stride` cells after the previous. When a cell exceeds `best` (the first
// such maximum in scan order), writes its value to `best` and `tag` to
// `tagOut` and returns its flat index; otherwise writes nothing and returns
// `defaultIndex`.
// REQUIRES: every scanned cell lies inside the accumulator.
int32_t FindBoxMaximum(int32_t rows, const int32_t* accumulator, int32_t width, int32_t stride, int32_t start,
                       int32_t tag, int32_t& tagOut, int32_t& best, int32_t defaultIndex, int32_t level);

}  // namespace Calder
