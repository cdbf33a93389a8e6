#include "statistics/LinearDiscriminant.h"

#include <gtest/gtest.h>

#include "TestArrays.h"

namespace {

using statistics_testing::Values;

Array<unsigned> Labels(const std::vector<unsigned>& labels) {
  Array<unsigned> a(unsigned(labels.size()));
  std::copy(labels.begin(), labels.end(), a.begin());
  return a;
}

TEST(LinearDiscriminantTest, ClassifiesByNearestProjectedMean) {
  LinearDiscriminant lda;
  EXPECT_EQ(lda.classify(Values({1})), 0u);
  lda.add(Values({0}), 4);
  EXPECT_EQ(lda.classify(Values({100})), 4u);
  lda.add(Values({1}), 4);
  lda.addAll(Values({10, 11}, 2), Labels({9, 9}));
  EXPECT_EQ(lda.classify(Values({2})), 4u);
  EXPECT_EQ(lda.classify(Values({9})), 9u);
  Array<unsigned> out;
  lda.classifyAll(Values({-5, 5, 6, 20}, 4), out);
  EXPECT_EQ(out[0], 4u);
  EXPECT_EQ(out[1], 4u);
  EXPECT_EQ(out[2], 9u);
  EXPECT_EQ(out[3], 9u);
  EXPECT_THROW(lda.add(Values({1, 2}), 4), int);
}

TEST(LinearDiscriminantTest, TwoDimensionalClassesAndLeaveOneOut) {
  // Two elongated classes separated along y; x carries only noise.
  LinearDiscriminant lda;
  lda.addAll(Values({0, 0, 4, 0.2, 8, -0.1, 0, 2, 4, 2.1, 8, 1.9, 4, 1.1}, 7), Labels({1, 1, 1, 2, 2, 2, 1}));
  EXPECT_EQ(lda.classify(Values({4, 0.3})), 1u);
  EXPECT_EQ(lda.classify(Values({4, 1.8})), 2u);
  // The outlier sits nearer class 2 than class 1's mean once it is left out.
  const unsigned with = lda.classify(Values({4, 1.1}));
  const unsigned without = lda.classifyWithout(Values({4, 1.1}), 1);
  EXPECT_EQ(without, 2u);
  EXPECT_EQ(lda.classify(Values({4, 1.1})), with);
  Array<unsigned> out;
  lda.classifyAllWithout(Values({0, 0, 0, 2}, 2), Labels({1, 2}), out);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 2u);

  // Leaving out the only sample of a class skips that class.
  LinearDiscriminant three;
  three.addAll(Values({0, 1, 10, 11, 50}, 5), Labels({1, 1, 2, 2, 3}));
  EXPECT_NE(three.classifyWithout(Values({50}), 3), 3u);

  LinearDiscriminant empty;
  EXPECT_THROW(empty.classifyAll(Values({1, 2}, 2), out), int);
  EXPECT_THROW(empty.classifyAllWithout(Values({1, 2}, 2), Labels({0, 0}), out), int);
}

TEST(LinearDiscriminantTest, TablesGrowInOneStepToHoldTheLabel) {
  LinearDiscriminant lda;
  EXPECT_EQ(lda.capacity(), 50u);
  lda.add(Values({1}), 120);
  EXPECT_EQ(lda.capacity(), 130u);
  lda.add(Values({2}), 130);
  EXPECT_EQ(lda.capacity(), 140u);
  lda.add(Values({3}), 7);
  EXPECT_EQ(lda.classify(Values({1})), 120u);
  lda.reset();
  lda.add(Values({1, 2}), 3);
  EXPECT_EQ(lda.classify(Values({0, 0})), 3u);
}

}  // namespace
