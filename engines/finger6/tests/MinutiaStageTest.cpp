// Stage 20 on drawn ridge maps with planted endings and bifurcations (the
// whole picture turned through several angles), the level-1 inputs planted:
// minutiae found at the right place, direction and type; the flag and count
// rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/MinutiaStage.h"

namespace finger6 {
namespace {

constexpr int kSide = 320;
constexpr int kLo = 24, kHi = 296;

struct Truth {
  double x, y;
  int direction;  // degrees
  int type;       // 1 ending, 0 bifurcation
};

// Horizontal ridges 4 px wide every 16 px (in picture coordinates); breaks
// give pairs of endings, a link from a ridge into the middle of the valley
// below it starts a new ridge there: a bifurcation opening to the right.
struct Picture {
  struct Gap {
    int row, x0, x1;
  };
  struct Fork {
    int row, x;
  };
  std::vector<Gap> gaps = {{4, 90, 120}, {7, 200, 230}, {10, 110, 140}, {13, 180, 210}};
  std::vector<Fork> forks = {{5, 150}, {8, 100}, {11, 200}, {2, 190}};
  bool Ridge(double x, double y) const {
    const int row = int(std::floor((y - 2) / 16));
    const double in = y - 2 - 16 * row;
    if (in < 4) {
      for (const Gap& g : gaps)
        if (g.row == row && x >= g.x0 && x < g.x1) return false;
      return true;
    }
    for (const Fork& f : forks) {
      if (f.row != row) continue;
      if (in >= 8 && in < 12 && x >= f.x) return true;            // the new ridge
      const double t = (x - (f.x - 8)) / 8;                        // the link, 8 px long
      if (t >= 0 && t <= 1 && std::abs(in - (2 + 8 * t)) < 2.5) return true;
    }
    return false;
  }
  std::vector<Truth> Minutiae() const {
    std::vector<Truth> t;
    for (const Gap& g : gaps) {
      const double y = 16 * g.row + 2 + 1.5;
      t.push_back({double(g.x0) - 1, y, 180, 1});
      t.push_back({double(g.x1), y, 0, 1});
    }
    for (const Fork& f : forks) t.push_back({double(f.x) - 8, 16 * f.row + 2 + 2.0, 0, 0});
    return t;
  }
};

void Prepare(Codex& codex, std::vector<std::uint8_t>& flat, const Picture& pic, int angle) {
  flat.assign(kSide * kSide, 128);
  AnalysisRequest r;
  r.width = kSide;
  r.height = kSide;
  r.resolutionA = 500;
  r.pixels = flat.data();
  r.checksum = ImageChecksum(flat.data(), std::int64_t(flat.size()));
  ASSERT_EQ(AnalyseImage(codex, r, nullptr, 0, 0), 0);
  codex.kindLetter = 'L';
  const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
  for (int key : {3, 4}) {
    std::uint8_t* p = codex.AcquireWorkBuffer(key, 0);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // Picture coordinates of the turned pixel (turned about the centre).
        const double dx = x - kSide / 2.0, dy = y - kSide / 2.0;
        const double px = c * dx + s * dy + kSide / 2.0, py = -s * dx + c * dy + kSide / 2.0;
        p[y * kSide + x] = x < kLo || x >= kHi || y < kLo || y >= kHi ? 255 : pic.Ridge(px, py) ? 3 : 128;
      }
  }
  const Level& g = codex.level(1);
  auto plant = [&](int key, auto&& f) {
    std::uint8_t* b = codex.AcquireWorkBuffer(key, 1);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) b[y * g.width + x] = std::uint8_t(f(x, y));
  };
  auto inside = [](int x, int y) { return x >= kLo / 2 && x < kHi / 2 && y >= kLo / 2 && y < kHi / 2; };
  plant(161, [&](int x, int y) { return inside(x, y) ? 8 : 16; });
  plant(163, [](int, int) { return 2; });
  plant(128, [&](int x, int y) { return inside(x, y) ? 0x20 : 0x40; });
  plant(129, [](int, int) { return 0; });
  plant(56, [](int, int) { return 12; });
  plant(57, [](int, int) { return (16 - 3) * 8; });
  plant(147, [](int, int) { return 40; });
  plant(36, [&](int, int) { return angle % 180; });
}

