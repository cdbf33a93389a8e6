#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PythonReference.h"
#include "statistics/Eigen.h"
#include "statistics/PseudoInverse.h"
#include "statistics/Svd.h"

namespace {

using statistics_testing::HavePythonReference;
using statistics_testing::RunPythonReference;

Array2D<double> Matrix(unsigned rows, unsigned columns, const std::vector<double>& values, std::size_t from = 0) {
  Array2D<double> a(rows, columns);
  for (unsigned i = 0; i < a.size(); ++i) a[i] = values[from + i];
  return a;
}

double FrobeniusNorm(const Array2D<double>& a) {
  double sum = 0;
  for (double x : a) sum += x * x;
  return std::sqrt(sum);
}

// Maximum of |Xᵀ·X - I| over the first `count` columns.
double OrthonormalityError(const Array2D<double>& x, unsigned count) {
  double worst = 0;
  for (unsigned i = 0; i < count; ++i)
    for (unsigned j = 0; j < count; ++j) {
      double dot = 0;
      for (unsigned r = 0; r < x.numRows(); ++r) dot += x(r, i) * x(r, j);
      worst = std::max(worst, std::fabs(dot - (i == j)));
    }
  return worst;
}

struct EighCase {
  unsigned n;
  int seed;
  const char* kind;
};

TEST(SymmetricEigenTest, MatchesNumpyEighOnSeededMatrices) {
  if (!HavePythonReference()) GTEST_SKIP() << "no python3 with numpy";
  for (const EighCase& c : {EighCase{1, 1, "random"}, EighCase{2, 2, "random"}, EighCase{3, 3, "random"},
                            EighCase{7, 4, "random"}, EighCase{40, 5, "random"}, EighCase{6, 6, "rankdef"},
                            EighCase{25, 7, "rankdef"}, EighCase{9, 8, "repeated"}, EighCase{30, 9, "repeated"}}) {
    SCOPED_TRACE(std::string(c.kind) + " n=" + std::to_string(c.n));
    const auto reference = RunPythonReference("linalg_reference.py", {"eigh", std::to_string(c.n),
                                                                       std::to_string(c.seed), c.kind});
    ASSERT_EQ(reference.size(), 1 + c.n * c.n + c.n);
    const Array2D<double> a = Matrix(c.n, c.n, reference, 1);
    const double tolerance = 1e-12 * FrobeniusNorm(a) * std::max(1u, c.n / 4);
    Array2D<double> vectors, inPlaceVectors;
    Array<double> values, inPlaceValues, work;
    symmetricEigen(a, vectors, values, work);
    Array2D<double> scratch(a);
    symmetricEigen(scratch, inPlaceVectors, inPlaceValues);
    for (unsigned k = 0; k < c.n; ++k) {
      EXPECT_NEAR(values[k], reference[1 + c.n * c.n + k], tolerance) << k;
      EXPECT_LE(eigenResidual(a, vectors, values, k), tolerance) << k;
      EXPECT_EQ(inPlaceValues[k], values[k]) << k;
    }
    EXPECT_LE(OrthonormalityError(vectors, c.n), 1e-12 * c.n);
    EXPECT_EQ(scratch(c.n - 1, c.n - 1), a(c.n - 1, c.n - 1));

    for (auto* jacobi : {&jacobiEigen, &thresholdJacobiEigen}) {
      Array2D<double> changed(a), v;
      Array<double> d;
      jacobi(changed, v, d);
      for (unsigned k = 0; k < c.n; ++k) {
        EXPECT_NEAR(d[k], reference[1 + c.n * c.n + k], tolerance) << k;
        EXPECT_LE(eigenResidual(a, v, d, k), 10 * tolerance) << k;
      }
      EXPECT_LE(OrthonormalityError(v, c.n), 1e-12 * c.n);
      for (unsigned i = 0; i < c.n; ++i) EXPECT_EQ(changed(i, i), a(i, i));
    }
  }
}

TEST(SymmetricEigenTest, SmallCasesOrderingAndScratch) {
  Array2D<double> one = Matrix(1, 1, {-2.5});
  Array2D<double> v;
  Array<double> d;
  symmetricEigen(one, v, d);
  EXPECT_EQ(d[0], -2.5);
  EXPECT_EQ(v(0, 0), 1.0);

  // Diagonal with two equal largest values: the later one comes first.
  const Array2D<double> diagonal = Matrix(3, 3, {5, 0, 0, 0, 1, 0, 0, 0, 5});
  Array<double> work;
  symmetricEigen(diagonal, v, d, work);
  EXPECT_EQ(d[0], 5.0);
  EXPECT_EQ(d[1], 5.0);
  EXPECT_EQ(d[2], 1.0);
  EXPECT_EQ(std::fabs(v(2, 0)), 1.0);
  EXPECT_EQ(std::fabs(v(0, 1)), 1.0);

  Array2D<double> m = Matrix(3, 3, {4, 9, 9, 1, 3, 9, 2, 5, 6});  // upper triangle is never read
  const Array2D<double> original(m);
  symmetricEigen(original, v, d, work);
  EXPECT_EQ(FrobeniusNorm(original), FrobeniusNorm(m));
  symmetricEigen(m, v, d);
  EXPECT_EQ(m(2, 2), 6.0);
  EXPECT_TRUE(m(2, 0) != 2.0 || m(2, 1) != 5.0);
  EXPECT_EQ(m(0, 1), 9.0);

  Array2D<double> twoByTwo = Matrix(2, 2, {2, 0, 1, 2});
  EXPECT_NEAR(symmetricDeterminant(twoByTwo, v, d), 3.0, 1e-14);
  EXPECT_EQ(twoByTwo(0, 1), 1.0);
  EXPECT_EQ(twoByTwo(1, 0), 1.0);
}

TEST(SymmetricEigenTest, GeneralizedMatchesScipy) {
  if (!HavePythonReference()) GTEST_SKIP() << "no python3 with numpy";
  for (unsigned n : {1u, 2u, 5u, 17u}) {
    SCOPED_TRACE(n);
    const auto reference = RunPythonReference("linalg_reference.py", {"geigh", std::to_string(n), std::to_string(n)});
    ASSERT_EQ(reference.size(), 1 + 2 * n * n + n);
    const Array2D<double> a0 = Matrix(n, n, reference, 1), b0 = Matrix(n, n, reference, 1 + n * n);
    Array2D<double> a(a0), b(b0), w;
    Array<double> lambda;
    const unsigned count = n;
    generalizedSymmetricEigen(a, b, w, lambda, count);
    const double tolerance = 1e-12 * FrobeniusNorm(a0);
    for (unsigned j = 0; j < n; ++j) {
      EXPECT_NEAR(lambda[j], reference[1 + 2 * n * n + j], tolerance) << j;
      double xBx = 0;
      for (unsigned i = 0; i < n; ++i) {
        double ax = 0, bx = 0;
        for (unsigned k = 0; k < n; ++k) {
          ax += a0(i, k) * w(j, k);
          bx += b0(i, k) * w(j, k);
        }
        EXPECT_NEAR(ax, lambda[j] * bx, tolerance);
        xBx += w(j, i) * bx;
      }
      EXPECT_NEAR(xBx, 1.0, 1e-12);
    }
  }
}

TEST(SymmetricEigenTest, JacobiOnDiagonalAndOneByOne) {
  for (auto* jacobi : {&jacobiEigen, &thresholdJacobiEigen}) {
    Array2D<double> one = Matrix(1, 1, {7}), v;
    Array<double> d;
    jacobi(one, v, d);
    EXPECT_EQ(d[0], 7.0);
    EXPECT_EQ(v(0, 0), 1.0);
    Array2D<double> diagonal = Matrix(3, 3, {1, 0, 0, 0, 3, 0, 0, 0, 2});
    jacobi(diagonal, v, d);
    EXPECT_EQ(d[0], 3.0);
    EXPECT_EQ(d[2], 1.0);
    EXPECT_EQ(v(1, 0), 1.0);
    EXPECT_EQ(v(2, 1), 1.0);
  }
}

TEST(SymmetricEigenTest, NonConvergenceThrowsOne) {
  Array2D<double> a = Matrix(3, 3, {1, 0, 0, NAN, 2, 0, 1, 1, 3});
  Array2D<double> v;
  Array<double> d, work;
  EXPECT_THROW(
      try { symmetricEigen(a, v, d, work); } catch (int e) {
        EXPECT_EQ(e, 1);
        throw;
      },
      int);
  // A view keeps its shape: outputs of the wrong shape are refused.
  Array2D<double> storage(2, 2);
  Array2DReference<double> wrongShape(storage);
  EXPECT_THROW(symmetricEigen(Matrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), wrongShape, d, work), int);
}

