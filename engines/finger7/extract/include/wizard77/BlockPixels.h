// The level-0 pixels under a level-1 block, for per-block loops.
// Threads: a pure helper, safe from several threads at once.
#pragma once

#include <algorithm>
#include <cstdint>

namespace wizard77 {

// Calls f(x, y) for the level-0 pixels of a w0 x h0 plane under level-1
// block (x1, y1), in row order: all four at once away from the last row and
// column.
template <typename F>
inline void ForBlockPixels(std::int32_t x1, std::int32_t y1, std::int32_t w0, std::int32_t h0, F&& f) {
  const std::int32_t x0 = 2 * x1, y0 = 2 * y1;
  if (x0 + 1 < w0 && y0 + 1 < h0) {
    f(x0, y0);
    f(x0 + 1, y0);
    f(x0, y0 + 1);
    f(x0 + 1, y0 + 1);
    return;
  }
  for (std::int32_t y = y0; y < std::min(h0, y0 + 2); ++y)
    for (std::int32_t x = x0; x < std::min(w0, x0 + 2); ++x) f(x, y);
}

}  // namespace wizard77
