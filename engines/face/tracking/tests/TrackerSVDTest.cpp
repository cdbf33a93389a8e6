/*
 * Checks the tracker's singular value decomposition against NumPy on seeded matrices, then on
 * small cases with known answers and on input that fails to converge. NumPy's results come back as
 * flat arrays for all matrices together, so the comparison walks them with running offsets. Since
 * singular vectors are fixed only up to sign, and poorly fixed when values lie close together,
 * vectors are compared selectively and the rebuilt matrix is checked as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ErrorReport.h"
#include "NumpyRun.h"
#include "face/tracking/TrackerHelpers.h"
#include "face/tracking/TrackerSVD.h"

namespace Calder {
namespace {

using testing::FailsWithReport;

// Seeded matrices: mostly up to 60 x 20, every tenth up to 400 x 40; every
// seventh of rank below its column count, every fifth with a zero column,
// every thirteenth with fewer rows than columns.
std::vector<MatFloat> SeededMatrices(int count) {
  // The generator is drawn from directly, because the standard distributions may give other
  // numbers with another library. An extra draw anywhere below would change the matrices that
  // follow.
  std::mt19937 rng(90);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  // Gives -100.00 to 100.00 in steps of 0.01.
  auto cell = [&] { return static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / 100.0f; };
  std::vector<MatFloat> matrices;
  for (int t = 0; t < count; ++t) {
    const bool large = t % 10 == 0;
    int rows = 1 + below(large ? 400 : 60);
    // Columns never exceed rows at this point; the swap below is what makes wide matrices.
    int cols = 1 + below(std::min(rows, large ? 40 : 20));
    if (t % 13 == 12) std::swap(rows, cols);
    MatFloat a(rows, cols);
    // The product of a rows x rank and a rank x cols matrix can't have a higher rank than the
    // inner size, which is drawn from 1 to cols - 1.
    if (t % 7 == 3 && cols > 2) {
      const int rank = 1 + below(cols - 1);
      MatFloat b(rows, rank), c(rank, cols);
      for (int64_t i = 0; i < b.Count(); ++i) b.Data()[i] = cell();
      for (int64_t i = 0; i < c.Count(); ++i) c.Data()[i] = cell() / 100.0f;
      matMult(b, c, a);
    } else {
      for (int64_t i = 0; i < a.Count(); ++i) a.Data()[i] = cell();
    }
    if (t % 5 == 1 && cols > 1) {
      const int zero = below(cols);
      for (int i = 0; i < rows; ++i) a[i][zero] = 0.0f;
    }
    matrices.push_back(std::move(a));
  }
  return matrices;
}

TEST(TrackerSVDTest, AgreesWithNumpyOnSeededMatrices) {
  std::string reason;
  if (!testing::NumpyRun::Available(reason)) GTEST_SKIP() << reason;
  const std::vector<MatFloat> matrices = SeededMatrices(200);
  testing::NumpyRun numpy;
  ASSERT_TRUE(numpy.Run("svd", matrices));
  const std::vector<double> values = numpy.Read("values.f64"), left = numpy.Read("left.f64");
  size_t valueAt = 0, leftAt = 0;
  int comparedColumns = 0;
  for (size_t t = 0; t < matrices.size(); ++t) {
    const MatFloat& a = matrices[t];
    const int m = a.rows_, n = a.cols_, p = std::min(m, n);
    SCOPED_TRACE(::testing::Message() << "matrix " << t << ": " << m << " x " << n);
    const TrackerSVD svd(a);
    ASSERT_LE(valueAt + p, values.size());
    const double* s = &values[valueAt];
    const double* uRef = &left[leftAt];
    // Each matrix takes up p values and m * p vector cells in NumPy's output. Both offsets must
    // move on before any column is skipped, or the later matrices would be compared with the wrong
    // data.
    valueAt += p;
    leftAt += static_cast<size_t>(m) * p;
    const double largest = s[0];
    const double tolerance = 1e-4 * largest;
    for (int j = 0; j < n; ++j) {
      if (j + 1 < n) {
        EXPECT_GE(svd.w[j], svd.w[j + 1]) << "order at " << j;
      }
      EXPECT_GE(svd.w[j], 0.0f);
      // A wide matrix has more values here than in NumPy's reduced result; the surplus ones past p
      // must be close to zero.
      EXPECT_NEAR(svd.w[j], j < p ? s[j] : 0.0, tolerance) << "value " << j;
    }
    // Left vectors of well separated values are unique up to sign.
    for (int j = 0; j < p; ++j) {
      // Distance to the nearest neighbouring value, with the last one measured against zero. For
      // 10, 9.95 and 3 the gaps are 0.05, 0.05 and 3, so with a limit of 0.1 just the third column
      // is compared.
      const double gap = std::min(j > 0 ? s[j - 1] - s[j] : largest, j + 1 < p ? s[j] - s[j + 1] : s[j]);
      if (gap < 1e-2 * largest) continue;
      double same = 0, flipped = 0;
      for (int i = 0; i < m; ++i) {
        // Both signs are followed over the whole column, and the better one counts afterwards.
        // Choosing the sign per entry would let a wrong vector pass.
        same = std::max(same, std::fabs(svd.u[i][j] - uRef[i * p + j]));
        flipped = std::max(flipped, std::fabs(svd.u[i][j] + uRef[i * p + j]));
      }
      EXPECT_LE(std::min(same, flipped), 1e-3) << "left vector " << j;
      ++comparedColumns;
    }
    // u diag(w) v^T gives the matrix back.
    double error = 0;
    for (int i = 0; i < m; ++i)
      for (int c = 0; c < n; ++c) {
        double sum = 0;
        for (int j = 0; j < n; ++j) sum += double{svd.u[i][j]} * svd.w[j] * svd.v[c][j];
        error = std::max(error, std::fabs(sum - a[i][c]));
      }
    // The bound grows with the size of the matrix, and the small constant keeps it above zero if
    // the largest value is zero.
    EXPECT_LE(error, 1e-5 * largest * std::sqrt(double(m)) + 1e-30);
  }
  // NumPy's values must be used up exactly, and enough columns must have passed the gap filter for
  // the vector check to mean something.
  EXPECT_EQ(valueAt, values.size());
  EXPECT_GT(comparedColumns, 1000);
}

TEST(TrackerSVDTest, ZeroColumnGivesTheLastValueZero) {
  const float cells[] = {3, 0, 1, 1, 0, -2, 4, 0, 5, 2, 0, 2};
  const MatFloat a(4, 3, cells);
  const TrackerSVD decomposition(a);
  EXPECT_GT(decomposition.w[1], 1.0f);
  // The zero column is the middle one, but its value comes last because the values are sorted in
  // falling order.
  EXPECT_LE(decomposition.w[2], 1e-6f * decomposition.w[0]);
  // The wrappers: u as floats, w truncated into an n x 1 int column.
  MatFloat U;
  MatInt d;
  svd(a, U, d);
  ASSERT_EQ(d.rows_, 3);
  ASSERT_EQ(d.cols_, 1);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(d[j][0], static_cast<int32_t>(decomposition.w[j]));
  EXPECT_EQ(std::vector<float>(U.Data(), U.Data() + U.Count()),
            std::vector<float>(decomposition.u.Data(), decomposition.u.Data() + decomposition.u.Count()));
  const int32_t ints[] = {3, 0, 1, 1, 0, -2, 4, 0, 5, 2, 0, 2};
  MatInt d2;
  svd(MatInt(4, 3, ints), U, d2);
  EXPECT_EQ(std::vector<int32_t>(d2.Data(), d2.Data() + 3), std::vector<int32_t>(d.Data(), d.Data() + 3));
}

TEST(TrackerSVDTest, SignConventionAndHypotenuse) {
  // A column with most entries negative is turned over together with v.
  const float cells[] = {-1, -2, -3, -4};
  const TrackerSVD svd(MatFloat(4, 1, cells));
  // The only singular value of a single column is its length: 1 + 4 + 9 + 16 = 30.
  EXPECT_NEAR(svd.w[0], std::sqrt(30.0f), 1e-5f);
  for (int i = 0; i < 4; ++i) EXPECT_GT(svd.u[i][0], 0.0f);
  EXPECT_LT(svd.v[0][0], 0.0f);

  EXPECT_EQ(hypotenuse(3.0f, -4.0f), 5.0f);
  EXPECT_EQ(hypotenuse(0.0f, 0.0f), 0.0f);
  // Squaring 3e30 overflows a float and squaring 3e-30 gives zero, so the function must scale
  // before it squares.
  EXPECT_EQ(hypotenuse(3e30f, 4e30f), 5e30f);
  EXPECT_NEAR(hypotenuse(3e-30f, 4e-30f), 5e-30f, 1e-36f);
}

TEST(TrackerSVDTest, NonConvergenceReportsAndThrows) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float cells[] = {1, 2, nan, 4, 5, 6};
  // Input with a NaN must end in the report and the exception, not in an endless loop or a
  // returned result.
  EXPECT_TRUE(FailsWithReport([&] { TrackerSVD svd(MatFloat(3, 2, cells)); },
                              "no convergence in 30 svdcmp iterations", "TrackerSVD.cpp"));
  std::vector<float> random(36);
  std::mt19937 rng(5);
  for (float& v : random) v = static_cast<float>(rng() % 1000) / 10.0f;
  const MatFloat a(6, 6, random.data());
  // The second argument lowers the iteration limit to 1, which ordinary input can't meet; the text
  // of the report stays the same.
  EXPECT_TRUE(FailsWithReport([&] { TrackerSVD svd(a, 1); }, "no convergence in 30 svdcmp iterations",
                              "TrackerSVD.cpp"));
  // The same matrix converges within the normal limit.
  const TrackerSVD svd(a);
  EXPECT_GT(svd.w[0], 0.0f);
}

}  // namespace
}  // namespace Calder
