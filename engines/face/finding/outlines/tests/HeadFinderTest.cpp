/*
 * Checks how HeadFinder and CHead2KInt turn a range of head sizes into a reduction factor and a
 * level count, and how they correct bad settings. Flat images serve for this, as the derived
 * values can be read back after a search that finds nothing. The last test runs both on a drawn
 * head to check the resulting boxes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DrawnHead.h"
#include "face/outlines/Head2KInt.h"
#include "face/outlines/HeadFinder.h"

namespace Calder {
namespace {

// The expected values fit the formulas noted in the next test with two levels added: for 20 to
// 120, 70 * 16 / 400 + 1 = 3 and ((100 * 2867 / 3) >> 13) + 2 = 13. A reversed range still
// searches one level.
TEST(HeadFinderTest, StepAndSizeCountFollowTheSizeRange) {
  HeadFinder finder;
  EXPECT_EQ(finder.step, 4);
  const std::vector<uint8_t> img(200 * 160, 100);
  struct Case {
    int32_t smallest, largest, step, sizes;
  } cases[] = {{60, 100, 4, 5}, {10, 10, 1, 2}, {20, 120, 3, 13}, {100, 60, 4, 1}};
  for (const Case& c : cases) {
    // The smallest size comes before the image and the largest after it, whereas FindHeads takes
    // both at the end.
    finder.Find(c.smallest, img.data(), 200, 160, c.largest);
    EXPECT_EQ(finder.step, c.step) << c.smallest;
    EXPECT_EQ(finder.sizeCount, c.sizes) << c.smallest;
    EXPECT_EQ(finder.shapeFinder.reductionFactor, c.step);
    EXPECT_EQ(finder.shapeFinder.levelCount, c.sizes);
  }
  EXPECT_EQ(finder.shapeFinder.minScore, 300);
  EXPECT_EQ(finder.shapeFinder.mergeDistance, 768);
  EXPECT_EQ(finder.shapeFinder.mergeScale, 512);
  // An unknown group set falls back to 0 and the field itself is rewritten. Turning the
  // orientation weighting off also changes the merge distance from 768 to 0.
  finder.groupSetIndex = 9;
  finder.orientationWeighting = 0;
  EXPECT_EQ(finder.Find(60, img.data(), 200, 160, 100), 0);  // a flat image has no heads
  EXPECT_EQ(finder.groupSetIndex, 0);
  EXPECT_EQ(finder.shapeFinder.mergeDistance, 0);
  EXPECT_EQ(finder.imageWidth, 200);
  EXPECT_EQ(finder.imageCopy.size(), img.size());
  finder.candidateLimit = 0;
  EXPECT_EQ(finder.Find(60, img.data(), 200, 160, 100), 0);
  EXPECT_EQ(finder.Find(60, nullptr, 200, 160, 100), 0);
}

TEST(Head2KIntTest, ReductionAndLevelsFollowTheSizeRange) {
  CHead2KInt locator;
  EXPECT_EQ(locator.reduction, 4);
  EXPECT_EQ(locator.configIndex, 3);
  const std::vector<uint8_t> img(120 * 100, 90);
  struct Case {
    int32_t minSize, maxSize, extraStep, baseLevels, reduction, levels;
  } cases[] = {
      {60, 100, 0, 0, 4, 3},   // 80 * 16 / 400 + 1; (40 * 2867 / 4) >> 13
      {60, 100, 1, 2, 5, 4},   // one more step; (40 * 2867 / 5) >> 13 = 2, + 2
      {10, 12, 0, 0, 1, 1},    // at least one level
      {200, 400, 0, 0, 13, 5},
  };
  for (const Case& c : cases) {
    // The locator is reused and keeps its settings, so both have to be set for each case.
    locator.extraStep = c.extraStep;
    locator.baseLevels = c.baseLevels;
    locator.FindHeads(img.data(), 120, 100, c.minSize, c.maxSize);
    EXPECT_EQ(locator.reduction, c.reduction) << c.minSize;
    EXPECT_EQ(locator.levelCount, c.levels) << c.minSize;
    EXPECT_EQ(locator.shapeFinder.reductionFactor, c.reduction);
    EXPECT_EQ(locator.shapeFinder.minHalfWidth, c.minSize);
  }
  EXPECT_EQ(locator.shapeFinder.minScore, 256);
  EXPECT_EQ(locator.copyWidth, 120);
  locator.configIndex = 7;
  locator.FindHeads(img.data(), 120, 100, 20, 30);
  EXPECT_EQ(locator.configIndex, 0);
  locator.maxHeads = 0;
  // The stale count shows that a search returning early still empties the list.
  locator.heads.headCount = 4;
  EXPECT_EQ(locator.FindHeads(img.data(), 120, 100, 20, 30), 0);
  EXPECT_EQ(locator.heads.headCount, 0);
}

// Mode 3 is rejected and must come last: its expected values are those left by mode 4. The two
// fields preset in the loop show the difference, since an accepted mode resets them and a rejected
// one leaves them alone.
TEST(Head2KIntTest, ModesSetTheirValues) {
  CHead2KInt locator;
  struct Case {
    int32_t mode, applied, maxHeads, modeFlag, configIndex, baseLevels;
  } cases[] = {{0, 1, 5, 1, 4, 0}, {1, 1, 19, 0, 3, 2}, {2, 1, 5, 1, 4, 0}, {4, 1, 19, 0, 3, 2}, {3, 0, 19, 0, 3, 2}};
  for (const Case& c : cases) {
    locator.extraStep = 1;
    locator.stepFromSize = 0;
    EXPECT_EQ(locator.ApplyMode(c.mode), c.applied) << c.mode;
    EXPECT_EQ(locator.maxHeads, c.maxHeads) << c.mode;
    EXPECT_EQ(locator.modeFlag, c.modeFlag) << c.mode;
    EXPECT_EQ(locator.configIndex, c.configIndex) << c.mode;
    EXPECT_EQ(locator.baseLevels, c.baseLevels) << c.mode;
    EXPECT_EQ(locator.extraStep, c.applied ? 0 : 1) << c.mode;
    EXPECT_EQ(locator.stepFromSize, c.applied ? 1 : 0) << c.mode;
  }
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

// A drawn head in a noisy image: both owners put their best box around it.
TEST(HeadFinderTest, BoxesADrawnHead) {
  const int32_t w = 320, h = 300;
  const double cx = 150, cy = 140, pixelsPerNorm = 50;
  const auto img = HeadImage(w, h, cx, cy, pixelsPerNorm, 9);
  // 50 * 0.6922607 truncates to 34, so the searches cover half-widths 24 to 44.
  const int32_t halfWidth = static_cast<int32_t>(pixelsPerNorm * 0.6922607);  // scale h * 1024 / (f * 0.6922607)
  HeadFinder finder;
  ASSERT_GT(finder.Find(halfWidth - 10, img.data(), w, h, halfWidth + 10), 0);
  const FinderRect& box = finder.heads.headBoxes[0];
  EXPECT_TRUE(box.left <= cx && cx <= box.right && box.top <= cy && cy <= box.bottom)
      << box.left << "," << box.top << "," << box.right << "," << box.bottom;
  // The width may differ from 68 by up to 17 pixels, as the search only tries a few discrete
  // scales on a reduced image.
  EXPECT_NEAR(box.right - box.left, 2 * halfWidth, halfWidth / 2);

  CHead2KInt locator;
  ASSERT_GT(locator.FindHeads(img.data(), w, h, halfWidth - 10, halfWidth + 10), 0);
  const FinderRect& head = locator.heads.headBoxes[0];
  EXPECT_TRUE(head.left <= cx && cx <= head.right && head.top <= cy && cy <= head.bottom)
      << head.left << "," << head.top << "," << head.right << "," << head.bottom;
}

}  // namespace
}  // namespace Calder
