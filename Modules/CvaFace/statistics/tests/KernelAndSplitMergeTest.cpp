#include "statistics/KernelMixture.h"
#include "statistics/MixtureOfGaussians.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestArrays.h"
#include "TestMixtures.h"

namespace {

using statistics_testing::MixtureFrom;
using statistics_testing::Values;

TEST(KernelMixtureTest, WidthDensityAndDraws) {
  KernelMixture kernels(2, 1);
  kernels.codes = Values({0, 2}, 2);
  kernels.setKernelWidth();
  EXPECT_NEAR(kernels.kernelVariance, 1.0 / 9, 1e-16);
  EXPECT_NEAR(kernels.kernelDensity(Values({0})), (1 + std::exp(-18.0)) / ((1.0 / 3) * 2.5066282746310007 * 2), 1e-15);
  EXPECT_NEAR(kernels.kernelDensity(Values({0})), 0.598413, 1e-6);

  // Zero width: the fraction of code vectors at x, and draws are code vectors.
  KernelMixture three(3, 2);
  three.codes = Values({1, 1, 1, 1, 4, 0}, 3);
  three.kernelVariance = 0.0;
  EXPECT_NEAR(three.kernelDensity(Values({1, 1})), 2.0 / 3, 1e-16);
  EXPECT_EQ(three.kernelDensity(Values({0, 0})), 0.0);
  for (int i = 0; i < 20; ++i) {
    const Array<double> x = three.drawFromKernels();
    EXPECT_TRUE((x[0] == 1 && x[1] == 1) || (x[0] == 4 && x[1] == 0));
  }

  KernelMixture one(1, 2);
  EXPECT_THROW(one.setKernelWidth(), int);
  KernelMixture none(0, 2);
  EXPECT_THROW(none.setKernelWidth(), int);
  EXPECT_THROW(none.drawFromKernels(), int);
  EXPECT_EQ(none.kernelDensity(Values({0, 0})), 0.0);
}

// Two well separated groups of rows around (0, 0) and (10, 10).
Array<double> TwoGroups() {
  std::vector<double> v;
  for (int i = 0; i < 12; ++i) {
    const double base = i < 6 ? 0.0 : 10.0;
    v.push_back(base + 0.1 * (i % 3));
    v.push_back(base - 0.1 * (i % 2));
  }
  return Values(v, 12);
}

TEST(SplitMergeTest, PartitionSplitAndMerge) {
  defaultRNG.seed(5);
  const Array<double> data = TwoGroups();
  MixtureOfGaussians mixture = MixtureFrom({0.5, 0.5}, {0, 0, 10, 10}, {1, 1, 1, 1});
  std::vector<Array<double>> clusters;
  mixture.partitionData(data, clusters);
  ASSERT_EQ(clusters.size(), 2u);
  EXPECT_EQ(clusters[0].numRows(), 6u);
  EXPECT_EQ(clusters[1].numRows(), 6u);
  // Reverse order of the data rows.
  EXPECT_EQ(clusters[1](0, 0), data(11, 0));

  // A merge of the two groups fits one component to all rows.
  MixtureOfGaussians merged = mixture;
  merged.mergeComponents(0, 1, clusters);
  ASSERT_EQ(merged.numComponents(), 1u);
  EXPECT_EQ(merged.weight(0), 1.0);
  EXPECT_NEAR(merged.mean(0, 0), 5.1, 1e-9);

  // Splitting the merged component separates the groups again.
  merged.partitionData(data, clusters);
  merged.splitComponent(0, clusters);
  ASSERT_EQ(merged.numComponents(), 2u);
  EXPECT_NEAR(std::min(merged.mean(0, 0), merged.mean(1, 0)), 0.1, 1e-9);
  EXPECT_NEAR(std::max(merged.mean(0, 0), merged.mean(1, 0)), 10.1, 1e-9);
  EXPECT_NEAR(merged.weight(0) + merged.weight(1), 1.0, 1e-12);

  // Small clusters: no split; a merge of 1 + 1 rows drops b.
  std::vector<Array<double>> small{Values({1, 1}, 1), Values({2, 2}, 1)};
  MixtureOfGaussians pair = mixture;
  pair.splitComponent(0, small);
  EXPECT_EQ(pair.numComponents(), 2u);
  pair.weights = Values({0.2, 0.6});
  pair.mergeComponents(0, 1, small);
  ASSERT_EQ(pair.numComponents(), 1u);
  EXPECT_EQ(pair.mean(0, 0), 0.0);
  EXPECT_EQ(pair.weight(0), 1.0);

  MixtureOfGaussians largest = mixture;
  largest.splitLargestComponent(data, Array<double>());
  EXPECT_EQ(largest.numComponents(), 3u);
  MixtureOfGaussians smallest = mixture;
  smallest.mergeSmallestComponent(data);
  EXPECT_EQ(smallest.numComponents(), 1u);
}

TEST(SplitMergeTest, SimilarComponentsMerge) {
  MixtureOfGaussians same = MixtureFrom({0.2, 0.2, 0.2, 0.4}, {1, 2, 1, 2, 1, 2, 5, 5}, {1, 1, 1, 1, 1, 1, 2, 2});
  EXPECT_EQ(same.mergeSimilarComponents(0.0, false), 2u);
  ASSERT_EQ(same.numComponents(), 2u);
  // The survivor is the last of the equal ones, with three times its weight.
  EXPECT_NEAR(same.weight(0), 0.6, 1e-15);
  EXPECT_EQ(same.mean(0, 0), 1.0);
  EXPECT_EQ(same.mean(1, 0), 5.0);

  MixtureOfGaussians near = MixtureFrom({0.5, 0.51}, {1, 1.01}, {1, 1});
  EXPECT_EQ(MixtureOfGaussians(near).mergeSimilarComponents(0.001, true), 0u);
  EXPECT_EQ(near.mergeSimilarComponents(0.05, true), 1u);
  EXPECT_EQ(near.weight(0), 1.0);

  MixtureOfGaussians one = MixtureFrom({0.7}, {3}, {2});
  EXPECT_EQ(one.mergeSimilarComponents(1.0, false), 0u);
  EXPECT_EQ(one.weight(0), 0.7);
  EXPECT_EQ(one.variance(0, 0), 2.0);
}

}  // namespace
