#include "wizard77/RidgeLines.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "wizard77/Angles.h"
#include "wizard77/LineTracer.h"

namespace wizard77 {

const std::vector<LineStep>& LineOffsets::At(std::int32_t angle, std::int32_t length) {
  const std::int32_t a = NormaliseAngle360(angle);
  const std::int32_t key = length * 360 + a;
  auto found = lines_.find(key);
  if (found != lines_.end()) return found->second;
  codex_.ring = PixelCursor{nullptr, {}, 0, 0, level_};
  std::vector<LinePosition> positions;
  LineTracer(codex_).CollectLine(a, length, level_, positions);
  positions.pop_back();  // the closing zero record
  std::vector<LineStep>& steps = lines_[key];
  for (const LinePosition& p : positions) steps.push_back({p.x, p.y});
  return steps;
}

std::pair<std::int32_t, std::int32_t> RidgeHalfLineAngles(std::int32_t orientation, std::int32_t side,
                                                          std::int32_t curvature) {
  const std::int32_t t = side == 1 ? orientation + 90 : orientation - 90;
  return {t - curvature / 5 + 90, t + curvature / 5 - 90};
}

std::uint8_t WeightedRank(std::array<std::int32_t, 9> s) {
  // Descending order by a 25-comparator sorting network.
  constexpr std::array<std::pair<int, int>, 25> kNetwork{{{0, 3}, {1, 7}, {2, 5}, {4, 8}, {0, 7}, {2, 4}, {3, 8},
                                                          {5, 6}, {0, 2}, {1, 3}, {4, 5}, {7, 8}, {1, 4}, {3, 6},
                                                          {5, 7}, {0, 1}, {2, 4}, {3, 5}, {6, 8}, {2, 3}, {4, 5},
                                                          {6, 7}, {1, 2}, {3, 4}, {5, 6}}};
  for (const auto& [a, b] : kNetwork) {
    const std::int32_t high = std::max(s[a], s[b]), low = std::min(s[a], s[b]);
    s[a] = high;
    s[b] = low;
  }
  return static_cast<std::uint8_t>((s[0] + s[1] + 2 * s[2] + 2 * s[3] + 4 * s[4] + 2 * s[5] + 2 * s[6] + s[7] + s[8] + 8) >>
                                   4);
}

}  // namespace wizard77
