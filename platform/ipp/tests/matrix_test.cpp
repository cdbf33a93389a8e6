// Matrix products and the SVD against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/ipp/matrix.h"
#include "pycheck.h"

namespace platform::ipp {
namespace {

using testing::PyCheck;
using testing::RandomFloats;

std::vector<double> RandomDoubles(std::uint32_t seed, int n) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> dist;
  std::vector<double> v(static_cast<std::size_t>(n));
  for (double& x : v) x = dist(rng);
  return v;
}

// x * transpose(x) of an n x k x: symmetric, positive semi-definite, rank k.
std::vector<double> Covariance(std::uint32_t seed, int n, int k) {
  std::vector<double> x = RandomDoubles(seed, n * k), c(static_cast<std::size_t>(n * n));
  MultiplyTransposed(Dense<const double>(x.data(), n, k), Dense<const double>(x.data(), n, k), Dense(c.data(), n, n));
  return c;
}

TEST(Matrix, ProductsAgreeWithNumpy) {
  std::string reason;
  if (!PyCheck::Available(reason)) GTEST_SKIP() << reason;
  PyCheck check;
  std::vector<float> a = RandomFloats(21, 7 * 5, -1, 1), b = RandomFloats(22, 5 * 6, -1, 1);
  std::vector<float> bt = RandomFloats(23, 6 * 5, -1, 1), at = RandomFloats(24, 7 * 4, -1, 1);
  check.Save("a", a, {7, 5});
  check.Save("b", b, {5, 6});
  check.Save("bt", bt, {6, 5});
  check.Save("at", at, {7, 4});
  std::vector<float> c(7 * 6), ct(7 * 6), tc(5 * 4), tr(5 * 7);
  ASSERT_EQ(Multiply(Dense<const float>(a.data(), 7, 5), Dense<const float>(b.data(), 5, 6), Dense(c.data(), 7, 6)), kOk);
  ASSERT_EQ(MultiplyTransposed(Dense<const float>(a.data(), 7, 5), Dense<const float>(bt.data(), 6, 5), Dense(ct.data(), 7, 6)), kOk);
  ASSERT_EQ(TransposedMultiply(Dense<const float>(a.data(), 7, 5), Dense<const float>(at.data(), 7, 4), Dense(tc.data(), 5, 4)), kOk);
  ASSERT_EQ(Transpose(Dense<const float>(a.data(), 7, 5), Dense(tr.data(), 5, 7)), kOk);
  check.Save("ab", c, {7, 6});
  check.Save("abt", ct, {7, 6});
  check.Save("atb", tc, {5, 4});
  check.Save("a_t", tr, {5, 7});
  // Strided: every second column of a (7 x 3) times b's rows 0, 2, 4 read through a column view.
  std::vector<float> s(7 * 6);
  MatrixView<const float> aEven{a.data(), 7, 3, 5 * 4, 2 * 4};
  MatrixView<const float> bEven{b.data(), 3, 6, 2 * 6 * 4, 4};
  ASSERT_EQ(Multiply(aEven, bEven, Dense(s.data(), 7, 6)), kOk);
  check.Save("strided", s, {7, 6});
  // Arrays: one 4 x 4 matrix applied to 9 points of 4 floats; differences and norms of 3-vectors.
  std::vector<float> m = RandomFloats(25, 16, -1, 1), pts = RandomFloats(26, 9 * 4, -5, 5), out(9 * 4);
  ASSERT_EQ(Multiply(MatrixArray<const float>{Dense<const float>(m.data(), 4, 4), 0},
                     MatrixArray<const float>{Dense<const float>(pts.data(), 4, 1), 16},
                     MatrixArray<float>{Dense(out.data(), 4, 1), 16}, 9), kOk);
  check.Save("m", m, {4, 4});
  check.Save("pts", pts, {9, 4});
  check.Save("warped", out, {9, 4});
  std::vector<float> diff(9 * 3), norms(9);
  ASSERT_EQ(Subtract(MatrixArray<const float>{Dense<const float>(pts.data(), 3, 1), 16},
                     MatrixArray<const float>{Dense<const float>(out.data(), 3, 1), 16},
                     MatrixArray<float>{Dense(diff.data(), 3, 1), 12}, 9), kOk);
  ASSERT_EQ(Norms(MatrixArray<const float>{Dense<const float>(diff.data(), 3, 1), 12}, norms.data(), 9), kOk);
  check.Save("diff", diff, {9, 3});
  check.Save("norms", norms, {9});

  struct SvdCase {
    const char* name;
    std::vector<double> a;
    int rows, cols;
  };
  std::vector<double> indefinite = RandomDoubles(31, 16);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < i; ++j) indefinite[i * 4 + j] = indefinite[j * 4 + i];
  const SvdCase cases[] = {
      {"general6", RandomDoubles(30, 36), 6, 6},
      {"tall10x4", RandomDoubles(32, 40), 10, 4},
      {"symmetric_indefinite", indefinite, 4, 4},
      {"psd_rank5", Covariance(33, 12, 5), 12, 12},
      {"psd_full", Covariance(34, 8, 20), 8, 8},
      {"diag", {2, 0, 0, 0.25}, 2, 2},
  };
  for (const SvdCase& sc : cases) {
    std::vector<double> u(sc.rows * sc.cols), w(sc.cols), v(sc.cols * sc.cols);
    ASSERT_EQ(Svd(Dense<const double>(sc.a.data(), sc.rows, sc.cols), Dense(u.data(), sc.rows, sc.cols), w.data(),
                  Dense(v.data(), sc.cols, sc.cols), 50), kOk) << sc.name;
    std::string n = std::string("svd_") + sc.name;
    check.Save(n + "_a", sc.a, {sc.rows, sc.cols});
    check.Save(n + "_u", u, {sc.rows, sc.cols});
    check.Save(n + "_w", w, {sc.cols});
    check.Save(n + "_v", v, {sc.cols, sc.cols});
    if (std::string(sc.name).rfind("psd", 0) == 0) {
      double distance = 0;
      for (std::size_t i = 0; i < u.size(); ++i) distance += std::fabs(u[i] - v[i]);
      EXPECT_EQ(distance, 0) << sc.name;
    }
  }
  bool ok = false;
  std::string output = check.Run("check_matrix.py", ok);
  EXPECT_TRUE(ok) << output;
  EXPECT_NE(output.find(" checks passed"), std::string::npos) << output;
}

