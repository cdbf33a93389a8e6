/*
 * Checks the stage that completes the feature sections: run-length coding of the foreground map,
 * the measures around integrals, and the whole stage on planes filled by hand. Small helpers build
 * a Codex whose planes hold just what the code under test reads, so expected bytes can be worked
 * out on paper. Level 1 carries the pixel flags, level 3 the cells, and one level-3 cell covers 4
 * x 4 level-1 pixels. The last two tests run the same input with the feature sections on and off.
 */
#include <gtest/gtest.h>

#include "RidgeTestSupport.h"
#include "wizard77/FeatureCompletion.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/IntegralSelection.h"
#include "wizard77/MinutiaDetection.h"
#include "wizard77/MinutiaNeighbours.h"
#include "wizard77/PatternClass.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgeCounts.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/SkeletonThinning.h"

namespace {

using namespace wizard77;
using stagetest::FillPlane;
using Bytes = std::vector<std::uint8_t>;

TEST(Finger7FeatureCompletion, RunBytes) {
  struct Case {
    int n;
    Bytes bytes;
  };
  // Runs alternate between two classes, so a run above 255 is split by an empty run of the other
  // class. 300 becomes 255, 0, 45, and 511 becomes 255, 0, 255, 0, 1. An exact 255 needs no
  // continuation.
  for (const Case& c : {Case{0, {0}}, Case{1, {1}}, Case{255, {255}}, Case{256, {0xFF, 0, 1}}, Case{300, {0xFF, 0, 45}},
                        Case{510, {0xFF, 0, 255}}, Case{511, {0xFF, 0, 0xFF, 0, 1}}}) {
    Bytes out;
    AppendRun(out, c.n);
    EXPECT_EQ(out, c.bytes) << c.n;
  }
}

// Level-1 flags from cell(x3, y3): the class of each level-3 cell.
std::unique_ptr<Codex> MapCodex(int width, int height, const std::function<bool(int, int)>& foreground) {
  auto codex = stagetest::EmptyCodex(width, height);
  // Key and level must match what ForegroundMap looks up, as the plane is handed over through the
  // codex and not as an argument.
  std::uint8_t* flags = codex->AcquireWorkBuffer(1, kPlaneBlockFlags);
  // The row length is needed to turn the flat index into x and y; dividing both by 4 then gives
  // the level-3 cell.
  const int w1 = codex->LevelWidth(1);
  for (int i = 0; i < codex->LevelPixels(1); ++i)
    flags[i] = foreground((i % w1) / 4, (i / w1) / 4) ? kFlagUndecided : kFlagBright;
  return codex;
}

TEST(Finger7FeatureCompletion, ForegroundMapRuns) {
  struct Case {
    const char* name;
    int width, height;
    std::function<bool(int, int)> foreground;
    Bytes runs;
  };
  // The runs start with background, so an all-foreground map opens with an empty run. An 80 x 80
  // image has 10 x 10 cells, and a foreground last column gives 9, 1 ten times over. 160 x 120 has
  // 20 x 15 = 300 cells, enough to need a split run.
  const Case cases[] = {
      {"all background, 10 x 10 cells", 80, 80, [](int, int) { return false; }, {100}},
      {"all foreground: empty first run", 80, 80, [](int, int) { return true; }, {0, 100}},
      {"one foreground column", 80, 80, [](int x, int) { return x == 9; }, {9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1}},
      {"300 background cells", 160, 120, [](int, int) { return false; }, {0xFF, 0, 45}},
  };
  for (const Case& c : cases) {
    auto codex = MapCodex(c.width, c.height, c.foreground);
    const Bytes map = ForegroundMap(*codex);
    const int w3 = codex->LevelWidth(3), h3 = codex->LevelHeight(3);
    // The map opens with its width and height in cells, two bytes each, low byte first. The grids
    // here stay below 256, so the high bytes are 0.
    Bytes expected{static_cast<std::uint8_t>(w3), 0, static_cast<std::uint8_t>(h3), 0};
    expected.insert(expected.end(), c.runs.begin(), c.runs.end());
    EXPECT_EQ(map, expected) << c.name;
  }
  // A cell is foreground only when its clean pixels outnumber the others:
  // 8 of 16 is not enough.
  auto half = MapCodex(32, 32, [](int, int) { return false; });
  // This is the plane made by MapCodex, not a copy, so the writes below are seen by the next
  // ForegroundMap call.
  std::uint8_t* flags = half->FindWorkBuffer(1, kPlaneBlockFlags);
  const int w1 = half->LevelWidth(1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) flags[y * w1 + x] = kFlagUndecided;
  EXPECT_EQ(ForegroundMap(*half), (Bytes{4, 0, 4, 0, 16}));
  // A ninth pixel tips the first cell, 9 against 7. The map changes from one run of 16 to an empty
  // background run, one foreground cell and 15 background cells.
  flags[0 * w1 + 2] = kFlagUndecided;
  EXPECT_EQ(ForegroundMap(*half), (Bytes{4, 0, 4, 0, 0, 1, 15}));
}

TEST(Finger7FeatureCompletion, IntegralMeasuresAreRingMeans) {
  // Level 3 is 20 x 20 cells here, so a position is divided by 8: the core at 80, 80 is cell 10,
  // 10, just right of the dividing line, and the delta at 120, 120 is cell 15, 15.
  auto codex = stagetest::EmptyCodex(160, 160);
  FillPlane(*codex, 3, kPlaneBlockFlags, kFlagUndecided);
  FillPlane(*codex, 3, kPlanePeriodCode, 40);
  FillPlane(*codex, 3, kPlaneRidgeQuality, 30);
  std::uint8_t* flags = codex->FindWorkBuffer(3, kPlaneBlockFlags);
  std::uint8_t* code = codex->FindWorkBuffer(3, kPlanePeriodCode);
  // Left half background with code 10: clean positions count twice.
  for (int i = 0; i < codex->LevelPixels(3); ++i)
    if (i % 20 < 10) flags[i] = kFlagBright, code[i] = 10;
  codex->integrals = {stagetest::Record(2, 80, 80, 0, 7, 9), stagetest::Record(8, 120, 120, 0, 7, 9),
                      stagetest::Record(1, 900, 80, 0, 7, 9)};
  RefreshIntegralMeasures(*codex);
  const auto& core = codex->integrals[0];
  const auto& delta = codex->integrals[1];
  // The core's ring covers both halves, so its mean must fall strictly between the two codes, 10
  // and 40.
  EXPECT_GT(core.b[kMeasureByte], 10);
  EXPECT_LT(core.b[kMeasureByte], 40);
  // The quality plane is 30 everywhere, so the mean is 30 however the positions are weighted.
  EXPECT_EQ(core.b[kQualityByte], 30);
  EXPECT_EQ(delta.b[kMeasureByte], 40);  // its ring lies right of the background
  EXPECT_EQ(codex->integrals[2].b[kMeasureByte], 0);  // outside the grid
  EXPECT_EQ(codex->integrals[2].b[kQualityByte], 0);
}

// Stage-20 results by hand: one lone ending, level-3 planes for the map
// and the measures, the temporary planes of stage 3.
std::unique_ptr<Codex> CompletionCodex(std::uint8_t featureSections) {
  auto codex = stagetest::EmptyCodex(96, 96);
  codex->featureSections = featureSections;
  FillPlane(*codex, 0, kPlaneRidgePixelsCopy, kValley);
  for (const int key : {kPlaneRidgePeriod, kPlaneSmoothOrientation, kPlaneMinutiaList}) FillPlane(*codex, 1, key, 10);
  FillPlane(*codex, 1, kPlaneBlockFlags, kFlagUndecided);
  for (const int key : {kPlaneBlockFlags, kPlanePeriodCode, kPlaneRidgeQuality}) FillPlane(*codex, 3, key, 32);
  // Keys 256 to 259 and 261 to 264 stand for the temporary planes; both tests below look for their
  // release.
  for (int k = 0; k < 4; ++k) {
    FillPlane(*codex, 3, 256 + k, 0);
    FillPlane(*codex, 3, 261 + k, 0);
  }
  finger7::FeatureRecord m;
  m.x = m.y = 40;
  m.b[kMinutiaLabelByte] = 1;
  codex->minutiae = {m};
  // The pixel under the minutia holds the same value, 1, as the minutia's label byte, which ties
  // the record to its ridge in the otherwise empty plane.
  codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy)[40 * 96 + 40] = 1;
  codex->integrals = {stagetest::Record(2, 30, 30, 0, 60), stagetest::Record(8, 70, 70, 0, 60)};
  return codex;
}

