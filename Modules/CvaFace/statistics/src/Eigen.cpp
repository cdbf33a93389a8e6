#include "statistics/Eigen.h"

#include <cmath>
#include <utility>

#include "statistics/Numeric.h"
#include "SortColumns.h"

namespace {

// Norm of (a, b) from the ratio of the smaller to the larger.
double rotationNorm(double a, double b) {
  const double absA = std::fabs(a), absB = std::fabs(b);
  if (absA > absB) return absA * std::sqrt(1.0 + sqr(absB / absA));
  return absB == 0.0 ? 0.0 : absB * std::sqrt(1.0 + sqr(absA / absB));
}

// Householder reduction of z (lower triangle, n x n) to tridiagonal form,
// accumulating the transformations in z: diagonal in d, sub-diagonal in e
// (e[0] = 0).
void tridiagonalise(Array2D<double>& z, double* d, double* e, unsigned n) {
  for (unsigned i = n - 1; i > 0; --i) {
    const unsigned l = i - 1;
    double h = 0.0;
    if (l > 0) {
      double scale = 0.0;
      for (unsigned k = 0; k <= l; ++k) scale += std::fabs(z(i, k));
      if (scale == 0.0) {
        e[i] = z(i, l);
      } else {
        for (unsigned k = 0; k <= l; ++k) {
          z(i, k) /= scale;
          h += z(i, k) * z(i, k);
        }
        double f = z(i, l);
        double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        z(i, l) = f - g;
        f = 0.0;
        for (unsigned j = 0; j <= l; ++j) {
          z(j, i) = z(i, j) / h;
          g = 0.0;
          for (unsigned k = 0; k <= j; ++k) g += z(j, k) * z(i, k);
          for (unsigned k = j + 1; k <= l; ++k) g += z(k, j) * z(i, k);
          e[j] = g / h;
          f += e[j] * z(i, j);
        }
        const double hh = f / (h + h);
        for (unsigned j = 0; j <= l; ++j) {
          f = z(i, j);
          e[j] = g = e[j] - hh * f;
          for (unsigned k = 0; k <= j; ++k) z(j, k) -= f * e[k] + g * z(i, k);
        }
      }
    } else {
      e[i] = z(i, l);
    }
    d[i] = h;
  }
  d[0] = 0.0;
  e[0] = 0.0;
  for (unsigned i = 0; i < n; ++i) {
    if (d[i] != 0.0) {
      for (unsigned j = 0; j < i; ++j) {
        double g = 0.0;
        for (unsigned k = 0; k < i; ++k) g += z(i, k) * z(k, j);
        for (unsigned k = 0; k < i; ++k) z(k, j) -= g * z(k, i);
      }
    }
    d[i] = z(i, i);
    z(i, i) = 1.0;
    for (unsigned j = 0; j < i; ++j) z(j, i) = z(i, j) = 0.0;
  }
}

// QL with implicit shifts on the tridiagonal (d, e), rotations into z.
void tridiagonalQl(Array2D<double>& z, double* d, double* e, unsigned n) {
  for (unsigned i = 1; i < n; ++i) e[i - 1] = e[i];
  e[n - 1] = 0.0;
  for (unsigned l = 0; l < n; ++l) {
    unsigned iterations = 0;
    unsigned m;
    do {
      for (m = l; m + 1 < n; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) + dd == dd) break;
      }
      if (m == l) break;
      if (iterations++ == 50) throw 1;
      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = std::sqrt(g * g + 1.0);
      g = d[m] - d[l] + e[l] / (g + sign(r, g));
      double s = 1.0, c = 1.0, p = 0.0;
      bool deflated = false;
      for (unsigned i = m; i-- > l;) {
        double f = s * e[i];
        const double b = c * e[i];
        e[i + 1] = r = rotationNorm(f, g);
        if (r == 0.0) {
          d[i + 1] -= p;
          e[m] = 0.0;
          deflated = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        d[i + 1] = g + (p = s * r);
        g = c * r - b;
        for (unsigned k = 0; k < n; ++k) {
          f = z(k, i + 1);
          z(k, i + 1) = s * z(k, i) + c * f;
          z(k, i) = c * z(k, i) - s * f;
        }
      }
      if (deflated) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0;
    } while (true);
  }
}

void normaliseColumns(Array2D<double>& v, unsigned n) {
  for (unsigned j = 0; j < n; ++j) {
    double sum = 0.0;
    for (unsigned i = 0; i < n; ++i) sum += v(i, j) * v(i, j);
    const double length = std::sqrt(sum);
    for (unsigned i = 0; i < n; ++i) v(i, j) /= length;
  }
}

// Shared body of both variants; e has n elements.
void eigenWithScratch(const Array2D<double>& matrix, Array2D<double>& v, Array<double>& values, double* e) {
  const unsigned n = matrix.dimension(0);
  if (n == 1) {
    v(0, 0) = 1.0;
    values[0] = matrix(0, 0);
    return;
  }
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j <= i; ++j) v(i, j) = matrix(i, j);
  tridiagonalise(v, values.begin(), e, n);
  tridiagonalQl(v, values.begin(), e, n);
  sortEigenDescending(v, values);
  normaliseColumns(v, n);
}

void shapeOutputs(const Array2D<double>& matrix, Array2D<double>& v, Array<double>& values) {
  v.resize(matrix, false);
  const unsigned n = matrix.dimension(0);
  values.resize(&n, 1, false);
}

}  // namespace

void symmetricEigen(Array2D<double>& matrix, Array2D<double>& eigenvectors, Array<double>& eigenvalues) {
  shapeOutputs(matrix, eigenvectors, eigenvalues);
  const unsigned n = matrix.dimension(0);
  const double lastDiagonal = matrix(n - 1, n - 1);
  eigenWithScratch(matrix, eigenvectors, eigenvalues, matrix.row(n - 1));
  matrix(n - 1, n - 1) = lastDiagonal;
}

void symmetricEigen(const Array2D<double>& matrix, Array2D<double>& eigenvectors, Array<double>& eigenvalues,
                    Array<double>& work) {
  shapeOutputs(matrix, eigenvectors, eigenvalues);
  work.resize(eigenvalues, false);
  eigenWithScratch(matrix, eigenvectors, eigenvalues, work.begin());
}

void sortEigenDescending(Array2D<double>& eigenvectors, Array<double>& eigenvalues) {
  sortDescendingWithColumns(eigenvalues, {{eigenvectors, eigenvalues.size()}});
}

double symmetricDeterminant(Array2D<double>& matrix, Array2D<double>& eigenvectors, Array<double>& eigenvalues) {
  const unsigned n = matrix.dimension(0);
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < i; ++j) matrix(j, i) = matrix(i, j);
  symmetricEigen(matrix, eigenvectors, eigenvalues);
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < i; ++j) matrix(i, j) = matrix(j, i);
  double product = 1.0;
  for (unsigned i = 0; i < n; ++i) product *= eigenvalues[i];
  return product;
}

double eigenResidual(const Array2D<double>& matrix, const Array2D<double>& eigenvectors,
                     const Array<double>& eigenvalues, unsigned k) {
  const unsigned n = eigenvalues.dimension(0);
  double sum = 0.0;
  for (unsigned i = 0; i < n; ++i) {
    double product = 0.0;
    for (unsigned j = 0; j < n; ++j) product += (j > i ? matrix(j, i) : matrix(i, j)) * eigenvectors(j, k);
    sum += sqr(product - eigenvalues[k] * eigenvectors(i, k));
  }
  return std::sqrt(sum);
}
