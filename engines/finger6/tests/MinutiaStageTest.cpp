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
#include "DrawnPrints.h"
#include "finger6/extract/MinutiaStage.h"

namespace finger6 {
namespace {

using namespace test;

TEST(Finger6Minutiae, PlantedEndingsAndBifurcations) {
  const Picture pic;
  int found = 0, planted = 0, extra = 0;
  for (int angle : {0, 30, 75, 120, 200, 315}) {
    Codex codex;
    std::vector<std::uint8_t> flat;
    PrepareDrawn(codex, flat, pic, angle);
    RunMinutiaStage(codex);
    const std::uint8_t* r = codex.FindWorkBuffer(1, WorkKey::MinutiaRecords);
    ASSERT_NE(r, nullptr);
    const int n = codex.minutiaCount;
    std::vector<bool> used(static_cast<std::size_t>(n), false);
    const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
    for (const Truth& t : pic.Minutiae()) {
      ++planted;
      // Picture to image coordinates: the inverse turn.
      const double dx = t.x - kDrawnSide / 2.0, dy = t.y - kDrawnSide / 2.0;
      const double x = c * dx - s * dy + kDrawnSide / 2.0, y = s * dx + c * dy + kDrawnSide / 2.0;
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

// The outermost rows and columns of level 1 count in the ridge distance and
// the quality like any other block.
TEST(Finger6Minutiae, FiguresCoverTheOutermostBlocks) {
  const Picture pic;
  Codex codex;
  std::vector<std::uint8_t> flat;
  PrepareDrawn(codex, flat, pic, 0);
  const Level& g1 = codex.level(1);
  auto outermost = [&](int x, int y) { return x == 0 || y == 0 || x == g1.width - 1 || y == g1.height - 1; };
  PlantLevel1(codex, 128, [](int, int) { return 0x20; });
  PlantLevel1(codex, 57, [&](int x, int y) { return outermost(x, y) ? 200 : 40; });
  RunMinutiaStage(codex);
  const std::int64_t ring = 2 * (g1.width + g1.height) - 4, all = std::int64_t(g1.width) * g1.height;
  const double mean = std::floor((200.0 * ring + 40.0 * (all - ring)) / double(all) + 0.5);
  EXPECT_EQ(codex.ridgeDistance, int(mean * 50 / 35 + 0.5)) << "mean " << mean;
}

}  // namespace
}  // namespace finger6
