// Image pyramid: level counts and sizes, where a level's pixels come from,
// narrow levels, sources with no level; Gaussian smoothing against a numpy
// two-pass correlation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/ImagePyramid.h"

namespace {

using namespace Nuvx;
using Pyramid = TImagePyramid<uchar, uchar>;

// Fills an image that already has its size, since count() sets the loop. The seed fixes the bytes:
// std::mt19937 gives the same sequence for the same seed on any platform.
void fillRandom(ImageT<uchar>& imageA, unsigned seedA) {
  std::mt19937 rng(seedA);
  for (int i = 0; i < imageA.count(); ++i) imageA.data()[i] = uchar(rng() % 256);
}

TEST(ImagePyramid, LevelCountsAndSizes) {
  ImageT<uchar> source(640, 480);
  fillRandom(source, 1);
  Pyramid pyramid;
  EXPECT_EQ(pyramid.build(0), 0) << "no source";
  pyramid.setSource(&source);
  ASSERT_EQ(pyramid.build(0), 1);
  // build(0) makes as many levels as the shorter side allows: 480 >> 8 is 1, so 8 levels fit and
  // the last is 2 x 1.
  ASSERT_EQ(pyramid.levelCount(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pyramid.level(i)->width(), 640 >> (i + 1)) << i;
    EXPECT_EQ(pyramid.level(i)->height(), 480 >> (i + 1)) << i;
  }
  EXPECT_EQ(pyramid.level(7)->width(), 2);
  EXPECT_EQ(pyramid.level(7)->height(), 1);
  // A request above the limit is cut down to it (20 becomes 8), a smaller one is kept, and both
  // report 1.
  EXPECT_EQ(pyramid.build(20), 1);
  EXPECT_EQ(pyramid.levelCount(), 8);
  EXPECT_EQ(pyramid.build(3), 1);
  EXPECT_EQ(pyramid.levelCount(), 3);

  // The shorter side's levels, logarithm in single precision.
  for (const auto& [side, levels] : std::vector<std::pair<int, int>>{{256, 8}, {512, 8}, {500, 8}, {2, 1}, {3, 1}}) {
    // The height is side + 5, so the width decides. 512 is 2 to the 9th, yet 8 levels are
    // expected, as for 500; an exact count of halvings would give 9 and fail here.
    ImageT<uchar> square(side, side + 5);
    pyramid.setSource(&square);
    EXPECT_EQ(pyramid.allocateLevels(0), 1) << side;
    EXPECT_EQ(pyramid.maxLevels(), levels) << side;
  }
  // A region under 2 pixels on a side: no level, result 0.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 500}, {500, 1}, {0, 0}}) {
    ImageT<uchar> thin;
    // The 0 x 0 entry is never created, so the loop also covers an empty source.
    if (w > 0) thin.create(w, h);
    pyramid.setSource(&thin);
    EXPECT_EQ(pyramid.build(0), 0) << w << "x" << h;
    EXPECT_EQ(pyramid.levelCount(), 0);
    EXPECT_EQ(pyramid.level(0), nullptr);
  }
  // The ROI sets the level sizes.
  source.setRoi(10, 20, 109, 69);
  // The pyramid still points at the last thin image, whose lifetime ended with the loop body, so
  // the source must be set again before building. The ROI is 100 x 50: level 0 is 50 x 25, level 1
  // is 25 x 12.
  pyramid.setSource(&source);
  ASSERT_EQ(pyramid.build(2), 1);
  EXPECT_EQ(pyramid.level(0)->width(), 50);
  EXPECT_EQ(pyramid.level(1)->height(), 12);
}