TEST(Finger7FeatureCompletion, AllSectionsAndTheReference) {
  auto codex = CompletionCodex(1);
  CompleteFeatureSections(*codex);
  EXPECT_EQ(codex->Stage(), kStageFeatureCompletion);
  EXPECT_FALSE(codex->sections[kNeighbourSection].empty());
  // Two integrals make one pair. Three would make three, so the reference record appended by the
  // stage is not among those counted.
  EXPECT_EQ(codex->sectionLengths[kRidgeCountSection], 1);  // one pair of integrals
  // 96 x 96 pixels are 12 x 12 cells, all foreground, so the map is an empty background run and
  // then 144.
  EXPECT_EQ(codex->sections[kForegroundSection], (Bytes{12, 0, 12, 0, 0, 144}));
  EXPECT_EQ(codex->sectionLengths[kForegroundSection], 6);
  ASSERT_EQ(codex->integrals.size(), 3u);
  // The reference goes to the end, leaving the indices of the existing integrals unchanged.
  EXPECT_EQ(codex->integrals[2].b[kKindByte], kReferenceKind);
  EXPECT_EQ(codex->integrals[0].b[kMeasureByte], 32);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(codex->FindWorkBuffer(3, 256 + k), nullptr);
    EXPECT_EQ(codex->FindWorkBuffer(3, 261 + k), nullptr);
  }
}

TEST(Finger7FeatureCompletion, WithoutFeatureSectionsOnlyTheTemporaryPlanesGo) {
  auto codex = CompletionCodex(0);
  CompleteFeatureSections(*codex);
  EXPECT_TRUE(codex->sections[kRidgeCountSection].empty());
  EXPECT_TRUE(codex->sections[kForegroundSection].empty());
  EXPECT_EQ(codex->integrals.size(), 2u);
  // The measure is still 0 although the level-3 planes hold 32, so the refresh is skipped too.
  // Releasing the temporary planes does not depend on the setting.
  EXPECT_EQ(codex->integrals[0].b[kMeasureByte], 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(codex->FindWorkBuffer(3, 256 + k), nullptr);
    EXPECT_EQ(codex->FindWorkBuffer(3, 261 + k), nullptr);
  }
}

}  // namespace
