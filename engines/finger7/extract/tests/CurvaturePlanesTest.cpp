#include <gtest/gtest.h>

#include "StageTestSupport.h"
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

}  // namespace
