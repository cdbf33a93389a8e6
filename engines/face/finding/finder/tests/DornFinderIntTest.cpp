/*
 * Checks the numbers a finder derives from its settings and the state it leaves behind: window
 * sizes per pass and per head box, what each mode resets, which records survive a pass and which
 * kernel level each constructor selects. The tests write the finder's public fields directly, call
 * one step of the search and read the fields back. Order matters throughout, because setting a
 * mode resets fields and a pass derives others from them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FinderFixtures.h"
#include "face/finding/KernelLevel.h"

namespace Calder {
namespace {

TEST(DornFinderIntTest, EyeSpacingAndWindowSizesOfAPass) {
  fixtures::TestFinder f;
  f->SetMode(3);  // GeneralFace
  struct Case {
    const char* name;
    int32_t width, height, roiSwitch, roi[4];
    int32_t minEye, maxEye, smallest, largest;
  };
  // The rows share one finder and their order counts: the last row must follow the region row,
  // whose stored region is examined after the loop. Ratios are in 1024ths, so 512 halves 640 x 480
  // to 320 x 240, and the shorter side of 240 halves the spacings from 23 and 201 to 11 and 100.
  const Case cases[] = {
      {"200 x 200", 200, 200, 0, {0, 0, 1024, 1024}, 9, 83, 16, 150},
      {"640 x 480: the shorter side", 640, 480, 0, {0, 0, 1024, 1024}, 23, 201, 41, 365},
      {"region of interest: its shorter side", 640, 480, 1, {0, 0, 512, 512}, 11, 100, 20, 181},
      {"ratios not a rectangle: the whole image", 640, 480, 1, {300, 0, 300, 1024}, 23, 201, 41, 365},
  };
  for (const Case& c : cases) {
    f->allowImageRoi = c.roiSwitch;
    f->roiLeftRatio = c.roi[0], f->roiTopRatio = c.roi[1], f->roiRightRatio = c.roi[2], f->roiBottomRatio = c.roi[3];
    int32_t minEye = 0, maxEye = 0, smallest = 0, largest = 0;
    f->EyeSpacingOfPass(c.width, c.height, minEye, maxEye);
    // Takes the spacings just computed as its input; the windows come out about 1.8 times as
    // large, for example 365 for a spacing of 201.
    CDornFinderInt::GeneralWindowSizes(minEye, maxEye, smallest, largest);
    EXPECT_EQ(minEye, c.minEye) << c.name;
    EXPECT_EQ(maxEye, c.maxEye) << c.name;
    EXPECT_EQ(smallest, c.smallest) << c.name;
    EXPECT_EQ(largest, c.largest) << c.name;
  }
  // The invalid region left the one stored by the pass before it.
  EXPECT_EQ(f->imageRoi.right, 320);
  EXPECT_EQ(f->imageRoi.bottom, 240);
}

TEST(DornFinderIntTest, HeadBoxSizeRangesByMode) {
  fixtures::TestFinder f;
  // The head list is filled by hand in place of a locator run, and only once for all the cases, so
  // neither SetMode nor ResetParameters may clear it.
  f->heads.headCount = 1;
  f->heads.headBoxes = {{10, 10, 110, 110}};
  f->heads.headWeights = {1};
  f->heads.minWidths = {60};
  f->heads.maxWidths = {100};
  struct Case {
    const char* name;
    int32_t mode, smallest, largest;
  };
  // Video adds no scale steps: exactly the box's width range.
  for (const Case& c : {Case{"Video", 0, 60, 100}, Case{"MugShot", 1, 54, 111}, Case{"reset", -1, 52, 114}}) {
    if (c.mode >= 0)
      f->SetMode(c.mode);
    else
      f->ResetParameters();
    int32_t smallest = 0, largest = 0;
    f->HeadBoxSizes(0, smallest, largest);
    EXPECT_EQ(smallest, c.smallest) << c.name;
    EXPECT_EQ(largest, c.largest) << c.name;
  }
  // Extra steps far beyond any use stay bounded.
  f->extraScaleSteps = 1 << 30;
  // Only bounds are checked here: the lower size falls to 0, and the upper one must still exceed
  // the box's own 100 without overflowing to a negative number.
  int32_t smallest = 0, largest = 0;
  f->HeadBoxSizes(0, smallest, largest);
  EXPECT_EQ(smallest, 0);
  EXPECT_GT(largest, 100);
}

TEST(DornFinderIntTest, ModesResetAndReportTheirNumbers) {
  fixtures::TestFinder f;
  for (int32_t mode = -1; mode <= 6; ++mode) {
    // Neither value is a reset value, so a mode that failed to reset them would show. Even the
    // refused numbers -1, 5 and 6 must reset before returning 0.
    f->maxFacesToFind = 7;
    f->progressiveLevels = 8;
    EXPECT_EQ(f->SetMode(mode), mode >= 0 && mode <= 4 ? 1 : 0) << mode;
    EXPECT_EQ(f->maxFacesToFind, 1) << "reset in every case, mode " << mode;
    EXPECT_EQ(f->progressiveLevels, -1) << mode;
  }
  f->SetMode(1);
  EXPECT_EQ(f->maxHeads, 19) << "MugShot's head values";
  // Called right after mode 1 on purpose: 5 instead of 19 proves that the previous mode's head
  // values do not linger.
  f->SetMode(3);
  EXPECT_EQ(f->maxHeads, 5) << "GeneralFace leaves the head locator at its reset values";
  EXPECT_EQ(f->configIndex, 3);
  f->SetMode(2);
  EXPECT_EQ(f->configIndex, 4) << "2 is the Video set";
}

TEST(DornFinderIntTest, NoFacesWantedLeavesTheCountAndResetsTheRecords) {
  fixtures::TestFinder f;
  const auto image = fixtures::NoiseImage(64, 48, 1);
  f->candidateCount = 5;
  f->candidates[0].scoreSum = 99;
  f->maxFacesToFind = 0;
  EXPECT_EQ(f->FindFacePositions(nullptr, image.data(), 64, 48), 0);
  // The stale count of 5 now covers blank records, so callers must rely on the returned 0 and not
  // on candidateCount.
  EXPECT_EQ(f->candidateCount, 5);
  EXPECT_EQ(f->candidates[0].scoreSum, 0);
}

TEST(DornFinderIntTest, ScoredCandidatesKeptOnlyAboveTwiceTheThreshold) {
  fixtures::TestFinder f;
  f->confidenceThreshold = 400;
  const auto image = fixtures::NoiseImage(64, 48, 1);
  f->maxFacesToFind = 1;
  f->FindFacePositions(nullptr, image.data(), 64, 48);  // sets minScoreSum
  ASSERT_EQ(f->minScoreSum, 800);
  // The pass may have stored candidates of its own; clearing the count makes the next two
  // expectations depend on KeepScored alone. The limit is strict: 800 is dropped and 801 kept.
  f->candidateCount = 0;
  PositionDorn c;
  c.scoreSum = 800;
  f->KeepScored(c);
  EXPECT_EQ(f->candidateCount, 0);
  c.scoreSum = 801;
  f->KeepScored(c);
  EXPECT_EQ(f->candidateCount, 1);
}

TEST(DornFinderIntTest, SearchAgainRestoresItsParameters) {
  fixtures::TestFinder f;
  const auto image = fixtures::NoiseImage(96, 80, 2, 40, 200);
  f->maxFacesToFind = 2;
  // These settings belong to the caller. If the second search left its own values in them, every
  // later pass on this finder would run with different margins and steps.
  f->marginX = 3, f->marginY = 4, f->extraScaleSteps = 2, f->stepX = 2, f->stepY = 2;
  f->usePoseFilterCandidates = 0;
  f->heads.headCount = 0;
  f->candidateCount = 0;
  f->SearchAgain(image.data(), 96, 80, 0, 5, 30);
  EXPECT_EQ(f->marginX, 3);
  EXPECT_EQ(f->marginY, 4);
  EXPECT_EQ(f->extraScaleSteps, 2);
  EXPECT_EQ(f->stepX, 2);
  EXPECT_EQ(f->stepY, 2);
  EXPECT_EQ(f->usePoseFilterCandidates, 0);
  EXPECT_EQ(f->generalFaceSearch, 0);
}

TEST(DornFinderIntTest, ConstructionFormsGiveTheirKernelLevels) {
  fixtures::OwnedTables tables = fixtures::ConstantTables(2000);
  // Has to run before the finders are built, since the constructor without a kernel tag takes its
  // level from SimdLevel(). The PlainKernels form stays at 0 whatever the machine offers.
  AdjustSimdLevel();
  CDornFinderInt exported(tables.Set());
  CDornFinderInt plain(tables.Set(), PlainKernels{});
  EXPECT_EQ(exported.VectorLevel(), SimdLevel());
  EXPECT_EQ(exported.Aligner().cpuPath, SimdLevel());
  EXPECT_EQ(plain.VectorLevel(), 0);
  EXPECT_EQ(plain.Aligner().cpuPath, 0);
  EXPECT_EQ(plain.candidateCount, 0);
  EXPECT_EQ(plain.rotationBufferSize, 0);
  EXPECT_EQ(plain.progressiveLevels, -1);
  // Destruction through either base.
  std::unique_ptr<CDetectDornInt> a = std::make_unique<CDornFinderInt>(tables.Set());
  std::unique_ptr<CHead2KInt> b = std::make_unique<CDornFinderInt>(tables.Set());
  // Deleting through a base pointer is defined only when that base has a virtual destructor, so
  // both bases need one.
  a.reset();
  b.reset();
}

}  // namespace
}  // namespace Calder
