/*
 * Traces lines as x, y steps from their start and derives the two directions that follow a ridge
 * from a pixel.
 */
#include "wizard77/RidgeLines.h"

#include <algorithm>
#include <functional>

#include "wizard77/Angles.h"
#include "wizard77/LineTracer.h"

namespace wizard77 {

std::vector<LineStep> LineOffsets::Collect(std::int32_t angle, std::int32_t length) {
  // Starting at (0, 0) with no plane makes the traced positions usable as offsets.
  codex_.ring = PixelCursor{nullptr, {}, 0, 0, level_};
  std::vector<LinePosition> positions;
  LineTracer(codex_).CollectLine(NormaliseAngle360(angle), length, level_, positions);
  positions.pop_back();  // the closing zero record
  std::vector<LineStep> steps;
  for (const LinePosition& p : positions) steps.push_back({p.x, p.y});
  return steps;
}

std::pair<std::int32_t, std::int32_t> RidgeHalfLineAngles(std::int32_t orientation, std::int32_t side,
                                                          std::int32_t curvature) {
  const std::int32_t t = side == 1 ? orientation + 90 : orientation - 90;
  // Curvature 0 gives opposite directions; orientation 30, side 1, curvature 20 give t = 120, then
  // 206 and 34.
  return {t - curvature / 5 + 90, t + curvature / 5 - 90};
}

}  // namespace wizard77
