// Walkers that move the extractor's cursor one pixel at a time, choosing
// among the pixel ahead and its two side neighbours the darkest or brightest.
#pragma once

#include <cstdint>

#include "wizard77/CBase.h"

namespace wizard77 {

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

  std::int32_t ahead = 0, clockwise = 0, counterClockwise = 0;  // probe offsets

 private:
  bool OnBorder(const PixelCursor& cursor) const;
  std::int32_t Choose(std::int32_t direction, bool toward_maximum) const;
  std::int32_t Step(std::int32_t direction, bool toward_maximum, bool pair);

  CBase& codex_;
};

}  // namespace wizard77
