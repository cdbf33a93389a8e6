#include "statistics/Svd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "statistics/Eigen.h"
#include "statistics/Numeric.h"
#include "SortColumns.h"

namespace {

unsigned svdRowsOf(const Array2D<double>& a) { return a.numDimensions() == 2 ? a.dimension(0) : 0; }
unsigned columnsOf(const Array2D<double>& a) { return a.numDimensions() == 2 ? a.dimension(1) : 0; }

// Rotates columns i and j of x (rows rows) by (c, s).
void rotateColumns(Array2D<double>& x, unsigned rows, unsigned i, unsigned j, double c, double s) {
  for (unsigned r = 0; r < rows; ++r) {
    const double y = x(r, i), z = x(r, j);
    x(r, i) = y * c + z * s;
    x(r, j) = z * c - y * s;
  }
}

// Householder bidiagonalisation of u (m x n) in place; returns the norm estimate.
double bidiagonalise(Array2D<double>& u, Array<double>& w, std::vector<double>& rv1, unsigned m, unsigned n) {
  double g = 0.0, scale = 0.0, anorm = 0.0;
  for (unsigned i = 0; i < n; ++i) {
    const unsigned l = i + 1;
    rv1[i] = scale * g;
    g = scale = 0.0;
    double s = 0.0;
    if (i < m) {
      for (unsigned k = i; k < m; ++k) scale += std::fabs(u(k, i));
      if (scale != 0.0) {
        for (unsigned k = i; k < m; ++k) {
          u(k, i) /= scale;
          s += u(k, i) * u(k, i);
        }
        const double f = u(i, i);
        g = -sign(std::sqrt(s), f);
        const double h = f * g - s;
        u(i, i) = f - g;
        for (unsigned j = l; j < n; ++j) {
          s = 0.0;
          for (unsigned k = i; k < m; ++k) s += u(k, i) * u(k, j);
          const double factor = s / h;
          for (unsigned k = i; k < m; ++k) u(k, j) += factor * u(k, i);
        }
        for (unsigned k = i; k < m; ++k) u(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0.0;
    if (i < m && i + 1 != n) {
      for (unsigned k = l; k < n; ++k) scale += std::fabs(u(i, k));
      if (scale != 0.0) {
        for (unsigned k = l; k < n; ++k) {
          u(i, k) /= scale;
          s += u(i, k) * u(i, k);
        }
        const double f = u(i, l);
        g = -sign(std::sqrt(s), f);
        const double h = f * g - s;
        u(i, l) = f - g;
        for (unsigned k = l; k < n; ++k) rv1[k] = u(i, k) / h;
        for (unsigned j = l; j < m; ++j) {
          s = 0.0;
          for (unsigned k = l; k < n; ++k) s += u(j, k) * u(i, k);
          for (unsigned k = l; k < n; ++k) u(j, k) += s * rv1[k];
        }
        for (unsigned k = l; k < n; ++k) u(i, k) *= scale;
      }
    }
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  return anorm;
}

void accumulateRight(const Array2D<double>& u, Array2D<double>& v, const std::vector<double>& rv1, unsigned n) {
  double g = 0.0;
  unsigned l = n;
  for (unsigned i = n; i-- > 0;) {
    if (i + 1 < n) {
      if (g != 0.0) {
        for (unsigned j = l; j < n; ++j) v(j, i) = (u(i, j) / u(i, l)) / g;
        for (unsigned j = l; j < n; ++j) {
          double s = 0.0;
          for (unsigned k = l; k < n; ++k) s += u(i, k) * v(k, j);
          for (unsigned k = l; k < n; ++k) v(k, j) += s * v(k, i);
        }
      }
      for (unsigned j = l; j < n; ++j) v(i, j) = v(j, i) = 0.0;
    }
    v(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }
}

void accumulateLeft(Array2D<double>& u, const Array<double>& w, unsigned m, unsigned n) {
  for (unsigned i = std::min(m, n); i-- > 0;) {
    const unsigned l = i + 1;
    double g = w[i];
    for (unsigned j = l; j < n; ++j) u(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (unsigned j = l; j < n; ++j) {
        double s = 0.0;
        for (unsigned k = l; k < m; ++k) s += u(k, i) * u(k, j);
        const double f = (s / u(i, i)) * g;
        for (unsigned k = i; k < m; ++k) u(k, j) += f * u(k, i);
      }
      for (unsigned j = i; j < m; ++j) u(j, i) *= g;
    } else {
      for (unsigned j = i; j < m; ++j) u(j, i) = 0.0;
    }
    u(i, i) += 1.0;
  }
}

// Cancels rv1[l] by rotations when w[l - 1] is negligible.
void cancelSuperdiagonal(Array2D<double>& u, Array<double>& w, std::vector<double>& rv1, double anorm, unsigned l,
                         unsigned k, unsigned m) {
  const unsigned nm = l - 1;
  double c = 0.0, s = 1.0;
  for (unsigned i = l; i <= k; ++i) {
    const double f = s * rv1[i];
    rv1[i] = c * rv1[i];
    if (std::fabs(f) + anorm == anorm) break;
    const double g = w[i];
    double h = std::hypot(f, g);
    w[i] = h;
    h = 1.0 / h;
    c = g * h;
    s = -f * h;
    rotateColumns(u, m, nm, i, c, s);
  }
}

// One implicit-shift QR sweep on the bidiagonal block l..k.
void qrSweep(Array2D<double>& u, Array2D<double>& v, Array<double>& w, std::vector<double>& rv1, unsigned l,
             unsigned k, unsigned m, unsigned n) {
  double x = w[l];
  const unsigned nm = k - 1;
  double y = w[nm], z = w[k], g = rv1[nm], h = rv1[k];
  double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
  g = std::hypot(f, 1.0);
  f = ((x - z) * (x + z) + h * ((y / (f + sign(g, f))) - h)) / x;
  double c = 1.0, s = 1.0;
  for (unsigned j = l; j <= nm; ++j) {
    const unsigned i = j + 1;
    g = rv1[i];
    y = w[i];
    h = s * g;
    g = c * g;
    z = std::hypot(f, h);
    rv1[j] = z;
    c = f / z;
    s = h / z;
    f = x * c + g * s;
    g = g * c - x * s;
    h = y * s;
    y *= c;
    rotateColumns(v, n, j, i, c, s);
    z = std::hypot(f, h);
    w[j] = z;
    if (z != 0.0) {
      z = 1.0 / z;
      c = f * z;
      s = h * z;
    }
    f = c * g + s * y;
    x = c * y - s * g;
    rotateColumns(u, m, j, i, c, s);
  }
  rv1[l] = 0.0;
  rv1[k] = f;
  w[k] = x;
}

void diagonalise(Array2D<double>& u, Array2D<double>& v, Array<double>& w, std::vector<double>& rv1, double anorm,
                 unsigned m, unsigned n) {
  for (unsigned k = n; k-- > 0;) {
    for (unsigned sweep = 1;; ++sweep) {
      unsigned l = k;
      bool cancel = true;
      for (;; --l) {
        if (std::fabs(rv1[l]) + anorm == anorm) {
          cancel = false;
          break;
        }
        if (std::fabs(w[l - 1]) + anorm == anorm) break;
      }
      if (cancel) cancelSuperdiagonal(u, w, rv1, anorm, l, k, m);
      if (l == k) {
        if (w[k] < 0.0) {
          w[k] = -w[k];
          for (unsigned j = 0; j < n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      if (sweep == 30) throw std::uint32_t(k);
      qrSweep(u, v, w, rv1, l, k, m, n);
    }
  }
}

// Shared rank rule over a decreasing vector.
template <class Accept>
unsigned countSignificant(const Array<double>& v, unsigned count, Accept extraTest) {
  double noise = 0.0;
  for (unsigned i = 0; i < count; ++i)
    if (!(v[i] > 0.0)) {
      noise = std::fabs(v[count - 1]);
      break;
    }
  double sum = 0.0;
  unsigned rank = 0;
  for (; rank < count; ++rank) {
    const double value = v[rank];
    if (!(value > noise) || !(sum + value > sum) || !extraTest(rank)) break;
    sum += value;
  }
  return rank;
}

}  // namespace

void svdDecompose(const Array2D<double>& a, Array2D<double>& u, Array2D<double>& v, Array<double>& w) {
  const unsigned m = svdRowsOf(a), n = columnsOf(a);
  for (unsigned i = 0; i < m; ++i)
    for (unsigned j = 0; j < n; ++j) u(i, j) = a(i, j);
  std::vector<double> rv1(n);
  const double anorm = bidiagonalise(u, w, rv1, m, n);
  accumulateRight(u, v, rv1, n);
  accumulateLeft(u, w, m, n);
  diagonalise(u, v, w, rv1, anorm, m, n);
}

void svd(const Array2D<double>& a, Array2D<double>& u, Array2D<double>& v, Array<double>& w) {
  const unsigned m = svdRowsOf(a), n = columnsOf(a);
  u.resize(m, n, false);
  v.resize(n, n, false);
  w.resize(&n, 1, false);
  svdDecompose(a, u, v, w);
  sortSingularValues(u, v, w);
}

void sortSingularValues(Array2D<double>& u, Array2D<double>& v, Array<double>& w) {
  sortDescendingWithColumns(w, {{v, w.size()}, {u, svdRowsOf(u)}});
}

unsigned svdRank(const Array2D<double>& a, const Array2D<double>&, const Array2D<double>&, const Array<double>& w) {
  return countSignificant(w, columnsOf(a), [](unsigned) { return true; });
}

unsigned eigenRank(const Array2D<double>& a, const Array2D<double>& v, const Array<double>& lambda) {
  return countSignificant(lambda, lambda.size(),
                          [&](unsigned i) { return lambda[i] > eigenResidual(a, v, lambda, i); });
}

unsigned whitening(Array2D<double>& a, Array2D<double>& w, Array<double>& lambda) {
  const unsigned d = svdRowsOf(a);
  w.resize(a, false);
  lambda.resize(&d, 1, false);
  if (d == 0) return 0;
  for (unsigned i = 0; i < d; ++i)
    for (unsigned j = 0; j < i; ++j) a(j, i) = a(i, j);
  Array<double> work;
  symmetricEigen(a, w, lambda, work);
  const unsigned rank = eigenRank(a, w, lambda);
  for (unsigned i = rank; i < d; ++i) lambda[i] = lambda[0];
  if (rank == 0) return 0;
  for (unsigned j = d; j-- > 0;) {
    const double factor = 1.0 / std::sqrt(lambda[j]);
    for (unsigned i = 0; i < d; ++i) w(i, j) *= factor;
  }
  return rank;
}
