#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "StageTestSupport.h"
#include "wizard77/Angles.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/OrientationCurvature.h"
#include "wizard77/OrientationTracing.h"

namespace {

using namespace wizard77;

// Level 3 of side blocks with orientation(x, y) in plane 36 and strength 50
// in plane 112.
std::unique_ptr<Codex> FieldCodex(int side, const std::function<int(int, int)>& orientation) {
  auto codex = stagetest::EmptyCodex(side * 8, side * 8);
  std::uint8_t* field = codex->AcquireWorkBuffer(3, kPlaneSmoothOrientation);
  std::uint8_t* strength = codex->AcquireWorkBuffer(3, kPlaneWorkingStrength);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      field[y * side + x] = static_cast<std::uint8_t>(NormaliseAngle180(orientation(x, y)));
      strength[y * side + x] = 50;
    }
  return codex;
}

// Tangents of circles around block (c, c).
int Circle(int x, int y, double c) {
  return static_cast<int>(std::lround(std::atan2(y - c, x - c) * 180.0 / std::numbers::pi)) + 90;
}

TEST(Finger7OrientationCurvature, UniformFieldHasNoCurvatureOnAnyLevel) {
  for (const int angle : {0, 37, 90, 179}) {
    auto codex = FieldCodex(12, [&](int, int) { return angle; });
    MeasureOrientationCurvature(*codex);
    EXPECT_EQ(codex->Stage(), kStageOrientationCurvature);
    for (int level = 1; level <= 3; ++level) {
      const std::uint8_t* curvature = codex->FindWorkBuffer(level, kPlaneCurvature);
      ASSERT_NE(curvature, nullptr);
      ASSERT_NE(codex->FindWorkBuffer(level, kPlaneCurvatureSide), nullptr);
      for (int i = 0; i < codex->LevelPixels(level); ++i) ASSERT_EQ(curvature[i], 0) << "level " << level << " " << i;
      EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneFlow), nullptr);
      EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneCurvatureCopy), nullptr);
    }
  }
}

TEST(Finger7OrientationCurvature, CircularFlowBendsTowardItsCentreAndLessFarAway) {
  constexpr int kSide = 31;
  constexpr double kCentre = 15.0;
  auto codex = FieldCodex(kSide, [](int x, int y) { return Circle(x, y, kCentre); });
  MeasureAxisBends(*codex);
  const std::uint8_t* flow = codex->FindWorkBuffer(3, kPlaneFlow);
  const std::uint8_t* curvature = codex->FindWorkBuffer(3, kPlaneCurvature);
  double nearSum = 0, farSum = 0;
  int nearCount = 0, farCount = 0;
  for (int y = 2; y < kSide - 2; ++y)
    for (int x = 2; x < kSide - 2; ++x) {
      const double r = std::hypot(x - kCentre, y - kCentre);
      if (r < 3.0) continue;
      const int inward = static_cast<int>(std::lround(std::atan2(kCentre - y, kCentre - x) * 180.0 / std::numbers::pi));
      EXPECT_LE(AngleDistance(2 * flow[y * kSide + x], inward), 4) << x << "," << y;
      EXPECT_GT(curvature[y * kSide + x], 0) << x << "," << y;
      if (r < 5.0) nearSum += curvature[y * kSide + x], ++nearCount;
      if (r > 10.0) farSum += curvature[y * kSide + x], ++farCount;
    }
  EXPECT_GT(nearSum / nearCount, 2.0 * farSum / farCount);
}

TEST(Finger7OrientationCurvature, MissingOrientationRunsTheVectorPyramidFirst) {
  // No plane 36: stage 12 runs and fails on its own missing plane 35.
  auto codex = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { MeasureOrientationCurvature(*codex); }, kMissingPlane);
  EXPECT_NE(codex->Stage(), kStageOrientationCurvature);
  // Plane 36 without the strength plane.
  auto noStrength = stagetest::EmptyCodex(64, 64);
  noStrength->AcquireWorkBuffer(3, kPlaneSmoothOrientation);
  stagetest::ExpectStageCode([&] { MeasureOrientationCurvature(*noStrength); }, kMissingPlane);
}

}  // namespace
