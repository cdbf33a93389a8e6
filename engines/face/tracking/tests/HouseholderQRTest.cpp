/*
 * Checks a QR factorisation of float matrices through its diagonal, its packed factor and the Q it
 * forms. Seeded random matrices are compared with numpy's answers, then tested on their own for
 * orthonormal columns and for Q times R giving the input back. Small hand-made matrices fix the
 * signs and the zero-column case, and a matrix wider than it is tall must be refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ErrorReport.h"
#include "NumpyRun.h"
#include "face/tracking/HouseholderQR.h"

namespace Calder {
namespace {

using testing::FailsWithReport;

// R from the factor: its diagonal apart, the rest above the diagonal.
double R(const HouseholderQR& qr, int i, int j) {
  // Factor() is read only above the diagonal: the diagonal comes from RDiagonal(), and the cells
  // below it are zero by definition.
  if (i > j) return 0.0;
  return i == j ? qr.RDiagonal()[0][i] : qr.Factor()[i][j];
}

TEST(HouseholderQRTest, AgreesWithNumpyOnSeededMatrices) {
  std::string reason;
  if (!testing::NumpyRun::Available(reason)) GTEST_SKIP() << reason;
  std::mt19937 rng(22145);
  std::vector<MatFloat> matrices;
  for (int t = 0; t < 60; ++t) {
    const int rows = 1 + static_cast<int>(rng() % 80);
    // cols never exceeds rows, because the constructor refuses wide matrices: 10 rows give 1 to 10
    // columns, 80 rows give 1 to 25.
    const int cols = 1 + static_cast<int>(rng() % std::min(rows, 25));
    MatFloat a(rows, cols);
    for (int64_t i = 0; i < a.Count(); ++i) a.Data()[i] = static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 100.0f;
    matrices.push_back(std::move(a));
  }
  testing::NumpyRun numpy;
  ASSERT_TRUE(numpy.Run("qr", matrices));
  const std::vector<double> rdiag = numpy.Read("rdiag.f64"), q = numpy.Read("q.f64");
  size_t rAt = 0, qAt = 0;
  for (size_t t = 0; t < matrices.size(); ++t) {
    const MatFloat& a = matrices[t];
    const int m = a.rows_, n = a.cols_;
    SCOPED_TRACE(::testing::Message() << "matrix " << t << ": " << m << " x " << n);
    const HouseholderQR qr(a);
    // Wrong shape and a filler of 7, so GetQ has to resize Q to m x n and overwrite it.
    MatFloat Q(1, 1, 7.0f);
    qr.GetQ(Q);
    ASSERT_EQ(Q.rows_, m);
    ASSERT_EQ(Q.cols_, n);
    ASSERT_LE(rAt + n, rdiag.size());
    double scale = 0;
    for (int64_t i = 0; i < a.Count(); ++i) scale = std::max(scale, std::fabs(double{a.Data()[i]}));
    for (int k = 0; k < n; ++k) {
      const double ours = qr.RDiagonal()[0][k], theirs = rdiag[rAt + k];
      EXPECT_NEAR(std::fabs(ours), std::fabs(theirs), 1e-5 * std::fabs(theirs)) << "R diagonal " << k;
      // Q's columns are numpy's up to the sign of R's diagonal.
      const double sign = (ours < 0) == (theirs < 0) ? 1.0 : -1.0;
      for (int i = 0; i < m; ++i)
        EXPECT_NEAR(Q[i][k], sign * q[qAt + static_cast<size_t>(i) * n + k], 1e-4) << "Q " << i << ", " << k;
    }
    // Both numpy arrays hold the matrices back to back, n diagonal values and m x n row-major
    // cells each, so the two offsets must advance together.
    rAt += n;
    qAt += static_cast<size_t>(m) * n;
    double orthogonality = 0, product = 0;
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        double dot = 0;
        for (int i = 0; i < m; ++i) dot += double{Q[i][j]} * Q[i][k];
        orthogonality = std::max(orthogonality, std::fabs(dot - (j == k ? 1.0 : 0.0)));
      }
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        double sum = 0;
        for (int k = 0; k <= j; ++k) sum += Q[i][k] * R(qr, k, j);
        product = std::max(product, std::fabs(sum - a[i][j]));
      }
    EXPECT_LE(orthogonality, 1e-5);
    EXPECT_LE(product, 1e-5 * scale);
  }
  EXPECT_EQ(rAt, rdiag.size());
}

TEST(HouseholderQRTest, IdentityAndZeroColumn) {
  MatFloat identity(4, 3, 0.0f);
  for (int k = 0; k < 3; ++k) identity[k][k] = 1.0f;
  const HouseholderQR qr(identity);
  MatFloat Q;
  qr.GetQ(Q);
  for (int k = 0; k < 3; ++k) {
    // A positive leading entry gives a negative diagonal, and Q carries the same sign, so that
    // (-1) x (-1) restores 1.
    EXPECT_EQ(qr.RDiagonal()[0][k], -1.0f);
    EXPECT_EQ(Q[k][k], -1.0f);
  }

  // The columns are (1, 2, 2), a zero column and (2, 1, 2); the first has length sqrt(1 + 4 + 4) =
  // 3, hence the diagonal -3.
  const float cells[] = {1, 0, 2, 2, 0, 1, 2, 0, 2};
  const HouseholderQR withZero(MatFloat(3, 3, cells));
  EXPECT_EQ(withZero.RDiagonal()[0][0], -3.0f);
  EXPECT_EQ(withZero.RDiagonal()[0][1], 0.0f);
  EXPECT_NE(withZero.RDiagonal()[0][2], 0.0f);
  withZero.GetQ(Q);
  // Q must stay orthonormal even where R's diagonal is 0 and the column itself has no direction to
  // normalise.
  double error = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) {
      double dot = 0;
      for (int i = 0; i < 3; ++i) dot += double{Q[i][j]} * Q[i][k];
      error = std::max(error, std::fabs(dot - (j == k ? 1.0 : 0.0)));
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k <= j; ++k) sum += Q[i][k] * R(withZero, k, j);
      error = std::max(error, std::fabs(sum - cells[3 * i + j]));
    }
  EXPECT_LE(error, 1e-5);
}

TEST(HouseholderQRTest, FewerRowsThanColumnsAreRefused) {
  const MatFloat wide(2, 3, 1.0f);
  EXPECT_TRUE(FailsWithReport([&] { HouseholderQR qr(wide); }, "HouseholderQR: rows < cols", "HouseholderQR.cpp"));
  EXPECT_EQ(std::vector<float>(wide.Data(), wide.Data() + 6), std::vector<float>(6, 1.0f));
}

}  // namespace
}  // namespace Calder
