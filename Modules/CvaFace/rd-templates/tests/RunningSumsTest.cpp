#include "rd/BRunningSums.h"

#include "TextCatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace RD;

namespace {

BImage<float> randomSumsImage(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(0.0f, 10.0f);
  BImage<float> image(w, h);
  for (int i = 0; i < image.count(); ++i) image.data()[i] = uniform(random);
  return image;
}

}  // namespace

TEST(RunningSumsTest, InnerWindowsMatchDirectSums) {
  const BImage<float> image = randomSumsImage(13, 9, 1);
  BImage<float> sums, squares, means, variances;
  runningSums(image, sums, squares, 4, 3, false);  // 4 is used as 5
  runningMeanVariance(image, means, variances, 5, 3, false);
  for (int cy = 1; cy < 8; ++cy)
    for (int cx = 2; cx < 11; ++cx) {
      double s = 0, q = 0;
      for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x) {
          s += image.at(x, y);
          q += double(image.at(x, y)) * image.at(x, y);
        }
      EXPECT_NEAR(sums.at(cx, cy), s, 1e-3) << cx << "," << cy;
      EXPECT_NEAR(squares.at(cx, cy), q, 2e-2);
      EXPECT_NEAR(means.at(cx, cy), s / 15, 1e-4);
      EXPECT_NEAR(variances.at(cx, cy), q / 15 - (s / 15) * (s / 15), 2e-3);
    }
}

TEST(RunningSumsTest, SingleWindowFillsTheBorderAndTooLargeWindowsThrow) {
  BImage<float> image(5, 5);
  for (int i = 0; i < 25; ++i) image.data()[i] = static_cast<float>(i);
  BImage<float> sums, squares;
  runningSums(image, sums, squares, 5, 5, true);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(sums.data()[i], 300.0f);

  BImage<float> constant(8, 6);
  constant.fill(3.0f);
  BImage<float> means, variances;
  runningMeanVariance(constant, means, variances, 3, 3, true);
  for (int i = 0; i < constant.count(); ++i) {
    EXPECT_FLOAT_EQ(means.data()[i], 3.0f);
    EXPECT_NEAR(variances.data()[i], 0.0f, 1e-5);
  }

  BImage<float> untouched(2, 2);
  untouched.fill(1.0f);
  EXPECT_EQ(thrownText([&] { runningSums(BImage<float>(2, 9), untouched, untouched, 3, 3, false); }),
            "Wrong dimension in running sum\n");
  EXPECT_EQ(untouched.width(), 2);
}

TEST(RunningSumsTest, FillBorderReplicatesTheInnerRegion) {
  // 5 x 4 with a = 1, b = 1: inner columns 1..3, rows 1..2.
  float data[20];
  for (int i = 0; i < 20; ++i) data[i] = static_cast<float>(i);
  fillBorder(data, 5, 4, 1, 1);
  const float expected[20] = {6, 6, 7, 8, 8, 6, 6, 7, 8, 8, 11, 11, 12, 13, 13, 11, 11, 12, 13, 13};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(data[i], expected[i]) << i;
}

TEST(RunningSumsTest, SixteenBitMeansAndDeviations) {
  BImage<ushort> constant(6, 5);
  constant.fill(1000);
  BImage<ushort> means, deviations;
  runningMeanStd16(constant, means, deviations, 3, 2);
  ASSERT_EQ(means.width(), 4);
  ASSERT_EQ(means.height(), 4);
  for (int i = 0; i < means.count(); ++i) {
    EXPECT_EQ(means.data()[i], 1000);
    EXPECT_EQ(deviations.data()[i], 0);
  }
  // Alternating 0 and 1600: mean 800, (v >> 4) squares average 5000, var = 5000 - 2500 = 2500, dev 50 * 16.
  BImage<ushort> stripes(4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) stripes.set(x, y, static_cast<ushort>(x % 2 ? 1600 : 0));
  runningMeanStd16(stripes, means, deviations, 2, 2);
  EXPECT_EQ(means.at(0, 0), 800);
  EXPECT_EQ(deviations.at(1, 0), 800);
  BImage<ushort> oneMean, oneDeviation;
  windowMeanStd16(stripes, oneMean, oneDeviation, 2, 2, 2, 0);
  EXPECT_EQ(oneMean.at(2, 0), 800);
  EXPECT_EQ(oneDeviation.at(2, 0), 800);
  EXPECT_EQ(oneMean.at(0, 0), 0);
  EXPECT_EQ(thrownText([&] { runningMeanStd16(stripes, means, deviations, 5, 1); }),
            "Wrong dimension in running sum\n");
  EXPECT_EQ(thrownText([&] { windowMeanStd16(stripes, means, deviations, 2, 2, 3, 0); }),
            "Window at 3,0 outside the 3x1 positions in windowMeanStd16\n");

  const float values[] = {1, 2, 3, 4};
  float mean = -1, variance = -1;
  meanVariance(BVector<float>(values, 4), mean, variance);
  EXPECT_EQ(mean, 2.5f);
  EXPECT_EQ(variance, 1.25f);
  meanVariance(BVector<float>(), mean, variance);
  EXPECT_EQ(mean, 0.0f);
}