struct SvdCase {
  unsigned rows, columns;
  int seed;
  const char* kind;
};

TEST(SvdTest, MatchesNumpySvdAndPinv) {
  if (!HavePythonReference()) GTEST_SKIP() << "no python3 with numpy";
  for (const SvdCase& c : {SvdCase{1, 1, 1, "random"}, SvdCase{4, 3, 2, "random"}, SvdCase{3, 3, 3, "random"},
                           SvdCase{40, 12, 4, "random"}, SvdCase{3, 7, 5, "random"}, SvdCase{10, 6, 6, "rankdef"},
                           SvdCase{8, 8, 7, "rankdef"}, SvdCase{4, 9, 8, "rankdef"}, SvdCase{6, 12, 11, "rankdef"}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.rows) + "x" + std::to_string(c.columns));
    const auto reference = RunPythonReference(
        "linalg_reference.py",
        {"svd", std::to_string(c.rows), std::to_string(c.columns), std::to_string(c.seed), c.kind});
    const unsigned count = c.rows * c.columns, singular = std::min(c.rows, c.columns);
    ASSERT_EQ(reference.size(), 2 * count + singular);
    const Array2D<double> a = Matrix(c.rows, c.columns, reference);
    const double scale = FrobeniusNorm(a);

    if (c.rows >= c.columns) {
      Array2D<double> u, v;
      Array<double> w;
      svd(a, u, v, w);
      for (unsigned k = 0; k < singular; ++k) EXPECT_NEAR(w[k], reference[count + k], 1e-12 * scale) << k;
      for (unsigned i = 0; i < c.rows; ++i)
        for (unsigned j = 0; j < c.columns; ++j) {
          double sum = 0;
          for (unsigned l = 0; l < c.columns; ++l) sum += u(i, l) * w[l] * v(j, l);
          EXPECT_NEAR(sum, a(i, j), 1e-12 * scale);
        }
      EXPECT_LE(OrthonormalityError(v, c.columns), 1e-12 * c.columns);
      EXPECT_LE(OrthonormalityError(u, svdRank(a, u, v, w)), 1e-12 * c.columns);
    }

    Array2D<double> inverse;
    const unsigned rank = pseudoInverse(a, inverse);
    EXPECT_EQ(rank, std::string(c.kind) == "random" ? singular : std::max(1u, singular / 2));
    ASSERT_EQ(inverse.numRows(), c.columns);
    ASSERT_EQ(inverse.numColumns(), c.rows);
    const double inverseScale = FrobeniusNorm(Matrix(c.columns, c.rows, reference, count + singular));
    for (unsigned i = 0; i < count; ++i)
      EXPECT_NEAR(inverse[i], reference[count + singular + i], 1e-10 * inverseScale) << i;
  }
}

