#include "rd/BOrientedFilterSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using namespace RD;

namespace {

BImage<float> ridges(int side, double angle, double period) {
  BImage<float> image(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      image.set(x, y,
                static_cast<float>(127 + 60 * std::cos(2 * M_PI * (x * std::cos(angle) + y * std::sin(angle)) / period)));
  return image;
}

}  // namespace

TEST(OrientedFilterTest, FastFunctionsAtTheirCornerCases) {
  EXPECT_EQ(fastAtan2(0.0f, 0.0f), 1.5707964f);
  float s, c;
  fastSinCos(0.0f, &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  fastSinCos(1.5707964f, &s, &c);
  EXPECT_NEAR(s, 1.0f, 1e-7);
  EXPECT_NEAR(c, 0.0f, 1e-6);
  // NaN and huge angles read the first table entries.
  fastSinCos(std::numeric_limits<float>::quiet_NaN(), &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  fastSinCos(1e30f, &s, &c);
  EXPECT_EQ(c, 1.0f);

  struct Case {
    float in, out;
  };
  for (const Case& k : {Case{0, 0}, Case{4, 2}, Case{2, 1.4140625f}, Case{0.25f, 0.5f}, Case{1, 1}, Case{9, 3}})
    EXPECT_EQ(fastSqrt(k.in), k.out) << k.in;
}

TEST(OrientedFilterTest, FastTrigonometryFollowsTheLibrary) {
  double worstSinCos = 0, worstAtan = 0;
  for (int i = -5000; i <= 5000; ++i) {
    const float angle = i * 0.0037f;
    float s, c;
    fastSinCos(angle, &s, &c);
    worstSinCos = std::max({worstSinCos, std::fabs(s - std::sin(double(angle))), std::fabs(c - std::cos(double(angle)))});
    const float y = std::sin(i * 0.01f) * (1 + std::abs(i) % 7), x = std::cos(i * 0.013f) * (1 + std::abs(i) % 5);
    worstAtan = std::max(worstAtan, std::fabs(std::remainder(fastAtan2(y, x) - std::atan2(double(y), double(x)), 2 * M_PI)));
  }
  EXPECT_LT(worstSinCos, 1e-5);
  EXPECT_LT(worstAtan, 0.075);
  for (float v = 0.01f; v < 1000; v *= 1.37f) EXPECT_NEAR(fastSqrt(v), std::sqrt(v), std::sqrt(v) / 64) << v;
}

TEST(OrientedFilterTest, TablesAreBuiltOnceForManyThreads) {
  std::vector<std::vector<float>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        float s, c;
        fastSinCos(i * 0.01f, &s, &c);
        results[t].push_back(s);
        results[t].push_back(c);
        results[t].push_back(fastSqrt(static_cast<float>(i)));
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 1; t < 8; ++t)
    EXPECT_EQ(std::memcmp(results[t].data(), results[0].data(), results[0].size() * sizeof(float)), 0);
}

TEST(OrientedFilterTest, NormalisationLiftsFlatRegionsToTheMinimumDeviation) {
  BOrientedFilterSet set(1.5f, 9);
  EXPECT_EQ(set.normScale(), 4);
  EXPECT_EQ(set.secondParameter(), 6);
  BImage<float> flat(32, 32);
  flat.fill(40.0f);
  set.localNormalize(flat, 4);
  for (int i = 0; i < flat.count(); ++i) ASSERT_EQ(flat.data()[i], 127.0f);
  EXPECT_EQ(set.filterXY().apply(flat).at(16, 16), 0.0f);

  // A step of 2 inside a 7 x 7 window: deviation below 120 / 7 is raised to it.
  BImage<float> step(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) step.set(x, y, x < 16 ? 10.0f : 12.0f);
  set.localNormalize(step, 4);
  const float mean = (3 * 10.0f + 4 * 12.0f) / 7;  // window of x 13 .. 19 at x = 16
  EXPECT_NEAR(step.at(16, 10), (12.0f - mean) * 64.0f / (120.0f / 7) + 127.0f, 1e-3);

  // The order-2 kernels are negated into the second derivative (negative at
  // the centre); the copy keeps them and the integers.
  const BOrientedFilterSet copy(set);
  EXPECT_EQ(copy.filterXX().kernelX().data()[copy.filterXX().kernelX().length() / 2],
            set.filterXX().kernelX().data()[set.filterXX().kernelX().length() / 2]);
  EXPECT_LT(set.filterXX().kernelX().data()[set.filterXX().kernelX().length() / 2], 0.0f);
  EXPECT_EQ(copy.normScale(), 4);
}

TEST(OrientedFilterTest, ResponseIsTheSecondDerivativeAcrossTheRidges) {
  for (double angle : {0.0, 0.5, 1.2, 2.0}) {
    BOrientedFilterSet set(2.0f, 13);
    BImage<float> image = ridges(64, angle, 16.0);
    const std::vector<BImage<float>> out = set.apply(image, true);
    ASSERT_EQ(out.size(), 2u);
    const BImage<float> xx = set.filterXX().apply(image), xy = set.filterXY().apply(image),
                        yy = set.filterYY().apply(image);
    float peak = 0;
    for (int y = 16; y < 48; ++y)
      for (int x = 16; x < 48; ++x) peak = std::max(peak, std::fabs(xx.at(x, y) + yy.at(x, y)));
    for (int y = 16; y < 48; ++y)
      for (int x = 16; x < 48; ++x) {
        // The Hessian's eigenvalue of larger magnitude: the strongest bending.
        const double t = xx.at(x, y) + yy.at(x, y);
        const double r = std::sqrt(std::pow(xx.at(x, y) - yy.at(x, y), 2) / 4 + std::pow(xy.at(x, y), 2));
        const double strongest = t < 0 ? t / 2 - r : t / 2 + r;
        ASSERT_NEAR(out[1].at(x, y), -strongest, 0.01 * peak) << angle << " at " << x << "," << y;
        ASSERT_GE(out[0].at(x, y), 0.0f);
        ASSERT_LE(out[0].at(x, y), 3.1415927f);
      }
    EXPECT_EQ(set.apply(image, false).size(), 1u);
  }
}
