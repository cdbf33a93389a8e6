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
  // The second legs, back along the first ones: {B, D} of both passes.
  const std::array<Cursor, 4> ends = walker.RunWalks(legs, d + 4, d, n);
  // Per pass, the dark response from D towards B and the bright one from B
  // towards D.
  const std::array<Cursor, 4> starts{ends[1], ends[0], ends[3], ends[2]};
  const std::array<Cursor, 4> seconds{ends[0], ends[1], ends[2], ends[3]};
  std::array<Cursor, 4> rayEnds{};
  const std::array<int, 4> raw = walker.RunResponses(starts, seconds, d, d + 4, n, rayEnds);
  for (std::size_t k = 0; k < 4; ++k) {
    const std::int32_t angle = VectorDirection(rayEnds[k].x - starts[k].x, rayEnds[k].y - starts[k].y) % 180;
    visit(angle, std::clamp((raw[k] + n / 2) / divisor + 7, 0, 255));
  }
}

}  // namespace finger6
