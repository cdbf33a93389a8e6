#include <gtest/gtest.h>

#include <vector>

#include "face/outlines/HeadFinder.h"

namespace Calder {
namespace {

void SetCandidates(HeadFinder& finder, const std::vector<std::pair<FinderRect, int32_t>>& list) {
  finder.candidateCount = static_cast<int32_t>(list.size());
  finder.rectangles.clear();
  finder.scores.clear();
  finder.smallestWidths.clear();
  finder.largestWidths.clear();
  for (const auto& [r, score] : list) {
    finder.rectangles.push_back(r);
    finder.scores.push_back(score);
    finder.smallestWidths.push_back(r.right - r.left);
    finder.largestWidths.push_back(r.right - r.left);
  }
}

bool Same(const FinderRect& a, const FinderRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(HeadFinderTest, StepAndSizeCountFollowTheSizeRange) {
  HeadFinder finder;
  EXPECT_EQ(finder.step, 4);
  const std::vector<uint8_t> img(200 * 160, 100);
  struct Case {
    int32_t smallest, largest, step, sizes;
  } cases[] = {{60, 100, 4, 5}, {10, 10, 1, 2}, {20, 120, 3, 13}, {100, 60, 4, 1}};
  for (const Case& c : cases) {
    finder.Find(c.smallest, img.data(), 200, 160, c.largest);
    EXPECT_EQ(finder.step, c.step) << c.smallest;
    EXPECT_EQ(finder.sizeCount, c.sizes) << c.smallest;
    EXPECT_EQ(finder.shapeFinder.reductionFactor, c.step);
    EXPECT_EQ(finder.shapeFinder.levelCount, c.sizes);
  }
  EXPECT_EQ(finder.shapeFinder.minScore, 300);
  EXPECT_EQ(finder.shapeFinder.mergeDistance, 768);
  EXPECT_EQ(finder.shapeFinder.mergeScale, 512);
  finder.groupSetIndex = 9;
  finder.orientationWeighting = 0;
  EXPECT_EQ(finder.Find(60, img.data(), 200, 160, 100), 0);  // a flat image has no heads
  EXPECT_EQ(finder.groupSetIndex, 0);
  EXPECT_EQ(finder.shapeFinder.mergeDistance, 0);
  EXPECT_EQ(finder.imageWidth, 200);
  EXPECT_EQ(finder.imageCopy.size(), img.size());
  finder.candidateLimit = 0;
  EXPECT_EQ(finder.Find(60, img.data(), 200, 160, 100), 0);
}

TEST(HeadFinderTest, MergesWeightedAndSortsByScore) {
  HeadFinder finder;
  // Truncating weighted means; the later candidate merges into the earlier.
  SetCandidates(finder, {{{10, 10, 50, 50}, 300}, {{11, 11, 51, 51}, 100}});
  ASSERT_EQ(finder.MergeCandidates(), 1);
  EXPECT_TRUE(Same(finder.rectangles[0], {10, 10, 50, 50}));
  EXPECT_EQ(finder.scores[0], 400);

  // Concentric boxes of different sizes are different heads; a distant box
  // stays; sorting puts the best first with its widths.
  SetCandidates(finder, {{{0, 0, 100, 100}, 100}, {{30, 30, 70, 70}, 500}, {{200, 0, 260, 60}, 300}});
  ASSERT_EQ(finder.MergeCandidates(), 3);
  EXPECT_EQ(finder.scores, (std::vector<int32_t>{500, 300, 100}));
  EXPECT_EQ(finder.smallestWidths[0], 40);
  EXPECT_TRUE(Same(finder.rectangles[2], {0, 0, 100, 100}));

  // A chain: the second box is too far from the first, but once the third
  // merged into the first their mean reaches it in the next pass.
  SetCandidates(finder, {{{0, 0, 100, 100}, 100}, {{50, 0, 150, 100}, 200}, {{25, 0, 125, 100}, 300}});
  EXPECT_GE(RectDistance({0, 0, 100, 100}, {50, 0, 150, 100}), 256);
  ASSERT_EQ(finder.MergeCandidates(), 1);
  EXPECT_EQ(finder.scores[0], 600);
  EXPECT_TRUE(Same(finder.rectangles[0], {28, 0, 128, 100}));
  EXPECT_EQ(finder.smallestWidths[0], 100);
}

TEST(HeadFinderTest, MergeMeansDoNotOverflow) {
  HeadFinder finder;
  // coordinate x score is far beyond 32 bits.
  SetCandidates(finder, {{{40000, 40000, 41000, 41000}, 1000000}, {{40010, 40010, 41010, 41010}, 1000000}});
  ASSERT_EQ(finder.MergeCandidates(), 1);
  EXPECT_TRUE(Same(finder.rectangles[0], {40005, 40005, 41005, 41005}));
  EXPECT_EQ(finder.scores[0], 2000000);
}

}  // namespace
}  // namespace Calder
