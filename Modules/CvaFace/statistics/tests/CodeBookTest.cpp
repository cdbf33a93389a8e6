#include "statistics/CodeBook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PythonReference.h"
#include "TestArrays.h"

namespace {

using statistics_testing::HavePythonReference;
using statistics_testing::RunPythonReference;
using statistics_testing::Values;

CodeBook WithCodes(const std::vector<double>& codes, unsigned k) {
  CodeBook book(k, unsigned(codes.size()) / k);
  book.codes = Values(codes, k);
  return book;
}

TEST(CodeBookTest, NearestAndTraining) {
  CodeBook tie = WithCodes({0, 2}, 2);
  EXPECT_EQ(tie.nearest(Values({1})), 0u);
  EXPECT_EQ(tie.nearest(Values({1.5})), 1u);
  Array<double> out;
  tie.quantize(Values({5}), out);
  EXPECT_EQ(out[0], 2.0);

  const Array<double> data = Values({0, 1, 10, 11}, 4);
  CodeBook book = WithCodes({0, 10}, 2);
  book.train(data, 0.1, 0);
  EXPECT_EQ(book.codes[0], 0.5);
  EXPECT_EQ(book.codes[1], 10.5);

  CodeBook onePass = WithCodes({0, 1}, 2);
  onePass.train(data, 0.1, 1);  // one pass: (0) and the mean of 1, 10, 11
  EXPECT_EQ(onePass.codes[0], 0.0);
  EXPECT_EQ(onePass.codes[1], 22.0 / 3);

  // A code without rows is re-seeded from a data row in the same pass.
  CodeBook stranded = WithCodes({0, 100}, 2);
  stranded.train(Values({0, 1, 2}, 3), 0.1, 1);
  EXPECT_TRUE(stranded.codes[1] == 0 || stranded.codes[1] == 1 || stranded.codes[1] == 2);

  CodeBook untouched = WithCodes({3, 4}, 2);
  untouched.train(Array<double>(0, 1), 0.1, 0);
  EXPECT_EQ(untouched.codes[0], 3.0);
  EXPECT_EQ(untouched.codes[1], 4.0);
}

TEST(CodeBookTest, InitialisationInTheDataRange) {
  CodeBook book(20, 2);
  EXPECT_EQ(book.numCodes(), 20u);
  for (double c : book.codes) {
    EXPECT_GE(c, 0.0);
    EXPECT_LT(c, 1.0);
  }
  book.initializeFromDataRange(Values({1, 5, 3, 2}, 2));
  for (unsigned k = 0; k < 20; ++k) {
    EXPECT_GE(book.codes(k, 0), 1.0);
    EXPECT_LT(book.codes(k, 0), 3.0);
    EXPECT_GE(book.codes(k, 1), 2.0);
    EXPECT_LT(book.codes(k, 1), 5.0);
  }
  book.setComponentCount(3, true);
  EXPECT_EQ(book.numCodes(), 3u);
  EXPECT_EQ(book.codeSize(), 2u);
}

TEST(CodeBookTest, LocalLinearRegressionFitsEachCell) {
  LocalLinearRegression local(2);
  local.resize(2, 1, false);
  local.codes = Values({0, 10}, 2);
  local.add(Values({-1, 0, 1, 2}, 4), Values({-1, 0, 1, 2}, 4));
  local.add(Values({9, 10, 11, 12}, 4), Values({-9, -10, -11, -12}, 4));
  Array<double> out;
  local.predict(Values({1}), out);
  EXPECT_NEAR(out[0], 1.0, 1e-12);
  local.predict(Values({9}), out);
  EXPECT_NEAR(out[0], -9.0, 1e-12);
  local.predict(Values({1, 9, 3}, 3), out);
  ASSERT_EQ(out.numRows(), 3u);
  EXPECT_NEAR(out[1], -9.0, 1e-12);
  EXPECT_NEAR(out[2], 3.0, 1e-12);
}

TEST(CodeBookTest, TrainingMatchesScipyKmeans2FromTheSameCodes) {
  if (!HavePythonReference()) GTEST_SKIP() << "no python3 with numpy";
  struct Case {
    unsigned n, d, k;
  };
  for (const Case& c : {Case{40, 2, 3}, Case{300, 5, 6}}) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.k));
    const auto reference = RunPythonReference(
        "kmeans_reference.py", {std::to_string(c.n), std::to_string(c.d), std::to_string(c.k), "12"});
    const unsigned nd = c.n * c.d, kd = c.k * c.d;
    ASSERT_EQ(reference.size(), nd + 2 * kd);
    CodeBook book(c.k, c.d);
    book.codes = Values(std::vector<double>(reference.begin() + nd, reference.begin() + nd + kd), c.k);
    book.train(Values(std::vector<double>(reference.begin(), reference.begin() + nd), c.n), 0, 0);
    for (unsigned i = 0; i < kd; ++i) EXPECT_NEAR(book.codes[i], reference[nd + kd + i], 1e-12) << i;
  }
}

}  // namespace
