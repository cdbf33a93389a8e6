// Plane values around a pixel by the extractor's ring walk.
// Threads: one call at a time per Codex (the walk moves its ring cursor); separate Codex objects may run at once.
#pragma once

#include <cstdint>

#include "wizard77/CBase.h"

namespace wizard77 {

// Calls visit(value) with the plane's value at every position of the ring
// of `sizeClass` around (x, y) that lies inside the level; returns the ring
// size.
template <typename Visit>
std::int32_t VisitRingValues(CBase& codex, const std::uint8_t* plane, std::int32_t level, std::int32_t x,
                             std::int32_t y, std::int32_t sizeClass, Visit&& visit) {
  const std::uint8_t* centre = plane + y * codex.LevelWidth(level) + x;
  codex.ring = PixelCursor{const_cast<std::uint8_t*>(centre), {}, x, y, level};
  return codex.VisitNeighbourRing(level, 1, sizeClass,
                                  [&](std::int32_t, std::int32_t, std::ptrdiff_t at) { visit(centre[at]); });
}

}  // namespace wizard77