TEST(SvdTest, SignsTiesAndZeroMatrix) {
  struct Case {
    std::vector<double> a;
    std::vector<double> w, u, v;  // after svdDecompose, unsorted
  };
  for (const Case& c : {Case{{1, 0, 0, 1}, {1, 1}, {-1, 0, 0, -1}, {-1, 0, 0, -1}},
                        Case{{0, 1, 1, 0}, {1, 1}, {0, -1, 1, 0}, {1, 0, 0, -1}},
                        Case{{0, 0, 0, 0}, {0, 0}, {1, 0, 0, 1}, {1, 0, 0, 1}}}) {
    Array2D<double> u(2, 2), v(2, 2);
    Array<double> w(2u);
    svdDecompose(Matrix(2, 2, c.a), u, v, w);
    for (unsigned i = 0; i < 4; ++i) {
      EXPECT_EQ(u[i], c.u[i]) << i;
      EXPECT_EQ(v[i], c.v[i]) << i;
    }
    EXPECT_EQ(w[0], c.w[0]);
    EXPECT_EQ(w[1], c.w[1]);
  }
  Array2D<double> u, v;
  Array<double> w;
  svd(Matrix(2, 2, {1, 0, 0, 3}), u, v, w);
  EXPECT_EQ(w[0], 3.0);
  EXPECT_EQ(w[1], 1.0);
  EXPECT_EQ(u(1, 0), -1.0);
  EXPECT_EQ(v(0, 1), -1.0);

  const Array2D<double> zero = Matrix(3, 2, {0, 0, 0, 0, 0, 0});
  svd(zero, u, v, w);
  EXPECT_EQ(svdRank(zero, u, v, w), 0u);
  Array2D<double> inverse;
  EXPECT_EQ(pseudoInverse(zero, inverse), 0u);
  for (double x : inverse) EXPECT_EQ(x, 0.0);
}

