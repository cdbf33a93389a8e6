#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "StageTestSupport.h"
#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/OrientationTracing.h"
#include "wizard77/StrengthPeaks.h"

namespace {

using namespace wizard77;

std::unique_ptr<Codex> ImageCodex(int width, int height, const std::function<std::uint8_t(int, int)>& fill) {
  auto codex = stagetest::EmptyCodex(width, height);
  std::uint8_t* input = codex->AcquireWorkBuffer(0, kPlaneInput);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) input[y * width + x] = fill(x, y);
  return codex;
}

// Ridges along angle degrees (clockwise from +x, y down) with period px.
std::function<std::uint8_t(int, int)> Grating(int degrees, double period) {
  const double a = degrees * std::numbers::pi / 180.0;
  return [=](int x, int y) {
    const double across = -x * std::sin(a) + y * std::cos(a);
    return static_cast<std::uint8_t>(std::lround(127.0 + 90.0 * std::cos(2.0 * std::numbers::pi * across / period)));
  };
}

const std::uint8_t* Level3(Codex& codex, std::int32_t key) { return codex.FindWorkBuffer(3, key); }

TEST(Finger7OrientationTracing, GratingsGiveTheirRidgeAngleAwayFromTheBorder) {
  constexpr int kSide = 128, kBlocks = kSide / 8, kMargin = 2;
  int worst = 0;
  for (const double period : {6.0, 8.0, 10.0, 12.0, 14.0})
    for (int angle = 0; angle < 180; angle += 5) {
      auto codex = ImageCodex(kSide, kSide, Grating(angle, period));
      TraceDirectionalContrast(*codex);
      const std::uint8_t* orientation = Level3(*codex, kPlaneTracedOrientation);
      const std::uint8_t* type = Level3(*codex, kPlaneBlockType);
      int off = 0;
      for (int y = kMargin; y < kBlocks - kMargin; ++y)
        for (int x = kMargin; x < kBlocks - kMargin; ++x) {
          const int error = AxialAngleDistance(orientation[y * kBlocks + x], angle);
          worst = std::max(worst, error);
          off += error > 6;
          EXPECT_TRUE(type[y * kBlocks + x] == 0 || type[y * kBlocks + x] == kFrozenBlock);
        }
      EXPECT_EQ(off, 0) << "angle " << angle << " period " << period;
    }
  std::cout << "largest block orientation error: " << worst << " degrees\n";
}

TEST(Finger7OrientationTracing, TracesStopAtTheImageEdge) {
  // Plane 9: a bright row 5 and a dark row 3 on 127, both 127 left of
  // column `from`. Block 2 (centre x 20) of a wide plane traces 15 full
  // steps each way. With the rows starting at column 18 the eastward return
  // walks end at column 17 and the contrast walks reach the last column
  // after 12 steps; westward they leave the rows after 9 steps. Block 0
  // (centre x 4) runs into column 0, where no walker moves again.
  struct Case {
    int width, from, block;
    std::array<std::int32_t, 4> scores;
  };
  // Score (200 x steps + 7) / 15 + 7 for contrast 100 on both rows.
  for (const Case& c : {Case{48, 0, 2, {207, 207, 207, 207}}, Case{30, 18, 2, {167, 167, 127, 127}},
                        Case{48, 0, 0, {7, 7, 7, 7}}}) {
    auto codex = stagetest::EmptyCodex(c.width, 16);
    std::uint8_t* plane = codex->AcquireWorkBuffer(0, kFirstDirectionalPlane);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < c.width; ++x) plane[y * c.width + x] = x < c.from ? 127 : y == 5 ? 227 : y == 3 ? 27 : 127;
    const DirectionalTrace trace = TraceBlock(*codex, plane, 0, c.block, 0, 15);
    EXPECT_EQ(trace.score, c.scores) << "width " << c.width << " block " << c.block;
    EXPECT_EQ(trace.orientation, (std::array<std::int32_t, 4>{0, 0, 0, 0})) << "width " << c.width;
    EXPECT_EQ(trace.Best(), (std::pair<std::int32_t, std::int32_t>{c.scores[0] > c.scores[2] ? c.scores[0] : c.scores[2], 0}));
  }
}

