#include "rd/BShear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace RD;

TEST(ShearTest, ShearLineCases) {
  const std::vector<float> src = {1, 2, 4, 8, 16};
  struct Case {
    float shift;
    int dstLen;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {0.0f, 7, {1, 2, 4, 8, 0, 0, 0}},
      {2.5f, 8, {0, 0, 0.5f, 1.5f, 3, 6, 4, 0}},
      {2.0f, 4, {0, 0, 1, 2}},
      {-1.5f, 5, {3, 6, 4, 0, 0}},
      {-1.0f, 5, {2, 4, 8, 0, 0}},
      {-9.0f, 3, {0, 0, 0}},
      {40.0f, 3, {0, 0, 0}},
      {0.25f, 3, {0.75f, 1.75f, 3.5f}},
  };
  for (const Case& c : cases) {
    std::vector<float> dst(c.dstLen, -1.0f);
    shearLine(src.data(), 5, c.dstLen, c.shift, 1, dst.data());
    EXPECT_EQ(dst, c.expected) << c.shift;
  }
  // Stride: a column of a 2-wide array.
  const float column[] = {1, 9, 2, 9, 4, 9};
  float out[6] = {7, 7, 7, 7, 7, 7};
  shearLine(column, 3, 3, 1.0f, 2, out);
  EXPECT_EQ(std::vector<float>(out, out + 6), (std::vector<float>{0, 7, 1, 7, 2, 7}));
}

TEST(ShearTest, ZeroAngleMovesByOffsets) {
  std::vector<float> src(6 * 5);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i + 1);
  std::vector<float> dst(6 * 5, -1.0f);
  rotateByShears(src.data(), 6, 5, dst.data(), 6, 5, 0.0f, -1.0f, -1.0f);
  // dst(x, y) = src(x - 1, y - 1) while the source's first L - 1 values of each line reach.
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 6; ++x) EXPECT_EQ(dst[x + 6 * y], src[(x - 1) + 6 * (y - 1)]) << x << "," << y;
  EXPECT_EQ(dst[0], 0.0f);
}

TEST(ShearTest, RotationTurnsTheVectorBetweenTwoDots) {
  const int w = 64, h = 64, dw = 128, dh = 128;
  const float angle = 0.3f;
  std::vector<float> centroid;
  for (int dot = 0; dot < 2; ++dot) {
    std::vector<float> src(w * h, 0.0f), dst(dw * dh);
    src[(20 + 20 * dot) + 30 * w] = 1.0f;
    rotateByShears(src.data(), w, h, dst.data(), dw, dh, angle, 0.0f, 0.0f);
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        sum += dst[x + y * dw];
        sx += x * dst[x + y * dw];
        sy += y * dst[x + y * dw];
      }
    ASSERT_NEAR(sum, 1.0, 1e-3) << "the dot stays inside and keeps its mass";
    centroid.push_back(static_cast<float>(sx / sum));
    centroid.push_back(static_cast<float>(sy / sum));
  }
  const float vx = centroid[2] - centroid[0], vy = centroid[3] - centroid[1];
  EXPECT_NEAR(std::sqrt(vx * vx + vy * vy), 20.0f, 0.1f);
  EXPECT_NEAR(std::fabs(std::atan2(vy, vx)), angle, 0.01f);
}

TEST(ShearTest, SampleRotatedGridBilinear) {
  // 4 x 4 three-channel image, channel values 10 x + y, 2 (10 x + y), 0.
  std::vector<unsigned char> image(4 * 4 * 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      image[3 * (x + 4 * y)] = static_cast<unsigned char>(10 * x + y);
      image[3 * (x + 4 * y) + 1] = static_cast<unsigned char>(2 * (10 * x + y));
    }
  float out[3 * 4];
  // Rows start at (x0 + 2, y0 + 1): X = 1.5, 2.5, 3.5, 4.5 and Y = 1.5.
  sampleRotatedGrid(image.data(), 4, 4, out, 4, 1, -0.5f, 0.5f, 1.0f, 0.0f);
  // (1.5, 1.5) is the bilinear value at (0.5, 0.5): 10 * 0.5 + 0.5.
  EXPECT_FLOAT_EQ(out[0], 5.5f);
  EXPECT_FLOAT_EQ(out[1], 11.0f);
  EXPECT_FLOAT_EQ(out[3], 15.5f);
  EXPECT_FLOAT_EQ(out[6], 25.5f);
  EXPECT_EQ(out[9], 0.0f);  // X = 4.5 lies outside
  sampleRotatedGrid(image.data(), 4, 4, out, 1, 1, -2.0f, 0.5f, 1.0f, 0.0f);  // X = 0: outside
  EXPECT_EQ(out[0], 0.0f);
  // Step 0.25 at X = 2.5: trunc(2.25) = 2 is not below 2, so only column 2 is used.
  sampleRotatedGrid(image.data(), 4, 4, out, 1, 1, 0.5f, 1.0f, 0.25f, 0.0f);
  EXPECT_FLOAT_EQ(out[0], 20.0f + 1.0f);
}