TEST(SvdTest, RankRule) {
  struct Case {
    std::vector<double> w;
    unsigned rank;
  };
  for (const Case& c : {Case{{3, 2, 0}, 2}, Case{{1, 1e-15}, 2}, Case{{1, 1e-17}, 1}, Case{{2, 1, -1}, 1},
                        Case{{2, NAN}, 0}, Case{{0, 0}, 0}}) {
    Array<double> w(unsigned(c.w.size()));
    std::copy(c.w.begin(), c.w.end(), w.begin());
    const Array2D<double> a(1, unsigned(c.w.size()));
    EXPECT_EQ(svdRank(a, a, a, w), c.rank);
  }
}

TEST(WhiteningTest, DiagonalCasesAndMirroring) {
  struct Case {
    std::vector<double> a;
    unsigned rank;
    std::vector<double> lambda, wwt;  // W·Wᵀ
  };
  for (const Case& c : {Case{{4, 0, 0, 1}, 2, {4, 1}, {0.25, 0, 0, 1}},
                        Case{{4, 0, 0, 0}, 1, {4, 4}, {0.25, 0, 0, 0.25}},
                        Case{{0, 0, 0, 0}, 0, {0, 0}, {1, 0, 0, 1}}}) {
    Array2D<double> a = Matrix(2, 2, c.a), w;
    Array<double> lambda;
    EXPECT_EQ(whitening(a, w, lambda), c.rank);
    for (unsigned i = 0; i < 2; ++i) EXPECT_EQ(lambda[i], c.lambda[i]);
    for (unsigned i = 0; i < 2; ++i)
      for (unsigned j = 0; j < 2; ++j)
        EXPECT_NEAR(w(i, 0) * w(j, 0) + w(i, 1) * w(j, 1), c.wwt[2 * i + j], 1e-15);
  }
  Array2D<double> lower = Matrix(3, 3, {2, 7, 7, 1, 3, 7, 0.5, 0.25, 4}), w;
  Array<double> lambda;
  EXPECT_EQ(whitening(lower, w, lambda), 3u);
  EXPECT_EQ(lower(0, 1), 1.0);
  EXPECT_EQ(lower(1, 2), 0.25);
  // W·Wᵀ inverts the matrix on a full rank.
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j) {
      double sum = 0;
      for (unsigned k = 0; k < 3; ++k)
        for (unsigned l = 0; l < 3; ++l) sum += lower(i, k) * w(k, l) * w(j, l);
      EXPECT_NEAR(sum, i == j, 1e-13);
    }
}

}  // namespace
