#include "RidgeLines.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/LineWalks.h"

namespace finger6 {

namespace {

std::vector<LineStep> WalkLine(std::int32_t angle, int n) {
  Level open;
  open.width = open.height = 4096;
  Cursor c{2048, 2048};
  int dx = 0, dy = 0;
  RadiusOffsets(n, angle, dx, dy);
  std::vector<LineStep> steps;
  BresenhamWalk(open, c, dx, dy, [&](int) {
    steps.push_back({c.x - 2048, c.y - 2048});
    return 0;
  });
  return steps;
}

constexpr int kTabledLength = 16;

}  // namespace

// A line depends on the angle modulo 360 only; the short ones every stage
// asks for come from one table, longer ones from a per-thread store.
const std::vector<LineStep>& RecordLine(std::int32_t angle, int n) {
  angle = NormaliseAngle(angle);
  if (n >= 0 && n <= kTabledLength) {
    static const std::vector<std::vector<LineStep>> table = [] {
      std::vector<std::vector<LineStep>> t;
      t.reserve(360 * (kTabledLength + 1));
      for (int length = 0; length <= kTabledLength; ++length)
        for (int a = 0; a < 360; ++a) t.push_back(WalkLine(a, length));
      return t;
    }();
    return table[std::size_t(n) * 360 + std::size_t(angle)];
  }
  thread_local std::map<std::pair<int, int>, std::vector<LineStep>> longer;
  auto [at, added] = longer.try_emplace({angle, n});
  if (added) at->second = WalkLine(angle, n);
  return at->second;
}

// Seven samples (the pixel, three along each line) sorted and weighted
// 1 1 2 4 2 1 1; a sample outside the level stands in as the pixel.
std::uint8_t RankMean7(const std::uint8_t* img, const Level& g, int x, int y, const std::vector<LineStep>& a,
                       const std::vector<LineStep>& b) {
  const int own = img[y * g.width + x];
  auto sample = [&](const std::vector<LineStep>& line, std::size_t i) {
    if (i >= line.size()) return own;
    const int px = x + line[i].dx, py = y + line[i].dy;
    return InLevel(g, px, py) ? int(img[py * g.width + px]) : own;
  };
  int v0 = own, v1 = sample(a, 0), v2 = sample(a, 1), v3 = sample(a, 2), v4 = sample(b, 0), v5 = sample(b, 1),
      v6 = sample(b, 2);
  const int total = v0 + v1 + v2 + v3 + v4 + v5 + v6;
  // A 16-comparator sorting network for seven values, on locals so that
  // they stay in registers (no branches).
  auto order = [](int& lo, int& hi) {
    const int l = std::min(lo, hi);
    hi = std::max(lo, hi);
    lo = l;
  };
  order(v0, v6), order(v2, v3), order(v4, v5), order(v0, v2), order(v1, v4), order(v3, v6);
  order(v0, v1), order(v2, v5), order(v3, v4), order(v1, v2), order(v4, v6), order(v2, v3);
  order(v4, v5), order(v1, v2), order(v3, v4), order(v5, v6);
  // Weights 1 1 2 4 2 1 1 of the sorted values: each once, the middle three
  // once more and the median three times more.
  const int sum = total + v2 + 3 * v3 + v4;
  return static_cast<std::uint8_t>((sum + 6) / 12);
}

}  // namespace finger6
