#include "rd/BRunningStatistics.h"

#include "TextCatch.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace RD;

TEST(RunningStatisticsTest, MeanAndPopulationDeviation) {
  BRunningStatistics stats;
  const float a[] = {1, 10}, b[] = {3, 10}, c[] = {5, 10};
  for (const float* v : {a, b, c}) stats.add(BVector<float>(v, 2));
  EXPECT_EQ(stats.getCount(), 3);
  EXPECT_FLOAT_EQ(stats.getMean(0), 3.0f);
  EXPECT_FLOAT_EQ(stats.getDeviation(0), std::sqrt(8.0f / 3.0f));
  EXPECT_EQ(stats.getDeviation(1), 0.0f);  // 100 - 100 may round below 0: clamped
  BVector<float> mean, deviation;
  stats.getMeanDeviation(mean, deviation);
  stats.add(BVector<float>(a, 2));
  EXPECT_FLOAT_EQ(mean[0], 3.0f);  // results kept by the caller do not change
  EXPECT_FLOAT_EQ(stats.getMean(0), 2.5f);

  BRunningStatistics one;
  one.add(7.25f);
  float m = 0, d = -1;
  one.getFirstMeanDeviation(&m, &d);
  EXPECT_EQ(m, 7.25f);
  EXPECT_EQ(d, 0.0f);
}

TEST(RunningStatisticsTest, ExclusionOfTheMaximum) {
  BRunningStatistics stats(true);
  const float a[] = {4, 1}, b[] = {2, 6};
  stats.add(BVector<float>(a, 2));
  EXPECT_EQ(stats.getMean(0), 0.0f);  // one sample and its maximum excluded: nothing left
  EXPECT_EQ(stats.getDeviation(0), 0.0f);
  stats.add(BVector<float>(b, 2));
  EXPECT_EQ(stats.getMean(0), 2.0f);
  EXPECT_EQ(stats.getMean(1), 1.0f);
  EXPECT_EQ(stats.getDeviation(0), 0.0f);

  // Reset forgets the samples and switches the exclusion off.
  stats.reset(false);
  EXPECT_EQ(stats.getCount(), 0);
  stats.add(BVector<float>(a, 2));
  stats.add(BVector<float>(b, 2));
  EXPECT_EQ(stats.getMean(0), 3.0f);
  EXPECT_EQ(stats.getMean(1), 3.5f);
}

TEST(RunningStatisticsTest, WrongLengthThrowsAndChangesNothing) {
  BRunningStatistics stats;
  const float a[] = {1, 2}, b[] = {1, 2, 3};
  stats.add(BVector<float>(a, 2));
  EXPECT_EQ(thrownText([&] { stats.add(BVector<float>(b, 3)); }),
            "Try combine vectors of dimensions 3 and 2 in BVector<T>::operator+=\n");
  EXPECT_EQ(stats.getCount(), 1);
  EXPECT_EQ(stats.getMean(1), 2.0f);
}
