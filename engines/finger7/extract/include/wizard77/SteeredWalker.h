// Walkers that move the extractor's cursor one pixel at a time, choosing
// among the pixel ahead and its two side neighbours the darkest or brightest.
#pragma once

#include <cstdint>

#include "wizard77/CBase.h"

namespace wizard77 {

// Threads: one thread at a time per walker and per Codex (it moves the Codex's cursors).
class SteeredWalker {
 public:
  explicit SteeredWalker(CBase& codex) : codex_(codex) {}

  // Cursor level 0 and the probe offsets of direction (unchanged above 7).
  void SetProbes(std::int32_t direction);
  void StepDirection(std::int32_t direction);
  // 0 without moving when the cursor is on its level's border, else 1.
  std::int32_t StepTowardMinimum(std::int32_t direction);
  std::int32_t StepTowardMaximum(std::int32_t direction);
  // The same for both cursors (probes read at the first).
  std::int32_t StepPairTowardMaximum(std::int32_t direction);
  std::int32_t StepPairTowardMinimum(std::int32_t direction);
  std::int32_t ContrastAlongMaximum(std::int32_t direction, std::int32_t steps);
  std::int32_t ContrastAlongMinimum(std::int32_t direction, std::int32_t steps);

  // One step of cursor (at cursor.level, probes read at level 0), with
  // second moving alongside when it is given; false without moving when
  // either is unbound or on the level's border. The per-pixel loops run it
  // on local cursors.
  template <bool kTowardMaximum>
  bool StepCursor(PixelCursor& cursor, PixelCursor* second, std::int32_t direction) const {
    const std::int32_t right = codex_.LevelWidth(cursor.level) - 1, bottom = codex_.LevelHeight(cursor.level) - 1;
    const auto onBorder = [&](const PixelCursor& c) { return c.x <= 0 || c.x >= right || c.y <= 0 || c.y >= bottom; };
    if (cursor.pointer == nullptr || onBorder(cursor)) return false;
    if (second != nullptr && (second->pointer == nullptr || onBorder(*second))) return false;
    const std::int32_t chosen = Choose<kTowardMaximum>(cursor.pointer, direction);
    const NeighbourStep& step = codex_.Step(cursor.level, chosen);
    cursor.Move(step.dx, step.dy, step.offset);
    if (second != nullptr) second->Move(step.dx, step.dy, step.offset);
    return true;
  }

  std::int32_t ahead = 0, clockwise = 0, counterClockwise = 0;  // probe offsets

 private:
  // Of the pixel ahead and its clockwise and counter-clockwise neighbours,
  // the darkest (brightest); ties go to ahead, then counter-clockwise.
  template <bool kTowardMaximum>
  std::int32_t Choose(const std::uint8_t* p, std::int32_t direction) const {
    std::int32_t a = p[codex_.Step(0, direction & 7).offset];
    std::int32_t cw = p[codex_.Step(0, (direction + 1) & 7).offset];
    std::int32_t ccw = p[codex_.Step(0, (direction + 7) & 7).offset];
    if (kTowardMaximum) a = -a, cw = -cw, ccw = -ccw;
    if (cw < a && cw < ccw) return (direction + 1) & 7;
    if (a <= cw && a <= ccw) return direction & 7;
    return (direction + 7) & 7;
  }

  template <bool kTowardMaximum>
  std::int32_t ContrastAlong(std::int32_t direction, std::int32_t steps);

  CBase& codex_;
};

inline std::int32_t SteeredWalker::StepTowardMinimum(std::int32_t direction) {
  return StepCursor<false>(codex_.ring, nullptr, direction) ? 1 : 0;
}
inline std::int32_t SteeredWalker::StepTowardMaximum(std::int32_t direction) {
  return StepCursor<true>(codex_.ring, nullptr, direction) ? 1 : 0;
}
inline std::int32_t SteeredWalker::StepPairTowardMaximum(std::int32_t direction) {
  return StepCursor<true>(codex_.ring, &codex_.second, direction) ? 1 : 0;
}
inline std::int32_t SteeredWalker::StepPairTowardMinimum(std::int32_t direction) {
  return StepCursor<false>(codex_.ring, &codex_.second, direction) ? 1 : 0;
}

}  // namespace wizard77
