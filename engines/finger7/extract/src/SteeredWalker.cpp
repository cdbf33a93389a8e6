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

bool SteeredWalker::OnBorder(const PixelCursor& cursor) const {
  const std::int32_t level = codex_.ring.level;
  return cursor.x <= 0 || cursor.x >= codex_.LevelWidth(level) - 1 || cursor.y <= 0 ||
         cursor.y >= codex_.LevelHeight(level) - 1;
}

std::int32_t SteeredWalker::Choose(std::int32_t direction, bool toward_maximum) const {
  const std::uint8_t* p = codex_.ring.pointer;
  std::int32_t a = p[codex_.Step(0, direction & 7).offset];
  std::int32_t cw = p[codex_.Step(0, (direction + 1) & 7).offset];
  std::int32_t ccw = p[codex_.Step(0, (direction + 7) & 7).offset];
  if (toward_maximum) a = -a, cw = -cw, ccw = -ccw;
  if (cw < a && cw < ccw) return (direction + 1) & 7;
  if (a <= cw && a <= ccw) return direction & 7;
  return (direction + 7) & 7;
}

std::int32_t SteeredWalker::Step(std::int32_t direction, bool toward_maximum, bool pair) {
  if (codex_.ring.pointer == nullptr || OnBorder(codex_.ring)) return 0;
  if (pair && (codex_.second.pointer == nullptr || OnBorder(codex_.second))) return 0;
  const std::int32_t chosen = Choose(direction, toward_maximum);
  const NeighbourStep& step = codex_.Step(codex_.ring.level, chosen);
  codex_.ring.Move(step.dx, step.dy, step.offset);
  if (pair) codex_.second.Move(step.dx, step.dy, step.offset);
  return 1;
}

std::int32_t SteeredWalker::StepTowardMinimum(std::int32_t direction) { return Step(direction, false, false); }
std::int32_t SteeredWalker::StepTowardMaximum(std::int32_t direction) { return Step(direction, true, false); }
std::int32_t SteeredWalker::StepPairTowardMaximum(std::int32_t direction) { return Step(direction, true, true); }
std::int32_t SteeredWalker::StepPairTowardMinimum(std::int32_t direction) { return Step(direction, false, true); }

std::int32_t SteeredWalker::ContrastAlongMaximum(std::int32_t direction, std::int32_t steps) {
  SetProbes(direction);
  std::int32_t run = 0, sum1 = 0, sum2 = 0;
  for (std::int32_t i = 0; i < steps && StepPairTowardMaximum(direction); ++i) {
    const std::int32_t v = *codex_.ring.pointer, u = *codex_.second.pointer;
    if (v >= 128) ++run;
    else if (run > 0) break;
    sum1 += v - 127;
    sum2 += 127 - u;
  }
  return 2 * std::max(0, std::min(sum1, sum2));
}

std::int32_t SteeredWalker::ContrastAlongMinimum(std::int32_t direction, std::int32_t steps) {
  SetProbes(direction);
  std::int32_t run = 0, sum1 = 0, sum2 = 0;
  for (std::int32_t i = 0; i < steps && StepPairTowardMinimum(direction); ++i) {
    const std::int32_t v = *codex_.ring.pointer, u = *codex_.second.pointer;
    if (v < 127) ++run;
    else if (run > 0) break;
    sum1 += u - 127;
    sum2 += 127 - v;
  }
  return 2 * std::max(0, std::min(sum1, sum2));
}

}  // namespace wizard77
