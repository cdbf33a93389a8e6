/*
 * Follows straight lines over a plane of byte labels, either to look for a label or to draw. The
 * searches share LineSearch and differ in the verdict they give on a pixel: go on, hit, or give
 * up. DrawSkeletonLine instead changes the plane as it goes, looking up the pattern of a pixel's
 * eight neighbours in MarkTable to decide what to write.
 */
#include "finger6/extract/LineWalks.h"

#include <algorithm>
#include <array>

#include "finger6/extract/FixedPoint.h"

namespace finger6 {
namespace {

constexpr std::array<int, 25> kMarkOnly{0,  1,  2,  4,  8,   9,   10,  16,  17,  18,  32,  33, 34,
                                        36, 40, 64, 66, 68, 72, 128, 130, 132, 136, 144, 160};
constexpr std::array<std::array<int, 8>, 4> kMarkWithNeighbour{{{3, 11, 19, 35, 129, 137, 145, 161},
                                                                {6, 12, 38, 44, 70, 76, 134, 140},
                                                                {24, 25, 26, 48, 49, 50, 152, 176},
                                                                {96, 98, 100, 104, 192, 194, 196, 200}}};

// Built on the first call and then reused. An entry is 0 for a mask in neither list, 1 for a plain
// mark, and 2, 34, 66 or 98 when a neighbour is to be changed as well.
const std::array<std::uint8_t, 256>& MarkTable() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int m : kMarkOnly) t[m] = 1;
    for (int k = 0; k < 4; ++k)
      for (int m : kMarkWithNeighbour[k]) t[m] = static_cast<std::uint8_t>(2 + 32 * k);
    return t;
  }();
  return table;
}

template <class Accept>
bool LineSearch(const Codex& codex, int level, const std::uint8_t* image, Cursor c, std::int32_t angle, int length,
                Cursor* found, Accept&& accept) {
  const int width = codex.level(level).width;
  bool hit = false;
  LineWalk(codex, level, c, angle, length, [&](int) {
    // Reads the pixel under the local copy of the cursor, so the caller's start stays put; found
    // is written on a hit and otherwise left alone.
    const int r = accept(image[c.y * width + c.x]);
    if (r == 1) {
      hit = true;
      if (found != nullptr) *found = c;
    }
    return r == 0 ? 0 : 1;  // 0 continue
  });
  return hit;
}

}  // namespace

void RadiusOffsets(int r, std::int32_t angle, int& dx, int& dy) {
  dx = Round13(static_cast<std::int64_t>(r) * Cos8192(angle));
  dy = Round13(static_cast<std::int64_t>(r) * Sin8192(angle));
}

// accept: 0 continue, 1 found and stop, 2 stop.
bool LineToLabel7(const Codex& codex, int level, const std::uint8_t* image, Cursor c, std::int32_t angle,
                  int length, Cursor& found) {
  return LineSearch(codex, level, image, c, angle, length, &found, [](int v) {
    if (v == 7) return 1;
    return (v >= 20 && v <= 23) || v == 128 ? 0 : 2;
  });
}

bool LineToLabel1(const Codex& codex, int level, const std::uint8_t* image, Cursor c, std::int32_t angle,
                  int length, Cursor& found) {
  // Just 128 may be passed over here; the first other label that is not 1 ends the search without
  // a hit.
  return LineSearch(codex, level, image, c, angle, length, &found, [](int v) { return v == 1 ? 1 : (v == 128 ? 0 : 2); });
}

bool LineTest(const Codex& codex, int level, const std::uint8_t* image, Cursor c, std::int32_t angle, int length) {
  return LineSearch(codex, level, image, c, angle, length, nullptr, [](int v) { return v == 255 ? 1 : 0; });
}

int LineMarkEntry(int mask) { return MarkTable()[mask & 0xFF]; }

void DrawSkeletonLine(const Codex& codex, std::uint8_t* image, Cursor c, int x, int y) {
  const Level& g = codex.level(0);
  auto mark = [&](int) {
    std::uint8_t& p = image[c.y * g.width + c.x];
    if (p == 255) return 1;
    int mask = 0;
    for (int d = 0; d < 8; ++d) {
      const int nx = c.x + g.steps[d].dx, ny = c.y + g.steps[d].dy;
      // Pixels already drawn hold 7 and so count as neighbours of the next ones, while a neighbour
      // set to 128 no longer does.
      if (nx >= 0 && ny >= 0 && nx < g.width && ny < g.height && image[ny * g.width + nx] < 8) mask |= 1 << d;
    }
    const int entry = LineMarkEntry(mask);
    if (entry != 0) {
      p = 7;
    }
    if (entry >= 2) {
      // 34 / 16 = 2, so the four groups pick the even steps 0, 2, 4 and 6.
      const int d = entry / 16;
      const int nx = c.x + g.steps[d].dx, ny = c.y + g.steps[d].dy;
      if (nx >= 0 && ny >= 0 && nx < g.width && ny < g.height) image[ny * g.width + nx] = 128;
    }
    return 0;
  };
  // The start pixel is marked before the walk; if it holds 255, nothing is drawn.
  if (c.x < 0 || c.y < 0 || c.x >= g.width || c.y >= g.height || mark(-1) != 0) {
    return;
  }
  BresenhamWalk(g, c, x - c.x, y - c.y, mark);
}

}  // namespace finger6
