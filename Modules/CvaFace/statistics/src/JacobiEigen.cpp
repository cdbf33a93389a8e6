#include <cmath>

#include "statistics/Eigen.h"
#include "statistics/Numeric.h"

namespace {

void startFromDiagonal(const Array2D<double>& a, Array2D<double>& v, Array<double>& d) {
  v.resize(a, false);
  const unsigned n = a.dimension(0);
  d.resize(&n, 1, false);
  v.fill(0.0);
  for (unsigned i = 0; i < n; ++i) {
    v(i, i) = 1.0;
    d[i] = a(i, i);
  }
}

void rotate(double& x, double& y, double s, double tau) {
  const double g = x, h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}

double upperOffDiagonalSum(const Array2D<double>& a, unsigned n) {
  double sum = 0.0;
  for (unsigned p = 0; p + 1 < n; ++p)
    for (unsigned q = p + 1; q < n; ++q) sum += std::fabs(a(p, q));
  return sum;
}

// Rotates a(p, q) away (upper triangle) and accumulates into v, d and z.
void jacobiRotation(Array2D<double>& a, Array2D<double>& v, Array<double>& d, Array<double>& z, unsigned p,
                    unsigned q, unsigned n) {
  const double g = 100.0 * std::fabs(a(p, q));
  double h = d[q] - d[p];
  double t;
  if (std::fabs(h) + g == std::fabs(h)) {
    t = a(p, q) / h;
  } else {
    const double theta = 0.5 * h / a(p, q);
    t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
    if (theta < 0.0) t = -t;
  }
  const double c = 1.0 / std::sqrt(1 + t * t), s = t * c, tau = s / (1.0 + c);
  h = t * a(p, q);
  z[p] -= h;
  z[q] += h;
  d[p] -= h;
  d[q] += h;
  a(p, q) = 0.0;
  for (unsigned j = 0; j < p; ++j) rotate(a(j, p), a(j, q), s, tau);
  for (unsigned j = p + 1; j < q; ++j) rotate(a(p, j), a(j, q), s, tau);
  for (unsigned j = q + 1; j < n; ++j) rotate(a(p, j), a(q, j), s, tau);
  for (unsigned j = 0; j < n; ++j) rotate(v(j, p), v(j, q), s, tau);
}

double& lower(Array2D<double>& a, unsigned i, unsigned j) { return i >= j ? a(i, j) : a(j, i); }

// Threshold-Jacobi rotation annihilating a(l, k), l > k.
void thresholdRotation(Array2D<double>& a, Array2D<double>& v, Array<double>& d, unsigned k, unsigned l,
                       unsigned n) {
  const double alk = a(l, k);
  const double mu = 0.5 * (d[k] - d[l]);
  double omega = alk / std::hypot(alk, mu);
  if (mu >= 0.0) omega = -omega;
  const double s = omega / std::sqrt(2.0 * (1.0 + std::sqrt(1.0 - omega * omega)));
  const double c = std::sqrt(1.0 - s * s);
  for (unsigned m = 0; m < n; ++m) {
    if (m == k || m == l) continue;
    double& mk = lower(a, m, k);
    double& ml = lower(a, m, l);
    const double x = mk, y = ml;
    mk = c * x - s * y;
    ml = s * x + c * y;
  }
  for (unsigned m = 0; m < n; ++m) {
    const double x = v(m, k), y = v(m, l);
    v(m, k) = c * x - s * y;
    v(m, l) = c * y + s * x;
  }
  const double dk = d[k], dl = d[l];
  d[k] = c * c * dk + s * s * dl - 2.0 * s * c * alk;
  d[l] = c * c * dl + s * s * dk + 2.0 * s * c * alk;
  a(l, k) = alk * (c * c - s * s) + (dk - dl) * s * c;
}

}  // namespace

void jacobiEigen(Array2D<double>& a, Array2D<double>& v, Array<double>& d) {
  startFromDiagonal(a, v, d);
  const unsigned n = a.dimension(0);
  Array<double> b(d), z(n);
  z.fill(0.0);
  for (unsigned sweep = 1; sweep <= 50; ++sweep) {
    const double offSum = upperOffDiagonalSum(a, n);
    if (offSum == 0.0) break;
    const double threshold = sweep < 4 ? 0.2 * offSum / (double(n) * n) : 0.0;
    for (unsigned p = 0; p + 1 < n; ++p)
      for (unsigned q = p + 1; q < n; ++q) {
        const double g = 100.0 * std::fabs(a(p, q));
        if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q]))
          a(p, q) = 0.0;
        else if (std::fabs(a(p, q)) > threshold)
          jacobiRotation(a, v, d, z, p, q, n);
      }
    for (unsigned p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0;
    }
    if (sweep == 50 && upperOffDiagonalSum(a, n) != 0.0) throw 1;
  }
  sortEigenDescending(v, d);
}

void thresholdJacobiEigen(Array2D<double>& a, Array2D<double>& v, Array<double>& d) {
  startFromDiagonal(a, v, d);
  const unsigned n = a.dimension(0);
  double sq = 0.0;
  for (unsigned l = 1; l < n; ++l)
    for (unsigned k = 0; k < l; ++k) sq += a(l, k) * a(l, k);
  if (sq > 0.0) {
    const double vStart = std::sqrt(4.0 * sq), vFinal = vStart / n;
    double threshold = vStart;
    do {
      threshold /= n;
      for (bool rotated = true; rotated;) {
        rotated = false;
        for (unsigned k = 0; k + 1 < n; ++k)
          for (unsigned l = k + 1; l < n; ++l)
            if (std::fabs(a(l, k)) >= threshold) {
              thresholdRotation(a, v, d, k, l, n);
              rotated = true;
            }
      }
    } while (vFinal + threshold != vFinal);
  }
  sortEigenDescending(v, d);
}
