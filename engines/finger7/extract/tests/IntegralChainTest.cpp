// Stages 2 and 5..8 on synthetic prints whose stage-3 block planes (32, 33,
// 112, 113) are written by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

#include "ChainTestSupport.h"
#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/OrientationField.h"
#include "wizard77/StrengthPeaks.h"

namespace {

using namespace wizard77;

struct Print {
  std::function<double(int, int)> phase;         // ridge phase in periods at pixel (x, y)
  std::function<int(int, int)> blockOrientation;  // orientation of the block centred at (x, y)
};

std::unique_ptr<Codex> RunChain(int side, const Print& print) {
  auto codex = stagetest::RidgeCodex(side, side, print.phase);
  stagetest::WriteStageThreePlanes(*codex, {print.blockOrientation});
  codex->kindLetter = 'F';
  DetectIntegrals(*codex);
  return codex;
}

double Distance(const finger7::FeatureRecord& r, double x, double y) { return std::hypot(r.x - x, r.y - y); }

// Written as the exact tangent field, the block orientations also give two
// core candidates next to the whorl; both are numbered before it, and the
// merge never takes the last candidate of the list as its own start, so they
// stay beside the whorl.
TEST(Finger7IntegralChain, ConcentricRingsGiveOneWhorlAtTheirCentre) {
  const double cx = 100, cy = 96;
  const Print rings{[=](int x, int y) { return std::hypot(x - cx, y - cy) / 9.0; },
                    [=](int x, int y) { return finger7::AngleOfVector(x - int(cx), y - int(cy)) + 90; }};
  auto codex = RunChain(200, rings);
  EXPECT_EQ(codex->Stage(), kStageIntegralDetection);
  int whorls = 0, cores = 0;
  for (const auto& r : codex->integrals) {
    if (r.b[kKindByte] == kIntegralReference) continue;
    std::cout << "integral kind " << int(r.b[kKindByte]) << " at " << r.x << "," << r.y << "\n";
    if (r.b[kKindByte] == kIntegralWhorl) {
      EXPECT_LE(Distance(r, cx, cy), 8.0) << r.x << "," << r.y;
      ++whorls;
    } else {
      EXPECT_EQ(r.b[kKindByte], kIntegralCore) << r.x << "," << r.y;
      EXPECT_LE(Distance(r, cx, cy), 12.0) << r.x << "," << r.y;
      ++cores;
    }
  }
  EXPECT_EQ(whorls, 1);
  EXPECT_LE(cores, 2);
  // The planes of stages 3..8 that later stages do not read are gone.
  for (int level = 1; level <= 3; ++level)
    for (int key : {kPlaneIntegralType, kPlaneFieldStrength, kPlaneFieldOrientation, kPlaneIntegralNumber, 240})
      EXPECT_EQ(codex->FindWorkBuffer(level, key), nullptr) << level << " " << key;
  EXPECT_NE(codex->FindWorkBuffer(3, 32), nullptr);
}

TEST(Finger7IntegralChain, AStraightGratingHasNoIntegral) {
  const Print grating{[](int x, int y) { return (0.5 * x + 0.866 * y) / 10.0; }, [](int, int) { return 120; }};
  auto codex = RunChain(160, grating);
  for (const auto& r : codex->integrals) EXPECT_EQ(r.b[kKindByte], kIntegralReference) << r.x << "," << r.y;
}

}  // namespace
