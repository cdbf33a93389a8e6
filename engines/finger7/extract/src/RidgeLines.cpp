#include "wizard77/RidgeLines.h"

#include <algorithm>
#include <functional>

#include "wizard77/Angles.h"
#include "wizard77/LineTracer.h"

namespace wizard77 {

std::vector<LineStep> LineOffsets::Collect(std::int32_t angle, std::int32_t length) {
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
  return {t - curvature / 5 + 90, t + curvature / 5 - 90};
}

namespace {

// high, low = the larger, the smaller (kept as selects, which compile to
// conditional moves).
inline void Order(std::int32_t& high, std::int32_t& low) {
  const std::int32_t a = high, b = low;
  high = a > b ? a : b;
  low = a > b ? b : a;
}

}  // namespace

std::uint8_t WeightedRank(std::array<std::int32_t, 9> samples) {
  // Descending order by a 25-comparator sorting network on locals.
  std::int32_t s0 = samples[0], s1 = samples[1], s2 = samples[2], s3 = samples[3], s4 = samples[4],
               s5 = samples[5], s6 = samples[6], s7 = samples[7], s8 = samples[8];
  Order(s0, s3), Order(s1, s7), Order(s2, s5), Order(s4, s8);
  Order(s0, s7), Order(s2, s4), Order(s3, s8), Order(s5, s6);
  Order(s0, s2), Order(s1, s3), Order(s4, s5), Order(s7, s8);
  Order(s1, s4), Order(s3, s6), Order(s5, s7);
  Order(s0, s1), Order(s2, s4), Order(s3, s5), Order(s6, s8);
  Order(s2, s3), Order(s4, s5), Order(s6, s7);
  Order(s1, s2), Order(s3, s4), Order(s5, s6);
  return static_cast<std::uint8_t>((s0 + s1 + 2 * s2 + 2 * s3 + 4 * s4 + 2 * s5 + 2 * s6 + s7 + s8 + 8) >> 4);
}

}  // namespace wizard77