TEST(Finger6Minutiae, PlantedEndingsAndBifurcations) {
  const Picture pic;
  int found = 0, planted = 0, extra = 0;
  for (int angle : {0, 30, 75, 120, 200, 315}) {
    Codex codex;
    std::vector<std::uint8_t> flat;
    Prepare(codex, flat, pic, angle);
    RunMinutiaStage(codex);
    const std::uint8_t* r = codex.WorkBuffer(176, 1);
    ASSERT_NE(r, nullptr);
    const int n = codex.minutiaCount;
    std::vector<bool> used(static_cast<std::size_t>(n), false);
    const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
    for (const Truth& t : pic.Minutiae()) {
      ++planted;
      // Picture to image coordinates: the inverse turn.
      const double dx = t.x - kSide / 2.0, dy = t.y - kSide / 2.0;
      const double x = c * dx - s * dy + kSide / 2.0, y = s * dx + c * dy + kSide / 2.0;
      const int direction = (t.direction + angle) % 360;
      bool hit = false;
      for (int i = 0; i < n && !hit; ++i) {
        const std::uint8_t* m = r + 14 * i;
        const double ex = m[0] | m[1] << 8, ey = m[4] | m[5] << 8;
        int dd = std::abs(2 * m[11] - direction) % 360;
        dd = std::min(dd, 360 - dd);
        if (!used[std::size_t(i)] && std::hypot(ex - x, ey - y) <= 6 && dd <= 20 && m[8] == t.type) {
          hit = used[std::size_t(i)] = true;
        }
      }
      if (!hit) {
        std::printf("angle %d: missed type %d at %.0f,%.0f direction %d", angle, t.type, x, y, direction);
        for (int i = 0; i < n; ++i) {
          const std::uint8_t* m = r + 14 * i;
          const double ex = m[0] | m[1] << 8, ey = m[4] | m[5] << 8;
          if (std::hypot(ex - x, ey - y) <= 10) std::printf("; near: type %d at %.0f,%.0f direction %d", m[8], ex, ey, 2 * m[11]);
        }
        std::printf("\n");
      }
      found += hit;
    }
    for (bool u : used) extra += !u;
  }
  std::printf("found %d of %d planted minutiae within 6 px and 20 degrees with the right type; %d others\n", found,
              planted, extra);
  EXPECT_GE(found * 10, planted * 9);
}

TEST(Finger6Minutiae, CountLimitsAndFlags) {
  EXPECT_EQ(MaxMinutiaCount('L', 140 * 14), 140);
  EXPECT_EQ(MaxMinutiaCount('F', 1000 * 14), 255);
  EXPECT_EQ(MaxMinutiaCount('P', 3000 * 14), 2550);
  EXPECT_EQ(MaxMinutiaCount('T', 3000 * 14), 0);
  EXPECT_EQ(SignedAngleDifference(10, 350), 20);
  EXPECT_EQ(SignedAngleDifference(0, 180), 180);
  EXPECT_TRUE(SameHalfPlane(10, 350));
  EXPECT_FALSE(SameHalfPlane(0, 90));

  // Two endings facing each other 10 px apart (s = ((64 + 24) >> 3) + 1 =
  // 12: within sqrt(3) s), a third one far away; a core near the third.
  std::vector<std::uint8_t> records(3 * 14, 0);
  auto set = [&](int i, int x, int y, int direction) {
    std::uint8_t* m = records.data() + 14 * i;
    m[0] = std::uint8_t(x), m[1] = std::uint8_t(x >> 8), m[4] = std::uint8_t(y), m[8] = 1, m[9] = 64;
    m[11] = std::uint8_t(direction / 2);
  };
  set(0, 100, 50, 0);
  set(1, 110, 50, 180);
  set(2, 300, 50, 180);
  SingularRecord core;
  core.x = 310, core.y = 60, core.type = 2;
  FlagCloseMinutiae(records.data(), 3, std::span(&core, 1));
  EXPECT_EQ(records[10], kNearBackgroundOrPaired);
  EXPECT_EQ(records[14 + 10], kNearBackgroundOrPaired);
  EXPECT_EQ(records[28 + 10], kNearSingularPoint);
}

}  // namespace
}  // namespace finger6
