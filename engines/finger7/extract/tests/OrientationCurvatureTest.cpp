/*
 * Checks how a block orientation field is turned into flow and curvature planes. FieldCodex writes
 * the level 3 input planes itself, so the measurement can start without the earlier stages.
 * Uniform and circular fields have results that follow from geometry, while PlainAxisBends works
 * out the same planes block by block and must agree with MeasureAxisBends byte for byte. Data
 * passes through the numbered planes of the codex: a test writes the inputs, runs the measurement
 * and looks the outputs up by level and key.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "StageTestSupport.h"
#include "wizard77/Angles.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/OrientationCurvature.h"
#include "wizard77/OrientationTracing.h"
#include "wizard77/RingSectors.h"
#include "wizard77/SectorAccumulator.h"
#include "finger7/AngleRoot.h"

namespace {

using namespace wizard77;

// Level 3 of side blocks with orientation(x, y) in plane 36 and strength 50
// in plane 112.
std::unique_ptr<Codex> FieldCodex(int side, const std::function<int(int, int)>& orientation) {
  // A level 3 block covers 8 x 8 pixels, so side 12 needs an image of 96 x 96.
  auto codex = stagetest::EmptyCodex(side * 8, side * 8);
  std::uint8_t* field = codex->AcquireWorkBuffer(3, kPlaneSmoothOrientation);
  std::uint8_t* strength = codex->AcquireWorkBuffer(3, kPlaneWorkingStrength);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Circle returns angles from -90 to 270. They must be folded before the cast, since -90
      // would otherwise wrap to the byte 166 instead of becoming 90.
      field[y * side + x] = static_cast<std::uint8_t>(NormaliseAngle180(orientation(x, y)));
      strength[y * side + x] = 50;
    }
  return codex;
}

// Tangents of circles around block (c, c).
int Circle(int x, int y, double c) {
  // The radius direction plus a quarter turn is the tangent. With c = 15, block (20, 15) has
  // radius angle 0 and so tangent 90.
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
      // The flow plane and the curvature copy must be gone once the whole stage has run. Tests
      // that need the flow therefore call MeasureAxisBends directly.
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
      // Close to the centre the tangent changes too fast from block to block for the checks below,
      // so blocks under radius 3 are left out.
      if (r < 3.0) continue;
      const int inward = static_cast<int>(std::lround(std::atan2(kCentre - y, kCentre - x) * 180.0 / std::numbers::pi));
      // Flow is stored in units of two degrees, hence the doubling. Block (20, 15) has its centre
      // at 180 degrees, which is the byte 90. The tolerance leaves room for the degree lost by
      // halving.
      EXPECT_LE(AngleDistance(2 * flow[y * kSide + x], inward), 4) << x << "," << y;
      EXPECT_GT(curvature[y * kSide + x], 0) << x << "," << y;
      // Radii from 5 to 10 enter neither mean, which keeps the two groups clearly apart for the
      // ratio test after the loop.
      if (r < 5.0) nearSum += curvature[y * kSide + x], ++nearCount;
      if (r > 10.0) farSum += curvature[y * kSide + x], ++farCount;
    }
  EXPECT_GT(nearSum / nearCount, 2.0 * farSum / farCount);
}

// The per-position definition of the axis bends.
void PlainAxisBends(Codex& codex, std::uint8_t* flow, std::uint8_t* curvature) {
  const std::uint8_t* orientation = codex.FindWorkBuffer(3, kPlaneSmoothOrientation);
  const std::uint8_t* strength = codex.FindWorkBuffer(3, kPlaneWorkingStrength);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  SectorAccumulator sectors(codex, 1);
  LoadCosineWeights(sectors, codex);
  // A zero sum has no direction, so the block's own orientation stands in and that side adds no
  // bend. Other sums are vectors of doubled angles, and halving their angle gives an orientation
  // again.
  const auto side = [](std::int32_t x, std::int32_t y, std::int32_t own) {
    return x == 0 && y == 0 ? own : finger7::AngleOfVector(x, y) / 2;
  };
  for (std::int32_t i = 0; i < w * h; ++i) {
    const std::int32_t own = orientation[i];
    // The accumulator is shared by all blocks, so sums left from the previous block would leak
    // into this one.
    sectors.Clear();
    // The ring wants mutable pointers, but the planes are only read here. It has to be moved to
    // block i before the neighbours are visited.
    codex.ring = {const_cast<std::uint8_t*>(orientation + i), {const_cast<std::uint8_t*>(strength + i), nullptr, nullptr, nullptr}, i % w, i / w, 3};
    codex.VisitNeighbourRing(3, 1, kCurvatureRingClass, [&](std::int32_t angle, std::int32_t, std::ptrdiff_t at) {
      sectors.AccumulateAxisVectors(angle, static_cast<std::uint8_t>(own), orientation[i + at], strength[i + at]);
    });
    const std::int32_t ahead = side(sectors.x[0], sectors.y[0], own), behind = side(sectors.x[4], sectors.y[4], own);
    // The comparison is strict, so equal turns on both sides take own - 90. With own = 40 that is
    // -50, normalised to 310 and stored as 155.
    const bool turnsAhead = AngleDiffAxial(ahead, own) - AngleDiffAxial(behind, own) > 0;
    flow[i] = static_cast<std::uint8_t>(NormaliseAngle360(turnsAhead ? own + 90 : own - 90) / 2);
    curvature[i] = static_cast<std::uint8_t>(AxialAngleDistance(own, behind) + AxialAngleDistance(own, ahead));
  }
}

TEST(Finger7OrientationCurvature, AxisBendsMatchTheirPerPositionDefinition) {
  // Seeded fields, smooth and random, with orientation bytes past 179 and
  // strengths up to 255, on levels down to a single block.
  std::mt19937 random(13);
  for (const int side : {1, 2, 5, 17, 32})
    for (int trial = 0; trial < 6; ++trial) {
      // Odd trials draw random orientations. Even trials use circles centred at a third of the
      // side, so the field is not symmetric about the middle.
      auto codex = FieldCodex(side, [&](int x, int y) { return trial % 2 ? static_cast<int>(random() % 180) : Circle(x, y, side / 3.0); });
      std::uint8_t* field = codex->FindWorkBuffer(3, kPlaneSmoothOrientation);
      std::uint8_t* strength = codex->FindWorkBuffer(3, kPlaneWorkingStrength);
      for (int i = 0; i < side * side; ++i) {
        strength[i] = static_cast<std::uint8_t>(trial < 2 ? 50 : random());
        // These bytes, 180 to 255, have to be written afterwards, because FieldCodex folds
        // whatever it is given into the range below 180.
        if (trial >= 4 && random() % 4 == 0) field[i] = static_cast<std::uint8_t>(180 + random() % 76);
      }
      std::vector<std::uint8_t> flow(static_cast<std::size_t>(side * side)), curvature(flow.size());
      // The reference runs first so that it reads the input planes exactly as they were set up
      // above.
      PlainAxisBends(*codex, flow.data(), curvature.data());
      MeasureAxisBends(*codex);
      EXPECT_TRUE(std::equal(flow.begin(), flow.end(), codex->FindWorkBuffer(3, kPlaneFlow))) << side << " " << trial;
      EXPECT_TRUE(std::equal(curvature.begin(), curvature.end(), codex->FindWorkBuffer(3, kPlaneCurvature))) << side << " " << trial;
    }
}

TEST(Finger7OrientationCurvature, MissingOrientationRunsTheVectorPyramidFirst) {
  // No plane 36: stage 12 runs and fails on its own missing plane 35.
  auto codex = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { MeasureOrientationCurvature(*codex); }, kMissingPlane);
  EXPECT_NE(codex->Stage(), kStageOrientationCurvature);
  // Plane 36 without the strength plane.
  auto noStrength = stagetest::EmptyCodex(64, 64);
  // The plane only has to exist; its contents don't matter, as the call must fail on the strength
  // plane.
  noStrength->AcquireWorkBuffer(3, kPlaneSmoothOrientation);
  stagetest::ExpectStageCode([&] { MeasureOrientationCurvature(*noStrength); }, kMissingPlane);
}

}  // namespace