TEST(ImagePyramid, LevelPixelsComeFromTheSmoothedOddPixels) {
  ImageT<uchar> source(1000, 1000), smoothed;
  fillRandom(source, 2);
  Pyramid pyramid;
  pyramid.setSource(&source);
  ASSERT_EQ(pyramid.build(1), 1);
  ASSERT_EQ(pyramid.levelCount(), 1);
  const ImageT<uchar>& level = *pyramid.level(0);
  ASSERT_EQ(level.width(), 500);
  // Repeats the smoothing that build applies before its first halving; 5 taps and 1.1 must stay
  // equal to what the pyramid uses.
  gaussianSmooth(source, smoothed, 5, 1.1f);
  // Level pixel (x, y) is smoothed pixel (2x + 1, 2y + 1), so (17, 3) reads (35, 7). The two
  // corner checks land in the 2-pixel border where the taps do not fit.
  EXPECT_EQ(*level.pixelAddress(0, 0), *smoothed.pixelAddress(1, 1));
  EXPECT_EQ(*level.pixelAddress(17, 3), *smoothed.pixelAddress(35, 7));
  EXPECT_EQ(*level.pixelAddress(499, 499), *smoothed.pixelAddress(999, 999));

  // An odd region width of 7: source columns 1, 3, 5 of the region.
  ImageT<uchar> odd(12, 6), half;
  fillRandom(odd, 3);
  odd.setRoi(2, 1, 8, 4);
  decimate2(odd, half);
  ASSERT_EQ(half.width(), 3);
  ASSERT_EQ(half.height(), 2);
  // The region starts at (2, 1), and its pixel (1, 1) is image pixel (3, 2). Likewise half (2, 1)
  // is region (5, 3), image (7, 4); the seventh region column is dropped.
  EXPECT_EQ(*half.pixelAddress(0, 0), *odd.pixelAddress(3, 2));
  EXPECT_EQ(*half.pixelAddress(2, 1), *odd.pixelAddress(7, 4));

  // Narrow levels use a kernel as wide as the level; a width of 1 leaves zeros.
  ImageT<uchar> narrow(12, 640);
  fillRandom(narrow, 4);
  pyramid.setSource(&narrow);
  ASSERT_EQ(pyramid.build(0), 1);
  ASSERT_EQ(pyramid.levelCount(), 3);
  EXPECT_EQ(pyramid.level(2)->width(), 1);
  ImageT<uchar> expected, level2;
  // The widths run 12, 6, 3, 1, so 5 taps no longer fit on level 1. With 3 taps only column 1 gets
  // a value, and that odd column is the one level 2 keeps.
  gaussianSmooth(*pyramid.level(1), expected, 3, 0.75f);
  decimate2(expected, level2);
  EXPECT_TRUE(std::equal(level2.data(), level2.end(), pyramid.level(2)->data()));
}

TEST(ImagePyramid, SmoothingAgreesWithNumpy) {
  SKIP_WITHOUT_NUMPY();
  // The script repeats this size in reshape(29, 37) and in its ranges 2..35 and 2..27, so change
  // them together.
  ImageT<uchar> source(37, 29), smoothed;
  fillRandom(source, 5);
  gaussianSmooth(source, smoothed, 5, 1.1f);
  std::ostringstream input;
  // Without the cast a uchar would be streamed as a character instead of a number.
  for (int i = 0; i < source.count(); ++i) input << int(source.data()[i]) << ' ';
  // Each pass correlates where the 5 taps fit and truncates into bytes, 0 elsewhere.
  const std::vector<double> expected = toolkit_testing::runPython(R"(
import sys, numpy as np
a = np.array(sys.stdin.read().split(), dtype=np.float64).reshape(29, 37)
k = np.exp(-((np.arange(5, dtype=np.float32) - np.float32(2)) ** 2) / np.float32(2 * 1.1 * 1.1)).astype(np.float32)
k = (k / k.sum(dtype=np.float32)).astype(np.float64)
rows = np.zeros_like(a)
for x in range(2, 35):
    rows[:, x] = np.trunc(a[:, x - 2:x + 3] @ k)
out = np.zeros_like(a)
for y in range(2, 27):
    out[y, :] = np.trunc(k @ rows[y - 2:y + 3, :])
print(" ".join(str(int(v)) for v in out.ravel()))
)",
                                                                  input.str());
  ASSERT_EQ(expected.size(), std::size_t(source.count()));
  int exact = 0;
  for (int i = 0; i < source.count(); ++i) {
    // Truncation turns a tiny rounding difference into a whole grey level: 99.9999 becomes 99
    // where 100.0 stays 100. Hence the tolerance of 1.
    ASSERT_LE(std::abs(int(smoothed.data()[i]) - int(expected[std::size_t(i)])), 1) << i;
    exact += smoothed.data()[i] == int(expected[std::size_t(i)]);
  }
  std::printf("smoothing: %d of %d pixels equal to numpy, the rest within 1\n", exact, source.count());
  // Integer arithmetic: 1073 * 98 / 100 is 1051, so at most 22 pixels may differ.
  EXPECT_GE(exact, source.count() * 98 / 100);

  // Kernels: normalised, one row or one column only.
  ImageT<float> row(5, 1), square(3, 3);
  fillGaussian1D(row, 1.1f);
  float sum = 0.0f;
  for (int i = 0; i < 5; ++i) sum += row.data()[i];
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  EXPECT_EQ(row.data()[0], row.data()[4]);
  // A kernel with both sides above 1 is refused by throwing a plain int, which a handler for
  // std::exception would not catch.
  EXPECT_THROW(fillGaussian1D(square, 1.0f), int);
}

}  // namespace
