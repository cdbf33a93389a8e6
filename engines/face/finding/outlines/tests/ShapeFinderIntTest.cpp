/*
 * Runs the shape finder on drawn heads, flat fields and random noise, and checks both its results
 * and the state it leaves behind. A fixture loads the standard head outlines into a fresh finder
 * for each test; the tests then set public members, call FindShapes and read candidates,
 * reducedImage or the stored window. Those members carry over from one call to the next within a
 * test, so the order of assignments and runs matters, and results needed later are copied before
 * the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "DrawnHead.h"
#include "face/outlines/ShapeFinderInt.h"

namespace Calder {
namespace {

class ShapeFinderIntTest : public ::testing::Test {
 protected:
  // Runs before each test on a newly built fixture, so settings changed in one test don't reach
  // another.
  void SetUp() override { AddStandardHeadOutlines(finder); }
  CShapeFinderInt finder;
};

TEST_F(ShapeFinderIntTest, StandardSetAndGroupLists) {
  // The size checks are fatal because the lines below index templates[1] and groups[3].
  ASSERT_EQ(finder.templates.size(), 5u);
  ASSERT_EQ(finder.groups.size(), 4u);
  EXPECT_EQ(finder.groups[3].templates, (std::vector<int32_t>{3, 4}));
  for (const ShapeTemplate& t : finder.templates) {
    EXPECT_GT(t.pointCount, 10);
    EXPECT_LE(t.pointCount, 400);
  }
  // The cast truncates toward zero: -6.5 x 1024 / 43 is about -154.8, so the stored value must be
  // -154, not -155.
  EXPECT_EQ(finder.templates[1].refY, static_cast<int32_t>(-6.5 * 1024 / 43));
  // Index 9 and index -1 expect the same four groups as index 0, which pins the fallback for an
  // index outside the table.
  struct Case {
    int32_t index, count, first, last;
  } cases[] = {{0, 4, 0, 3}, {3, 3, 1, 3}, {5, 1, 1, 1}, {6, 1, 3, 3}, {7, 4, 0, 3}, {9, 4, 0, 3}, {-1, 4, 0, 3}};
  for (const Case& c : cases) {
    const GroupList& list = StandardGroupList(c.index);
    EXPECT_EQ(list.count, c.count) << c.index;
    EXPECT_EQ(list.groups[0], c.first) << c.index;
    EXPECT_EQ(list.groups[static_cast<size_t>(list.count - 1)], c.last) << c.index;
  }
}

// Draws a head at a known centre and scale, then expects the best candidate within one 4-pixel
// cell of it. A second run with the window off checks that only the mapping from cells to image
// pixels changes.
TEST_F(ShapeFinderIntTest, FindsADrawnHeadWithinOneReductionCell) {
  const int32_t w = 320, h = 320, f = 4;
  finder.reductionFactor = f;
  finder.minHalfWidth = 30;
  finder.maxHalfWidth = 50;
  // The scale limits turn half-widths of 30 and 50 pixels into (30 << 23) / 22684 = 11094 and (50
  // << 23) / 22684 = 18490. The head is drawn at level 4 of 6 between them, so its size is one the
  // finder really tries.
  const int32_t levelScale = HoughLevelScale(4, 6, (30 << 23) / (f * 5671), (50 << 23) / (f * 5671));
  const double cx = 161, cy = 150;
  const auto img = HeadImage(w, h, cx, cy, levelScale / 1024.0 * f, 3);
  // A window over the whole image maps cells to (cell + 1.5) f.
  finder.windowEnabled = 1;
  finder.windowRight = w - 1;
  finder.windowBottom = h - 1;
  ASSERT_GT(finder.FindShapes(img.data(), w, h, StandardGroupList(5)), 0);
  // Held by value, because the second FindShapes call below refills candidates.
  const ShapeCandidate best = finder.candidates[0];
  EXPECT_NEAR(best.imageX, cx, f);
  EXPECT_NEAR(best.imageY, cy, f);
  // The drawn level or its smaller neighbour, which the small-scale bonus favours.
  EXPECT_TRUE(best.scale == levelScale || best.scale == HoughLevelScale(3, 6, finder.minScale, finder.maxScale))
      << best.scale;
  // halfSize counts 1/1024 pixels and undoes the scale formula above: scale 11094 gives 11094 x
  // 22684 >> 13 = 30719, just under 30 x 1024.
  EXPECT_EQ(best.halfSize, (static_cast<int64_t>(best.scale) * f * 5671) >> 13);
  EXPECT_GT(best.score, finder.minScore);
  // Neighbouring scores may tie but must not rise, so candidates[0] is the best one.
  for (int32_t i = 1; i < finder.candidateCount; ++i)
    EXPECT_GE(finder.candidates[static_cast<size_t>(i - 1)].score, finder.candidates[static_cast<size_t>(i)].score);

  // Without the window the same cell maps to (cell + 3) f.
  finder.windowEnabled = 0;
  ASSERT_GT(finder.FindShapes(img.data(), w, h, StandardGroupList(5)), 0);
  EXPECT_EQ(finder.candidates[0].cellX, best.cellX);
  EXPECT_EQ(finder.candidates[0].imageX, (best.cellX + 3) * f);
  EXPECT_EQ(finder.candidates[0].imageY, (best.cellY + 3) * f);

  // The reduced image is that of the latest run. Its brightest pixel must reach 255, and a null
  // width pointer makes the getter return null.
  int32_t rw = 0, rh = 0;
  const uint8_t* reduced = finder.GetReducedImage(&rw, &rh);
  ASSERT_NE(reduced, nullptr);
  EXPECT_EQ(rw, w / f);
  EXPECT_EQ(rh, h / f);
  EXPECT_EQ(*std::max_element(reduced, reduced + rw * rh), 255);
  EXPECT_EQ(finder.GetReducedImage(nullptr, &rh), nullptr);
}

// The image is flat, so FindShapes returns 0 in each case whether or not the window was refused;
// the reduced size tells the two apart. Window bounds are inclusive: columns 10 to 40 are 31
// pixels, halved to 15, and rows 5 to 30 are 26, halved to 13.
TEST_F(ShapeFinderIntTest, WindowsAreSwappedClampedOrRefused) {
  std::vector<uint8_t> img(64 * 48, 90);
  finder.reductionFactor = 2;
  struct Case {
    int32_t left, top, right, bottom;
    int32_t reducedWidth, reducedHeight;  // -1: refused before reducing
    int32_t storedLeft, storedRight;
  } cases[] = {
      {40, 5, 10, 30, 15, 13, 10, 40},     // right < left: swapped in the members
      {-20, -9, 100, 100, 32, 24, -20, 100},  // clamped to the image
      {10, 10, 10, 30, -1, -1, 10, 10},    // one column
      {10, 47, 30, 60, -1, -1, 10, 30},    // one row after clamping
      {70, 0, 90, 20, -1, -1, 70, 90},     // outside
  };
  for (const Case& c : cases) {
    finder.windowEnabled = 1;
    finder.windowLeft = c.left;
    finder.windowTop = c.top;
    finder.windowRight = c.right;
    finder.windowBottom = c.bottom;
    // Reset for each case, since a refused window leaves these members untouched and would
    // otherwise show the previous case's size.
    finder.reducedWidth = finder.reducedHeight = -1;
    EXPECT_EQ(finder.FindShapes(img.data(), 64, 48, StandardGroupList(0)), 0) << c.left;
    EXPECT_EQ(finder.reducedWidth, c.reducedWidth) << c.left;
    EXPECT_EQ(finder.reducedHeight, c.reducedHeight) << c.left;
    // Swapping is written back to the members but clamping is not: the second case still holds -20
    // and 100 after a run on columns 0 to 63.
    EXPECT_EQ(finder.windowLeft, c.storedLeft);
    EXPECT_EQ(finder.windowRight, c.storedRight);
  }
}

TEST_F(ShapeFinderIntTest, FlatAndTinyImagesGiveNothing) {
  const std::vector<uint8_t> flat(40 * 40, 77);
  EXPECT_EQ(finder.FindShapes(flat.data(), 40, 40, StandardGroupList(0)), 0);
  EXPECT_EQ(finder.edgeDetector.edgeCount, 0);
  // A flat image has no contrast to stretch, so its value 77 becomes 0 in the reduced image.
  EXPECT_TRUE(std::all_of(finder.reducedImage.begin(), finder.reducedImage.begin() + 100, [](int32_t v) { return v == 0; }));
  finder.maxCandidates = 0;
  EXPECT_EQ(finder.FindShapes(flat.data(), 40, 40, StandardGroupList(0)), 0);
  // Restored so that the zero results below come from the null, too small or empty input and not
  // from the candidate limit.
  finder.maxCandidates = 20;
  EXPECT_EQ(finder.FindShapes(nullptr, 40, 40, StandardGroupList(0)), 0);
  EXPECT_EQ(finder.FindShapes(flat.data(), 3, 3, StandardGroupList(0)), 0);  // reduces to nothing
  EXPECT_EQ(finder.FindShapes(flat.data(), 0, 40, StandardGroupList(0)), 0);
}

TEST_F(ShapeFinderIntTest, SmoothingNeedsSevenBySevenReducedPixels) {
  std::mt19937 rng(4);
  std::vector<uint8_t> img(28 * 28);
  for (uint8_t& v : img) v = static_cast<uint8_t>(rng() & 0xFF);
  finder.reductionFactor = 4;
  // Returns a copy, because the next run overwrites reducedImage, and only the (size / 4) squared
  // values in use. Each call sets the smoothing itself, so the order in which the two arguments of
  // a comparison are evaluated doesn't matter.
  auto reduced = [&](int32_t size, int32_t smoothing) {
    finder.smoothingEnabled = smoothing;
    finder.FindShapes(img.data(), size, size, StandardGroupList(0));  // row stride = size
    return std::vector<int32_t>(finder.reducedImage.begin(), finder.reducedImage.begin() + (size / 4) * (size / 4));
  };
  EXPECT_EQ(reduced(24, 4), reduced(24, 0));  // 6 x 6: left unsmoothed
  EXPECT_NE(reduced(28, 4), reduced(28, 0));  // 7 x 7: smoothed
}

TEST_F(ShapeFinderIntTest, HalfWidthsBelowOnePixelAreDropped) {
  // Scales so small that every half-width rounds below one pixel.
  const auto img = HeadImage(120, 120, 60, 55, 30, 5);
  finder.reductionFactor = 1;
  // With the scale formula of the drawn-head test, half-width 1 gives (1 << 23) / 5671 = 1479, and
  // 1479 x 5671 >> 13 = 1023, just below the 1024 that makes one pixel.
  finder.minHalfWidth = 0;
  finder.maxHalfWidth = 1;
  // Lowered so that a weak score is not what removes the candidates.
  finder.minScore = 0;
  const int32_t found = finder.FindShapes(img.data(), 120, 120, StandardGroupList(0));
  for (int32_t i = 0; i < found; ++i) EXPECT_GE(finder.candidates[static_cast<size_t>(i)].halfSize, 1024);
  EXPECT_EQ(found, 0);
}

// Random images, sizes down to 1 x 1 and windows inside, across, outside and
// degenerate: no fault, candidates inside their limits.
TEST_F(ShapeFinderIntTest, BoundedFuzz) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(11);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 60; ++round) {
    const int32_t w = uni(1, 90), h = uni(1, 90);
    std::vector<uint8_t> img(static_cast<size_t>(w * h));
    for (uint8_t& v : img) v = static_cast<uint8_t>(uni(0, 255));
    finder.windowEnabled = uni(0, 1);
    finder.windowLeft = uni(-50, 120);
    finder.windowTop = uni(-50, 120);
    finder.windowRight = uni(-50, 120);
    finder.windowBottom = uni(-50, 120);
    // The ranges include unusable settings on purpose: a zero or negative reduction factor, no
    // levels, and a minimum half-width above the maximum.
    finder.reductionFactor = uni(-1, 5);
    finder.minHalfWidth = uni(0, 30);
    finder.maxHalfWidth = uni(0, 60);
    finder.levelCount = uni(0, 7);
    finder.maxCandidates = uni(0, 5);
    finder.kernelLevel = uni(0, 2) * 2;
    const int32_t n = finder.FindShapes(img.data(), w, h, StandardGroupList(uni(0, 9)));
    ASSERT_GE(n, 0);
    // A limit of 0 still tolerates one candidate, hence the max with 1.
    ASSERT_LE(n, std::max(finder.maxCandidates, 1));
  }
}

}  // namespace
}  // namespace Calder
