/*
 * Checks the edge detector on images whose gradients can be worked out by hand, and on noise where
 * the test recomputes them. Together the cases tie three outputs to each other: the edge list, the
 * angle bins and the orientation image. They also fix the two-pixel border without edges and what
 * a rejected call leaves behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "face/outlines/CannyInt.h"

namespace Calder {
namespace {

constexpr int32_t kQ12 = 4096;

// A grey image in Q12 with a smooth step of `rise` grey levels across column
// (or row) `at`: 0, 1/4, 3/4, 1 of the rise over four pixels.
std::vector<int32_t> StepImage(int32_t w, int32_t h, int32_t at, bool vertical, int32_t rise) {
  std::vector<int32_t> img(static_cast<size_t>(w * h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t d = (vertical ? x : y) - at;
      // With at = 10 and rise = 100 the columns up to 8 are 50, then 75, 125 and 150, so the
      // differences between left and right neighbours are 25, 75, 75, 25 in columns 8 to 11.
      const int32_t quarter = d < -1 ? 0 : d == -1 ? 1 : d == 0 ? 3 : 4;
      img[static_cast<size_t>(y * w + x)] = (50 + rise * quarter / 4) * kQ12;
    }
  return img;
}

// Angles are undirected: negating both components gives the same result, and components of
// opposite sign fall above 90. The range includes 180, so shifting right by 2 yields bins 0 to 45,
// one more than the 45 a half circle needs at 4 degrees each.
TEST(CannyIntTest, EdgeAngleByGradient) {
  struct Case {
    int64_t gx, gy;
    int32_t angle;
  } cases[] = {
      {0, 0, 0},     {4096, 0, 0},      {-4096, 0, 0},      {0, 4096, 90},     {0, -4096, 90},
      {1000, 1000, 45}, {-1000, -1000, 45}, {-1000, 1000, 135}, {1000, -1000, 135},
      {1000000, -1, 180},  // opposite signs, tiny |gy|: 180, the only bin 45
      {4294967294LL, 4294967294LL, 45},  // full-range differences do not overflow
  };
  for (const Case& c : cases) EXPECT_EQ(EdgeAngle(c.gx, c.gy), c.angle) << c.gx << "," << c.gy;
  EXPECT_EQ(EdgeAngle(1000000, -1) >> 2, 45);
}

// 5 x 5 leaves a single pixel inside the border. The same detector runs through growing sizes, so
// its buffers have to follow.
TEST(CannyIntTest, ConstantImagesGiveNoEdges) {
  CCannyInt canny;
  for (auto [w, h] : {std::pair{5, 5}, std::pair{17, 9}, std::pair{64, 48}}) {
    const std::vector<int32_t> img(static_cast<size_t>(w * h), 128 * kQ12);
    canny.DetectEdges(img.data(), w, h);
    EXPECT_EQ(canny.edgeCount, 0);
    EXPECT_EQ(canny.orientationWidth, w);
    EXPECT_EQ(canny.orientationHeight, h);
    EXPECT_TRUE(std::all_of(canny.orientationImage.begin(), canny.orientationImage.begin() + w * h,
                            [](uint8_t v) { return v == kNoEdgeOrientation; }));
  }
}

TEST(CannyIntTest, StepEdgesHaveTheirOrientationAndStayOffTheBorder) {
  struct Case {
    bool vertical;
    int32_t angle;
  } cases[] = {{true, 0}, {false, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertical);
    CCannyInt canny;
    const int32_t w = 24, h = 20;
    const auto img = StepImage(w, h, 10, c.vertical, 100);
    canny.DetectEdges(img.data(), w, h);
    ASSERT_GT(canny.edgeCount, 0);
    std::vector<int32_t> perLine(static_cast<size_t>(std::max(w, h)), 0);
    for (int32_t i = 0; i < canny.edgeCount; ++i) {
      const CannyEdge& e = canny.edges[static_cast<size_t>(i)];
      const int32_t across = c.vertical ? e.x : e.y, along = c.vertical ? e.y : e.x;
      // The flat pixel before the ramp (zero gradient) borders a strong pixel
      // with the other sign: an edge with angle 0.
      const int32_t angle = across == 7 ? 0 : c.angle;
      EXPECT_EQ(e.bin, angle >> 2) << across;
      // Angles are stored times 5/4 to spread 0..180 over 0..225 in a byte; 90 becomes 450 >> 2 =
      // 112.
      EXPECT_EQ(canny.orientationImage[static_cast<size_t>(e.y * w + e.x)], (angle * 5) >> 2);
      EXPECT_GE(across, 7);  // on the ramp
      EXPECT_LE(across, 11);
      EXPECT_GE(along, 2);  // never in the two outermost lines
      EXPECT_LE(along, (c.vertical ? h : w) - 3);
      ++perLine[static_cast<size_t>(along)];
    }
    // Every line inside the border must have at least one edge, so a gap in the detected step
    // fails even if the total count is positive.
    for (int32_t l = 2; l <= (c.vertical ? h : w) - 3; ++l) EXPECT_GE(perLine[static_cast<size_t>(l)], 1) << l;
  }
}

TEST(CannyIntTest, WeakGradientsAreNoEdges) {
  CCannyInt canny;
  // The columns go 50, 52, 56, 58, so neighbours two apart differ by at most 6 levels: too little
  // for the default threshold, enough for the threshold of 2 set below.
  const auto weak = StepImage(24, 20, 10, true, 8);  // 4 grey levels per pixel at most: below 10
  canny.DetectEdges(weak.data(), 24, 20);
  EXPECT_EQ(canny.edgeCount, 0);
  canny.gradientThreshold = 2 * kQ12;
  canny.DetectEdges(weak.data(), 24, 20);
  EXPECT_GT(canny.edgeCount, 0);
}

TEST(CannyIntTest, NoisyImageEdgesStayInsideAndMatchTheOrientationImage) {
  // The seed is fixed, but the distribution may give other values with another standard library.
  // The checks therefore recompute everything from the image and expect no particular edges.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> grey(0, 255 * kQ12);
  const int32_t w = 31, h = 23;
  std::vector<int32_t> img(static_cast<size_t>(w * h));
  for (int32_t& v : img) v = grey(rng);
  CCannyInt canny;
  canny.DetectEdges(img.data(), w, h);
  ASSERT_GT(canny.edgeCount, 0);
  // Starts without edges and is filled only from the edge list, so the final comparison also
  // catches orientation pixels that have no list entry.
  std::vector<uint8_t> expected(static_cast<size_t>(w * h), kNoEdgeOrientation);
  for (int32_t i = 0; i < canny.edgeCount; ++i) {
    const CannyEdge& e = canny.edges[static_cast<size_t>(i)];
    ASSERT_TRUE(e.x >= 2 && e.x <= w - 3 && e.y >= 2 && e.y <= h - 3) << e.x << "," << e.y;
    ASSERT_TRUE(e.bin >= 0 && e.bin <= 45);
    const size_t at = static_cast<size_t>(e.y * w + e.x);
    const int64_t gx = img[at + 1] - img[at - 1], gy = img[at + w] - img[at - w];
    EXPECT_EQ(e.bin, EdgeAngle(gx, gy) >> 2);
    expected[at] = static_cast<uint8_t>((EdgeAngle(gx, gy) * 5) >> 2);
    if (i > 0) {  // rows top to bottom, columns left to right
      const CannyEdge& p = canny.edges[static_cast<size_t>(i - 1)];
      EXPECT_TRUE(p.y < e.y || (p.y == e.y && p.x < e.x));
    }
  }
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), canny.orientationImage.begin()));
}

TEST(CannyIntTest, TooSmallOrMissingImageOnlyClearsTheEdges) {
  CCannyInt canny;
  const auto img = StepImage(24, 20, 10, true, 100);
  canny.DetectEdges(img.data(), 24, 20);
  ASSERT_GT(canny.edgeCount, 0);
  const std::vector<uint8_t> before = canny.orientationImage;
  const std::vector<int32_t> small(16, 0);
  for (auto [data, w, h] : {std::tuple{img.data(), 0, 0}, std::tuple{small.data(), 4, 4},
                            std::tuple{small.data(), 16, 1}, std::tuple{static_cast<const int32_t*>(nullptr), 24, 20}}) {
    // A made-up count shows that the rejected call itself resets it, while the orientation image
    // and its width stay from the last accepted one.
    canny.edgeCount = 3;
    canny.DetectEdges(data, w, h);
    EXPECT_EQ(canny.edgeCount, 0);
    EXPECT_EQ(canny.orientationWidth, 24);
    EXPECT_EQ(canny.orientationImage, before);
  }
}

}  // namespace
}  // namespace Calder
