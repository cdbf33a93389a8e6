// A block pass over the level-1 blocks of 2 x 2 level-0 pixels, as
// Codex::RunBlockPass makes it, for the stages that work on those blocks.
#pragma once

#include <algorithm>

#include "finger6/extract/Codex.h"

namespace finger6 {

// The first level-0 pixel of level-1 block (x, y): Codex::FineBlockStart
// for the step of 2 that level 1 has over level 0, without a division.
inline Codex::FinePixel PairBlockStart(const Level& g0, int x, int y) {
  return {std::min(2 * x, g0.width - 2), std::min(2 * y, g0.height - 2)};
}

// block(x, y, inside) decides whether the block's four pixels are visited
// with pixel(fx, fy, inside) in row order, then end(x, y, inside).
// REQUIRES: level 1 has twice the scale of level 0.
template <class Block, class Pixel, class End>
void PairBlockPass(const Codex& codex, int margin, Block&& block, Pixel&& pixel, End&& end) {
  const Level& c = codex.level(1);
  const Level& g0 = codex.level(0);
  for (int y = 0; y < c.height; ++y) {
    const bool rowInside = y >= margin && y <= c.height - margin - 1;
    for (int x = 0; x < c.width; ++x) {
      const bool inside = rowInside && x >= margin && x <= c.width - margin - 1;
      if (!block(x, y, inside)) continue;
      const auto [fx, fy] = PairBlockStart(g0, x, y);
      pixel(fx, fy, inside);
      pixel(fx + 1, fy, inside);
      pixel(fx, fy + 1, inside);
      pixel(fx + 1, fy + 1, inside);
      end(x, y, inside);
    }
  }
}

}  // namespace finger6
