#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <numeric>
#include <vector>

#include "PythonReference.h"
#include "TestArrays.h"
#include "statistics/ArrayStatistics.h"
#include "statistics/PrincipalComponents.h"
#include "statistics/VectorStatistics.h"

namespace {

using statistics_testing::HavePythonReference;
using statistics_testing::RunPythonReference;
using statistics_testing::Values;

void ExpectValues(const Array<double>& a, const std::vector<double>& expected, double tolerance = 0) {
  ASSERT_EQ(a.size(), expected.size());
  for (unsigned i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], expected[i], tolerance) << i;
}

TEST(VectorStatisticsTest, PairMeasures) {
  const Array<double> a = Values({1, 2, 3}), twice = Values({2, 4, 6}), zero = Values({0, 0, 0}),
                      constant = Values({5, 5, 5}), empty;
  EXPECT_NEAR(cosineSimilarity(a, a), 1.0, 1e-15);
  EXPECT_EQ(cosineSimilarity(a, zero), 0.0);
  EXPECT_NEAR(correlationCoefficient(a, twice), 1.0, 1e-15);
  EXPECT_EQ(correlationCoefficient(constant, a), 0.0);
  EXPECT_EQ(correlationCoefficient(a, constant), 0.0);
  EXPECT_EQ(correlationCoefficient(empty, empty), 0.0);
  EXPECT_NEAR(covariance(a, a), 2.0 / 3, 1e-15);
  EXPECT_EQ(covariance(empty, empty), 0.0);
  EXPECT_EQ(square(-4), 16.0);
}

TEST(VectorStatisticsTest, WeightedMeanAndDeviationRanges) {
  const Array<double> ones = Values({1, 1, 1}), x = Values({1, 2, 3});
  struct Case {
    int first, last;
    double mean, deviation;
  };
  for (const Case& c : {Case{0, -1, 2, std::sqrt(2.0 / 3)}, Case{-5, -1, 2, std::sqrt(2.0 / 3)},
                        Case{1, 3, 2.5, 0.5}, Case{2, 2, 0, 0}}) {
    double mean = -1, deviation = -1;
    weightedMeanAndDeviation(ones, x, mean, deviation, c.first, c.last);
    EXPECT_NEAR(mean, c.mean, 1e-15) << c.first << " " << c.last;
    EXPECT_NEAR(deviation, c.deviation, 1e-15) << c.first << " " << c.last;
  }
}

TEST(VectorStatisticsTest, OverFirstDimension) {
  const Array<double> table = Values({1, 2, 3, 4, 5, 6}, 3);
  const Array<double> mean = meanOverFirstDimension(table);
  EXPECT_EQ(mean.numDimensions(), 1u);
  ExpectValues(mean, {3, 4});
  const Array<double> variance = varianceOverFirstDimension(table);
  EXPECT_EQ(variance.numDimensions(), 1u);
  ExpectValues(variance, {8.0 / 3, 8.0 / 3}, 1e-15);

  Array<double> cube(3u);
  cube.setDimensions({2, 2, 2}, false);
  std::iota(cube.begin(), cube.end(), 0.0);
  Array<double> m, v;
  meanAndVarianceOverFirstDimension(cube, m, v);
  ASSERT_EQ(m.numDimensions(), 2u);
  EXPECT_EQ(m.numRows(), 2u);
  ExpectValues(m, {2, 3, 4, 5});
  ExpectValues(v, {4, 4, 4, 4});

  const Array<double> line = Values({1, 2, 4, 5});
  meanAndVarianceOverFirstDimension(line, m, v);
  ExpectValues(m, {3});
  ExpectValues(v, {2.5});
  const Array<double> lineMean = meanOverFirstDimension(line);
  EXPECT_EQ(lineMean.numDimensions(), 0u);
  ExpectValues(lineMean, {3});
}

TEST(ArrayStatisticsTest, TensorProductShapes) {
  const Array<double> three = Values({1, 2, 3}), two = Values({10, 20});
  const Array<double> outer = tensorProduct(three, two);
  EXPECT_EQ(outer.numRows(), 3u);
  ExpectValues(outer, {10, 20, 20, 40, 30, 60});
  const Array<double> cube = tensorProduct(Values({1, 2, 3, 4}, 2), three);
  ASSERT_EQ(cube.numDimensions(), 3u);
  EXPECT_EQ(cube.dimension(2), 3u);
  EXPECT_EQ(cube.at({1, 0, 2}), 9.0);

  Array<double> holder = Values({2});
  const Array<double> scaled = tensorProduct(holder.subArray(0), three);
  ExpectValues(scaled, {2, 4, 6});
  EXPECT_EQ(tensorProduct(Array<double>(), three).size(), 0u);
  EXPECT_EQ(tensorProduct(three, Array<double>()).size(), 0u);
}

