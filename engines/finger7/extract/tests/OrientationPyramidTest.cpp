/*
 * Checks how pixel directions, block orientations and integral classes are merged into vectors on
 * level 3 and carried down as orientations to level 1. PyramidCodex fills the planes uniformly
 * from one BlockSetup, so a single expected value holds for a whole level. BuildBlockVectors is
 * tested alone against numbers from PixelWeight, and BuildOrientationVectorPyramid is tested as a
 * complete stage. The two read different pixel planes, which the kept argument selects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "StageTestSupport.h"
#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/OrientationPyramid.h"
#include "wizard77/OrientationTracing.h"

namespace {

using namespace wizard77;

constexpr std::int32_t kTypePlane = 129, kDirectionPlane = 37;

void Fill(Codex& codex, std::int32_t level, std::int32_t key, std::uint8_t value) {
  std::uint8_t* plane = codex.AcquireWorkBuffer(level, key);
  std::fill(plane, plane + codex.LevelPixels(level), value);
}

// Pixel direction (2-degree units) and strength under every block, block
// orientation, integral type and direction, and per-direction candidates
// (orientation, score 100).
struct BlockSetup {
  // A pixelDirection of 45 means 90 degrees. It is the direction of the gradient, so it agrees
  // with a block orientation of 0.
  std::uint8_t pixelDirection, pixelStrength, orientation, type, integralDirection;
  std::array<std::uint8_t, 4> candidates;
};

std::unique_ptr<Codex> PyramidCodex(int side, const BlockSetup& b, bool kept) {
  auto codex = stagetest::EmptyCodex(side, side);
  // BuildBlockVectors reads the plain pair of pixel planes, while the complete stage starts from
  // the kept pair and fails if only the plain one exists.
  Fill(*codex, 0, kept ? kPlaneKeptPixelDirection : kPlanePixelDirection, b.pixelDirection);
  Fill(*codex, 0, kept ? kPlaneKeptPixelStrength : kPlanePixelStrength, b.pixelStrength);
  Fill(*codex, 3, kPlaneFinalOrientation, b.orientation);
  Fill(*codex, 3, kTypePlane, b.type);
  Fill(*codex, 3, kDirectionPlane, b.integralDirection);
  // The four direction planes have consecutive numbers, so p is simply added to the first key.
  // Equal scores give the candidates equal weight.
  for (int p = 0; p < 4; ++p) {
    Fill(*codex, 3, kPlaneDirectionOrientation + p, b.candidates[p]);
    Fill(*codex, 3, kPlaneDirectionScore + p, 100);
  }
  codex->magnitudeReference = 80;
  return codex;
}

// Largest pixel weight of a block whose pixels all have strength s.
std::int32_t PixelWeight(std::int32_t s, std::int32_t reference) {
  HistogramTables tables;
  tables.BuildLogCurve();
  // The logarithm has to be read now, because BuildCurve reuses the same table. The index is
  // capped since a reference of 256 lies one past the last entry.
  const std::int32_t log = tables.table[static_cast<std::size_t>(std::min(reference, 255))];
  tables.BuildCurve(kPixelWeightCurve);
  tables.SmoothTable(kPixelWeightSmoothing);
  // The strength is scaled by the reference: 60 against 80 reads entry 60 * 256 / 80 = 192. The
  // reference must be at least 1, as it is the divisor.
  return (log * tables.table[static_cast<std::size_t>(std::min(255, s * 256 / reference))]) >> 8;
}

TEST(Finger7OrientationPyramid, BlockVectorsFollowAgreementTypeAndCandidates) {
  const std::int32_t h4 = PixelWeight(60, 80);
  ASSERT_GT(h4, 20);
  struct Case {
    const char* name;
    BlockSetup setup;
    std::int32_t vx, vy, disagreement;
  };
  const std::int32_t full = h4 + 7;  // every pixel agrees: B = 0, M = H4 + 7
  // Orientation 90 doubles to 180 degrees, hence the negative x. Disagreement is the mean distance
  // of the candidates from the block orientation: two of four lying 90 degrees off give (90 + 90)
  // / 4 = 45. The halo case has type 130, which must not turn the vector as the core's type 2
  // does.
  const Case cases[] = {
      {"agreeing at 0", {45, 60, 0, 0, 0, {0, 0, 0, 0}}, full / 2 + 127, 127, 0},
      {"agreeing at 90, two candidates across", {90, 60, 90, 0, 0, {90, 90, 0, 0}}, -full / 2 + 127, 127, 45},
      {"no pixel weight", {45, 0, 0, 0, 0, {90, 90, 90, 90}}, 7 / 2 + 127, 127, 90},
      {"core turned by its direction", {0, 60, 0, 2, 0, {0, 0, 0, 0}}, -full / 2 + 127, 127, 0},
      {"whorl across its reference", {45, 60, 0, 1, 0, {0, 0, 0, 0}},
       -(Round8192(std::int64_t{finger7::CosSquaredSigned(85)} * h4) + 7) / 2 + 127, 127, 0},
      {"delta across its orientation", {0, 60, 0, 8, 0, {0, 0, 0, 0}},
       (Round8192(std::int64_t{finger7::CosSquaredSigned(75)} * h4) + 7) / 2 + 127, 127, 0},
      {"halo counts as no integral", {45, 60, 0, 2 | 128, 0, {0, 0, 0, 0}}, full / 2 + 127, 127, 0},
  };
  for (const Case& c : cases) {
    auto codex = PyramidCodex(32, c.setup, false);
    BuildBlockVectors(*codex);
    // Border blocks are included, since the block vectors are built without smoothing over
    // neighbours.
    for (int i = 0; i < codex->LevelPixels(3); ++i) {
      ASSERT_EQ(codex->FindWorkBuffer(3, kPlaneVectorX)[i], c.vx) << c.name << " block " << i;
      ASSERT_EQ(codex->FindWorkBuffer(3, kPlaneVectorY)[i], c.vy) << c.name << " block " << i;
      ASSERT_EQ(codex->FindWorkBuffer(3, kPlaneDisagreement)[i], c.disagreement) << c.name << " block " << i;
      ASSERT_EQ(codex->FindWorkBuffer(3, kPlanePyramidOrientation)[i], c.setup.orientation) << c.name;
    }
  }
}

TEST(Finger7OrientationPyramid, NormaliserOutsideTheLogTableIsBounded) {
  // A reference of 256 (3 % of the magnitudes at 255) reads the log table's
  // last entry; a reference of 0 counts as 1.
  for (const std::int32_t reference : {256, 0}) {
    auto codex = PyramidCodex(32, {45, 200, 0, 0, 0, {0, 0, 0, 0}}, false);
    codex->magnitudeReference = reference;
    BuildBlockVectors(*codex);
    const std::int32_t full = PixelWeight(200, std::max(reference, 1)) + 7;
    // The expectation is capped at 255 because the plane stores bytes. Block 5 stands for the
    // others, as all are filled alike.
    EXPECT_EQ(codex->FindWorkBuffer(3, kPlaneVectorX)[5], std::min(255, full / 2 + 127)) << reference;
  }
}

TEST(Finger7OrientationPyramid, UniformFieldReachesLevelOneUnchanged) {
  for (const std::uint8_t orientation : {0, 30, 90, 150}) {
    // The gradient runs across the ridges: orientation 150 gives 240 degrees, stored as 120.
    const std::uint8_t gradient = static_cast<std::uint8_t>(NormaliseAngle360(orientation + 90) / 2);
    auto codex = PyramidCodex(40, {gradient, 70, orientation, 0, 0, {orientation, orientation, orientation, orientation}}, true);
    BuildOrientationVectorPyramid(*codex);
    EXPECT_EQ(codex->Stage(), kStageOrientationPyramid);
    for (int level = 1; level <= 3; ++level) {
      const std::uint8_t* plane = codex->FindWorkBuffer(level, kPlanePyramidOrientation);
      ASSERT_NE(plane, nullptr);
      for (int i = 0; i < codex->LevelPixels(level); ++i)
        ASSERT_LE(AxialAngleDistance(plane[i], orientation), 1) << "level " << level << " pixel " << i;
      // The vectors are working data of the stage and must be gone from all three levels at the
      // end, as must both pairs of pixel planes checked below.
      EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneVectorX), nullptr);
      EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneVectorY), nullptr);
    }
    for (const std::int32_t key : {kPlanePixelDirection, kPlanePixelStrength, kPlaneKeptPixelDirection, kPlaneKeptPixelStrength})
      EXPECT_EQ(codex->FindWorkBuffer(0, key), nullptr) << key;
  }
}

TEST(Finger7OrientationPyramid, MissingPlanesAreCodeMinusFive) {
  auto empty = stagetest::EmptyCodex(32, 32);
  stagetest::ExpectStageCode([&] { BuildOrientationVectorPyramid(*empty); }, kMissingPlane);
  EXPECT_NE(empty->Stage(), kStageOrientationPyramid);  // plane 35 is checked before the stage begins
  // Here the block planes exist but only the plain pixel pair does, so the stage gets past its
  // first check and fails on the kept planes.
  auto noPixels = PyramidCodex(32, {0, 0, 0, 0, 0, {0, 0, 0, 0}}, false);
  stagetest::ExpectStageCode([&] { BuildOrientationVectorPyramid(*noPixels); }, kMissingPlane);
}

}  // namespace
