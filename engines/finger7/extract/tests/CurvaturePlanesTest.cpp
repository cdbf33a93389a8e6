#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "StageTestSupport.h"
#include "finger7/AngleRoot.h"
#include "wizard77/CurvaturePlanes.h"

namespace {

using namespace wizard77;

TEST(Finger7CurvaturePlanes, SidesReplicateCurvatureSmoothsOffTheFrame) {
  // Level 0 of 64 x 64: level 3 is 8 x 8, level 2 16 x 16, level 1 32 x 32.
  auto codex = stagetest::EmptyCodex(64, 64);
  std::uint8_t* side = codex->AcquireWorkBuffer(3, kPlaneCurvatureSide);
  std::uint8_t* curvature = codex->AcquireWorkBuffer(3, kPlaneCurvature);
  for (int i = 0; i < 64; ++i) side[i] = static_cast<std::uint8_t>(i % 2), curvature[i] = 0;
  curvature[3 * 8 + 3] = 160;  // one bent block
  curvature[0] = 90;           // a corner block
  CarryCurvatureDown(*codex);

  const std::uint8_t* side2 = codex->FindWorkBuffer(2, kPlaneCurvatureSide);
  const std::uint8_t* side1 = codex->FindWorkBuffer(1, kPlaneCurvatureSide);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(side1[y * 32 + x], ((y >> 2) * 8 + (x >> 2)) % 2);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(side2[y * 16 + x], ((y >> 1) * 8 + (x >> 1)) % 2);

  // Level 2: the 2 x 2 area of 160 at (6..7, 6..7); pixel (6, 6) sees 160 at M, E, S, SE:
  // (160 + 2 (160 + 160) + 4 160 + 8) >> 4 = 90; (5, 5) sees only its SE corner: (160 + 8) >> 4 = 10.
  const std::uint8_t* c2 = codex->FindWorkBuffer(2, kPlaneCurvature);
  EXPECT_EQ(c2[6 * 16 + 6], 90);
  EXPECT_EQ(c2[5 * 16 + 5], 10);
  EXPECT_EQ(c2[0], 90);           // the frame keeps the replicated value
  EXPECT_EQ(c2[1], 90);
  EXPECT_EQ(c2[1 * 16 + 1], 51);  // (90 + 2 (90 + 90) + 4 90 + 8) >> 4, three of its eight neighbours outside the area
  const std::uint8_t* c1 = codex->FindWorkBuffer(1, kPlaneCurvature);
  EXPECT_EQ(c1[0], 90);
  for (int level = 1; level <= 3; ++level) EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneCurvatureCopy), nullptr);
}

TEST(Finger7CurvaturePlanes, UniformCurvatureStaysUniformAndMissingPlanesFail) {
  auto codex = stagetest::EmptyCodex(64, 64);
  std::uint8_t* curvature = codex->AcquireWorkBuffer(3, kPlaneCurvature);
  std::uint8_t* side = codex->AcquireWorkBuffer(3, kPlaneCurvatureSide);
  for (int i = 0; i < 64; ++i) curvature[i] = 0, side[i] = 1;
  CarryCurvatureDown(*codex);
  for (int level = 1; level <= 2; ++level) {
    const std::uint8_t* c = codex->FindWorkBuffer(level, kPlaneCurvature);
    for (int i = 0; i < codex->LevelPixels(level); ++i) ASSERT_EQ(c[i], 0);
  }
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { CarryCurvatureDown(*empty); }, -5);
}

// Level 3 of side x side blocks with planes 240 (flow(x, y)), 36 (orientation) and 49 (curvature 100).
std::unique_ptr<Codex> FlowCodex(int side, const std::function<std::uint8_t(int, int)>& flow, std::uint8_t orientation) {
  auto codex = stagetest::EmptyCodex(side * 8, side * 8);
  std::uint8_t* f = codex->AcquireWorkBuffer(3, kPlaneFlow);
  std::uint8_t* o = codex->AcquireWorkBuffer(3, kPlaneSmoothOrientation);
  std::uint8_t* c = codex->AcquireWorkBuffer(3, kPlaneCurvature);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) f[y * side + x] = flow(x, y), o[y * side + x] = orientation, c[y * side + x] = 100;
  return codex;
}

TEST(Finger7CurvaturePlanes, FlowWeightsAreTheDoubledSmoothedNearIdentity) {
  // Truncated Lagrange terms keep the curve a little below the identity; doubled, odd, rising.
  HistogramTables tables;
  BuildFlowWeights(tables);
  EXPECT_EQ(tables.angle[90], 0);
  for (int i = 1; i <= 90; ++i) {
    EXPECT_EQ(tables.angle[90 - i], -tables.angle[90 + i]) << i;
    EXPECT_EQ(tables.angle[90 + i] % 2, 0) << i;
    EXPECT_GE(tables.angle[90 + i], tables.angle[89 + i]) << i;
    EXPECT_LE(std::abs(tables.angle[90 + i] - 2 * i), 4) << i;
  }
}

TEST(Finger7CurvaturePlanes, ScatteredFlowClearsTheCurvatureUniformFlowKeepsIt) {
  // Flow pointing away from block (4, 4): around it every sector sees all directions.
  auto radial = FlowCodex(9, [](int x, int y) {
    return static_cast<std::uint8_t>(x == 4 && y == 4 ? 0 : finger7::AngleOfVector(x - 4, y - 4) / 2);
  }, 0);
  MarkFlowBends(*radial);
  const std::uint8_t* c = radial->FindWorkBuffer(3, kPlaneCurvature);
  EXPECT_EQ(c[4 * 9 + 4], 0);
  EXPECT_EQ(c[0], 100);  // the corner's three neighbours point the same way

  auto uniform = FlowCodex(9, [](int, int) { return std::uint8_t{40}; }, 0);
  MarkFlowBends(*uniform);
  for (int i = 0; i < 81; ++i) ASSERT_EQ(uniform->FindWorkBuffer(3, kPlaneCurvature)[i], 100);
}

TEST(Finger7CurvaturePlanes, SideFollowsTheSignedDifferenceAndLoneBlocksAreLeftAlone) {
  // Orientation 90: flow 2 x 45 = 90 is at it (1), 2 x 40 = 80 before it (0), 2 x 100 = 200 after it (1).
  for (const auto& [flow, expected] : {std::pair{45, 1}, std::pair{40, 0}, std::pair{100, 1}}) {
    auto codex = FlowCodex(3, [flow = flow](int, int) { return static_cast<std::uint8_t>(flow); }, 90);
    MarkFlowBends(*codex);
    EXPECT_EQ(codex->FindWorkBuffer(3, kPlaneCurvatureSide)[4], expected) << flow;
  }
  // A 1 x 1 level: the ring has no position inside; nothing is divided, the curvature stays.
  auto lone = FlowCodex(1, [](int, int) { return std::uint8_t{7}; }, 0);
  MarkFlowBends(*lone);
  EXPECT_EQ(lone->FindWorkBuffer(3, kPlaneCurvature)[0], 100);
}

}  // namespace
