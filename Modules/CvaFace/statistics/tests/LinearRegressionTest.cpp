#include "statistics/LinearRegression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PythonReference.h"
#include "TestArrays.h"

namespace {

using statistics_testing::HavePythonReference;
using statistics_testing::RunPythonReference;
using statistics_testing::Values;

TEST(LinearRegressionTest, SmallFits) {
  LinearRegression line;
  line.add(Values({1, 2, 3}, 3), Values({3, 5, 7}, 3));
  EXPECT_NEAR(line.coefficients()[0], 2.0, 1e-14);
  EXPECT_EQ(line.coefficients().numRows(), 1u);
  EXPECT_NEAR(line.intercept()[0], 1.0, 1e-14);
  Array<double> out;
  line.predict(Values({4}), out);
  EXPECT_NEAR(out[0], 9.0, 1e-13);

  // Leave-one-out: the outlier is predicted from the other three.
  line.add(Values({4}), Values({20}));
  line.predictWithout(Values({4}), Values({20}), out);
  EXPECT_NEAR(out[0], 9.0, 1e-13);
  line.predictWithout(Values({1, 2, 3, 4}, 4), Values({3, 5, 7, 20}, 4), out);
  ASSERT_EQ(out.numRows(), 4u);
  EXPECT_NEAR(out[3], 9.0, 1e-13);
  line.predict(Values({0, 1, 2, 3}, 4), out);
  EXPECT_EQ(out.numRows(), 4u);
  EXPECT_EQ(out.numColumns(), 1u);

  LinearRegression twoOutputs;
  twoOutputs.add(Values({1, 2, 5}, 3), Values({1, -1, 2, -2, 5, -5}, 3));
  const Array<double> b = twoOutputs.coefficients(), c = twoOutputs.intercept();
  EXPECT_NEAR(b(0, 0), 1.0, 1e-14);
  EXPECT_NEAR(b(1, 0), -1.0, 1e-14);
  EXPECT_NEAR(c[0], 0.0, 1e-14);
  EXPECT_NEAR(c[1], 0.0, 1e-14);

  LinearRegression constant;
  constant.add(Values({1, 1, 1, 1, 1, 1}, 3), Values({2, 4, 9}, 3));
  for (double coefficient : constant.coefficients()) EXPECT_EQ(coefficient, 0.0);
  EXPECT_NEAR(constant.intercept()[0], 5.0, 1e-14);

  LinearRegression fresh;
  fresh.predict(Values({1, 2}), out);
  EXPECT_EQ(out.size(), 0u);
}

TEST(LinearRegressionTest, SampleLengthsAreFixedWhileSamplesArePresent) {
  LinearRegression r;
  r.add(Values({1, 2}), Values({3}));
  EXPECT_THROW(r.add(Values({1, 2, 3}), Values({3})), int);
  EXPECT_THROW(r.add(Values({1, 2}), Values({3, 4})), int);
  r.add(Values({2, 2}), Values({4}));
  r.reset();
  r.add(Values({1, 2, 3}), Values({3}));
  EXPECT_EQ(r.coefficients().numColumns(), 3u);

  // Elements of arrays of regressions are independent copies.
  Array<LinearRegression> cells(2u);
  cells[0].add(Values({1, 2}, 2), Values({2, 4}, 2));
  Array<LinearRegression> copy(cells);
  cells[0].add(Values({3}), Values({0}));
  EXPECT_NEAR(copy[0].coefficients()[0], 2.0, 1e-14);
}

TEST(LinearRegressionTest, MatchesNumpyLstsq) {
  if (!HavePythonReference()) GTEST_SKIP() << "no python3 with numpy";
  struct Case {
    unsigned n, dx, dy;
  };
  for (const Case& c : {Case{5, 1, 1}, Case{30, 4, 2}, Case{200, 12, 3}}) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.dx) + " " + std::to_string(c.dy));
    const auto reference = RunPythonReference(
        "regression_reference.py", {std::to_string(c.n), std::to_string(c.dx), std::to_string(c.dy), "5"});
    const unsigned nx = c.n * c.dx, ny = c.n * c.dy;
    ASSERT_EQ(reference.size(), nx + ny + c.dy * c.dx + c.dy);
    LinearRegression r;
    r.add(Values(std::vector<double>(reference.begin(), reference.begin() + nx), c.n),
          Values(std::vector<double>(reference.begin() + nx, reference.begin() + nx + ny), c.n));
    const Array<double> b = r.coefficients(), intercept = r.intercept();
    for (unsigned i = 0; i < c.dy * c.dx; ++i) EXPECT_NEAR(b[i], reference[nx + ny + i], 1e-10) << i;
    for (unsigned i = 0; i < c.dy; ++i) EXPECT_NEAR(intercept[i], reference[nx + ny + c.dy * c.dx + i], 1e-10);
  }
}

}  // namespace