TEST(ArrayStatisticsTest, CovarianceCorrelationAndDistances) {
  ExpectValues(covarianceMatrix(Values({1, 2, 3, 4}, 2)), {1, 1, 1, 1});
  EXPECT_THROW(covarianceMatrix(Array<double>(0, 3)), int);
  const Array<double> correlation = correlationMatrix(Values({1, 7, 2, 2, 7, 4, 3, 7, 5}, 3));
  ExpectValues(correlation, {1, 0, correlation[2], 0, 1, 0, correlation[2], 0, 1});
  EXPECT_NEAR(correlation[2], 3 / std::sqrt(2.0 / 3 * 14.0 / 9) / 3, 1e-12);

  const Array<double> a = Values({1, 2}), b = Values({4, 6});
  EXPECT_EQ(squaredDistance(a, b), 25.0);
  EXPECT_EQ(distance(a, b), 5.0);
  ExpectValues(b - a, {3, 4});
  const Array<double> half = Values({2, 4, 6, 8}, 2) / 2.0;
  EXPECT_EQ(half.numColumns(), 2u);
  ExpectValues(half, {1, 2, 3, 4});
  EXPECT_EQ(sign(3, 0), -3.0);
  EXPECT_EQ(sign(-3, 2), 3.0);
}

TEST(ArrayStatisticsTest, MatchesNumpyOnSeededTables) {
  if (!HavePythonReference()) GTEST_SKIP() << "no python3 with numpy";
  for (const auto& [rows, columns] : std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {5, 3}, {40, 7}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
    const auto reference =
        RunPythonReference("stats_reference.py", {std::to_string(rows), std::to_string(columns), "3"});
    const unsigned n = rows * columns, d2 = columns * columns;
    ASSERT_EQ(reference.size(), n + 2 * d2 + 3 * columns);
    const Array<double> x = Values(std::vector<double>(reference.begin(), reference.begin() + n), rows);
    auto part = [&](std::size_t from, std::size_t count) {
      return std::vector<double>(reference.begin() + from, reference.begin() + from + count);
    };
    ExpectValues(covarianceMatrix(x), part(n, d2), 1e-12 * columns * columns);
    if (rows > 1) ExpectValues(correlationMatrix(x), part(n + d2, d2), 1e-12);
    Array<double> mean, variance;
    meanAndVarianceOverFirstDimension(x, mean, variance);
    ExpectValues(mean, part(n + 2 * d2, columns), 1e-13);
    ExpectValues(variance, part(n + 2 * d2 + columns, columns), 1e-12 * columns * columns);

    PrincipalComponents pca;
    pca.add(x);
    ExpectValues(pca.eigenvalues(), part(n + 2 * d2 + 2 * columns, columns), 1e-12 * columns * columns);
    // The whitened, centred components of the data have unit variance and reconstruct it.
    if (rows > columns) {
      pca.setWhiten(true);
      pca.setCentre(true);
      pca.reset();
      pca.add(x);
      Array<double> y, back;
      pca.transform(x, y, 0);
      Array<double> m, v;
      meanAndVarianceOverFirstDimension(y, m, v);
      for (unsigned j = 0; j < columns; ++j) {
        EXPECT_NEAR(m[j], 0.0, 1e-12);
        EXPECT_NEAR(v[j], 1.0, 1e-10);
      }
      pca.inverseTransform(y, back, 0);
      for (unsigned i = 0; i < n; ++i) EXPECT_NEAR(back[i], x[i], 1e-10);
    }
  }
}

TEST(PrincipalComponentsTest, SmallCasesAndMisuse) {
  for (bool whiten : {false, true}) {
    PrincipalComponents pca;
    pca.setWhiten(whiten);
    pca.add(Values({1, 0, -1, 0, 0, 2, 0, -2}, 4));
    const Array<double> lambda = pca.eigenvalues();
    EXPECT_NEAR(lambda[0], 2.0, 1e-14);
    EXPECT_NEAR(lambda[1], 0.5, 1e-14);
    Array<double> y, back;
    pca.transform(Values({0, 2}), y, 1);
    ASSERT_EQ(y.size(), 1u);
    EXPECT_NEAR(std::fabs(y[0]), whiten ? std::sqrt(2.0) : 2.0, 1e-14);
    pca.inverseTransform(y, back, 0);
    EXPECT_NEAR(back[0], 0.0, 1e-14);
    EXPECT_NEAR(back[1], 2.0, 1e-14);
    pca.transform(Values({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5), y, 1);
    EXPECT_EQ(y.numRows(), 5u);
    EXPECT_EQ(y.numColumns(), 1u);
  }
  PrincipalComponents centred;
  centred.setCentre(true);
  centred.add(Values({10, 10, 12, 10}, 2));
  Array<double> y;
  centred.transform(Values({11, 10}), y, 1);
  EXPECT_NEAR(y[0], 0.0, 1e-14);
  centred.setCentre(false);
  centred.transform(Values({11, 10}), y, 1);
  EXPECT_NEAR(std::fabs(y[0]), 11.0, 1e-14);

  PrincipalComponents flat;
  flat.setWhiten(true);
  flat.add(Values({3, 3, 3, 3}, 2));
  flat.transform(Values({3, 3}), y, 0);
  EXPECT_EQ(y.size(), 2u);
  EXPECT_THROW(flat.add(Values({1, 2, 3})), int);
  flat.reset();
  flat.add(Values({1, 2, 3}));

  PrincipalComponents none;
  EXPECT_THROW(none.transform(Values({1}), y, 0), int);
  EXPECT_THROW(none.inverseTransform(Values({1}), y, 0), int);
}

}  // namespace