TEST(Finger7OrientationTracing, FlatPlanesScoreSevenEverywhere) {
  for (const auto& [width, height] : {std::pair{64, 48}, std::pair{21, 13}, std::pair{5, 3}}) {
    auto codex = ImageCodex(width, height, [](int, int) { return 100; });
    TraceDirectionalContrast(*codex);
    const int blocks = codex->LevelPixels(3);
    for (int p = 0; p < 4; ++p) {
      const std::uint8_t* kept = Level3(*codex, kPlaneKeptScore + p);
      ASSERT_NE(kept, nullptr);
      for (int i = 0; i < blocks; ++i) ASSERT_EQ(kept[i], 7) << "plane " << p << " block " << i;
      EXPECT_NE(Level3(*codex, kPlaneKeptOrientation + p), nullptr);
      EXPECT_EQ(Level3(*codex, kPlaneDirectionOrientation + p), nullptr);
      EXPECT_EQ(Level3(*codex, kPlaneDirectionScore + p), nullptr);
    }
    const std::uint8_t* strength = Level3(*codex, kPlaneTracedStrength);
    for (int i = 0; i < blocks; ++i) EXPECT_GE(strength[i], 7) << i;
    EXPECT_EQ(codex->Stage(), kStageOrientationTracing);
  }
}

// Concentric rings around (cx, cy), period 9 px.
std::function<std::uint8_t(int, int)> Rings(double cx, double cy) {
  return [=](int x, int y) {
    const double r = std::hypot(x - cx, y - cy);
    return static_cast<std::uint8_t>(std::lround(127.0 + 90.0 * std::cos(2.0 * std::numbers::pi * r / 9.0)));
  };
}

TEST(Finger7OrientationTracing, RingsTypeIntegralsOnlyAtTheirCentreAndFreezeTheFarField) {
  constexpr int kSide = 200, kBlocks = kSide / 8;
  auto codex = ImageCodex(kSide, kSide, Rings(100.0, 100.0));
  TraceDirectionalContrast(*codex);
  const std::uint8_t* type = Level3(*codex, kPlaneBlockType);
  const std::uint8_t* orientation = Level3(*codex, kPlaneTracedOrientation);
  int integrals = 0, far = 0, frozen = 0;
  for (int y = 0; y < kBlocks; ++y)
    for (int x = 0; x < kBlocks; ++x) {
      const int t = type[y * kBlocks + x];
      const double dx = x * 8 + 4 - 100.0, dy = y * 8 + 4 - 100.0;
      const bool border = x == 0 || y == 0 || x == kBlocks - 1 || y == kBlocks - 1;
      if (border) {
        EXPECT_TRUE(t == 0 || t == kFrozenBlock) << x << "," << y;
      }
      if (t == 1 || t == 2 || t == 8) {
        ++integrals;
        EXPECT_LE(std::hypot(dx, dy), 16.0) << x << "," << y;
      }
      if (std::hypot(dx, dy) > 48.0 && !border) {
        ++far;
        frozen += t == kFrozenBlock;
        // Tangent to the rings.
        const int tangent = static_cast<int>(std::lround(std::atan2(dy, dx) * 180.0 / std::numbers::pi)) + 90;
        EXPECT_LE(AxialAngleDistance(orientation[y * kBlocks + x], tangent), 12) << x << "," << y;
      }
    }
  EXPECT_GE(integrals, 1);
  EXPECT_EQ(frozen, far);
}

TEST(Finger7OrientationTracing, StrengthPeakStageRunsTheTraceWhenItsPlaneIsMissing) {
  auto codex = ImageCodex(64, 64, Grating(30, 9.0));
  SuppressStrengthPeaks(*codex);
  EXPECT_NE(Level3(*codex, kPlaneTracedOrientation), nullptr);
  EXPECT_NE(codex->FindWorkBuffer(3, kPlaneCleanStrength), nullptr);
  EXPECT_EQ(codex->Stage(), kStageStrengthPeaks);
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { SuppressStrengthPeaks(*empty); }, kMissingPlane);
}

}  // namespace