TEST(Matrix, SvdStatusRules) {
  std::vector<double> a = RandomDoubles(40, 64), u(64, 7), w(8, 7), v(64, 7);
  auto call = [&](int iterations) {
    return Svd(Dense<const double>(a.data(), 8, 8), Dense(u.data(), 8, 8), w.data(), Dense(v.data(), 8, 8), iterations);
  };
  // One sweep cannot orthogonalise a random 8 x 8: the last iterate is written with a warning.
  EXPECT_EQ(call(1), kWarnNoConvergence);
  EXPECT_NE(w[0], 7);
  for (int i = 1; i < 8; ++i) EXPECT_GE(w[i - 1], w[i]);
  EXPECT_EQ(call(0), kErrBadArgument);
  std::fill(w.begin(), w.end(), 7);
  a[5] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(call(50), kErrNotFinite);
  EXPECT_EQ(w[0], 7);
  a[5] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(call(50), kErrNotFinite);
  EXPECT_EQ(Svd(Dense<const double>(a.data(), 4, 8), Dense(u.data(), 4, 8), w.data(), Dense(v.data(), 8, 8), 50), kErrSize);
  EXPECT_EQ(Svd(Dense<const double>(a.data(), 8, 8), Dense(u.data(), 8, 7), w.data(), Dense(v.data(), 8, 8), 50),
            kErrSizeMismatch);
}

TEST(Matrix, ProductRefusals) {
  std::vector<float> a(12, 1), c(12, 5);
  EXPECT_EQ(Multiply(Dense<const float>(a.data(), 3, 4), Dense<const float>(a.data(), 3, 4), Dense(c.data(), 3, 4)),
            kErrSizeMismatch);
  EXPECT_EQ(c[0], 5);
  MatrixView<const float> badStride{a.data(), 3, 4, 6, 4};
  EXPECT_EQ(Transpose(badStride, Dense(c.data(), 4, 3)), kErrStep);
  EXPECT_EQ(Transpose(Dense<const float>(nullptr, 3, 4), Dense(c.data(), 4, 3)), kErrNullPointer);
  // In place: a square matrix times itself into itself.
  std::vector<float> sq = {1, 2, 3, 4};
  ASSERT_EQ(Multiply(Dense<const float>(sq.data(), 2, 2), Dense<const float>(sq.data(), 2, 2), Dense(sq.data(), 2, 2)), kOk);
  EXPECT_EQ(sq, (std::vector<float>{7, 10, 15, 22}));
}

}  // namespace
}  // namespace platform::ipp
