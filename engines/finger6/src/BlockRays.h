// The ridge and valley rays of a level-3 block on one gradient image of
// level 0, as the orientation and candidate-map stages walk them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "finger6/extract/Codex.h"
#include "finger6/extract/Walks.h"

namespace finger6 {

// From the block centre (level-0 offset 4, 4; blocks past the level moved
// back inside), for the walk-direction pairs (d, d + 4) and (d + 4, d): the
// bright and dark ends B and D, then the dark response from D and the bright
// response from B. visit(angle 0..179, response 0..255) in the order dark,
// bright, dark, bright; a response r becomes (r + n / 2) / n + 7.
template <class Visit>
void WalkBlockRays(const Codex& codex, const std::uint8_t* image, int d, int n, int bx, int by, Visit&& visit) {
  const Level& l0 = codex.level(0);
  const int cx = std::min(bx * 8, l0.width - 8) + 4, cy = std::min(by * 8, l0.height - 8) + 4;
  const int divisor = n == 0 ? 1 : n;
  RidgeWalker walker(codex, 0, image);
  // The first legs of both passes, which all leave the centre.
  const std::array<Cursor, 4> legs = walker.OppositeWalks({cx, cy}, d, n / 2 + 1);
  for (int pass = 0; pass < 2; ++pass) {
    const int u = pass == 0 ? d : d + 4, v = pass == 0 ? d + 4 : d;
    walker.trace = legs[std::size_t(2 * pass)];
    walker.BrightWalk(v, n, true);
    const Cursor b = walker.trace;
    walker.trace = legs[std::size_t(2 * pass + 1)];
    walker.DarkWalk(v, n, true);
    const Cursor dk = walker.trace;
    for (int bright = 0; bright < 2; ++bright) {
      const Cursor start = bright != 0 ? b : dk;
      walker.trace = start;
      walker.second = bright != 0 ? dk : b;
      const int raw = bright != 0 ? walker.BrightResponse(u, n, true) : walker.DarkResponse(u, n, true);
      const std::int32_t angle = VectorDirection(walker.trace.x - start.x, walker.trace.y - start.y) % 180;
      visit(angle, std::clamp((raw + n / 2) / divisor + 7, 0, 255));
    }
  }
}

}  // namespace finger6
