/*
 * Steps the codex's two cursors through neighbouring pixels and measures how far their values part
 * around 127; ContrastAlong sets the probe offsets, walks copies of both cursors and writes them
 * back when the walk ends.
 */
#include "wizard77/SteeredWalker.h"

#include <algorithm>

namespace wizard77 {

void SteeredWalker::SetProbes(std::int32_t direction) {
  codex_.ring.level = 0;
  if (direction < 0 || direction > 7) return;
  ahead = codex_.Step(0, direction).offset;
  clockwise = codex_.Step(0, (direction + 1) & 7).offset;
  counterClockwise = codex_.Step(0, (direction + 7) & 7).offset;
}

void SteeredWalker::StepDirection(std::int32_t direction) {
  const NeighbourStep& step = codex_.Step(codex_.ring.level, direction & 7);
  codex_.ring.Move(step.dx, step.dy, step.offset);
}

template <bool kTowardMaximum>
std::int32_t SteeredWalker::ContrastAlong(std::int32_t direction, std::int32_t steps) {
  SetProbes(direction);
  PixelCursor cursor = codex_.ring, second = codex_.second;
  std::int32_t run = 0, sum1 = 0, sum2 = 0;
  for (std::int32_t i = 0; i < steps && StepCursor<kTowardMaximum>(cursor, &second, direction); ++i) {
    const std::int32_t v = *cursor.pointer, u = *second.pointer;
    // Pixels before the first one on the wanted side are summed too; after it, the first one off
    // that side ends the walk unsummed.
    if (kTowardMaximum ? v >= 128 : v < 127) ++run;
    else if (run > 0) break;
    sum1 += kTowardMaximum ? v - 127 : u - 127;
    sum2 += kTowardMaximum ? 127 - u : 127 - v;
  }
  codex_.ring = cursor;
  codex_.second = second;
  // The weaker side decides: one maximum step with v = 150 and u = 100 gives sums 23 and 27, hence
  // 46.
  return 2 * std::max(0, std::min(sum1, sum2));
}

std::int32_t SteeredWalker::ContrastAlongMaximum(std::int32_t direction, std::int32_t steps) {
  return ContrastAlong<true>(direction, steps);
}

std::int32_t SteeredWalker::ContrastAlongMinimum(std::int32_t direction, std::int32_t steps) {
  return ContrastAlong<false>(direction, steps);
}

}  // namespace wizard77
