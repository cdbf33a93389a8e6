#include <algorithm>
#include <cmath>
#include <iostream>

#include "statistics/Minimize.h"

namespace {

double minimizeDotOf(const Array<double>& a, const Array<double>& b) {
  double sum = 0.0;
  for (unsigned i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

double maxAbs(double a, double b) { return std::max(std::fabs(a), std::fabs(b)); }

Array<double> identity(unsigned n) {
  Array<double> h(n, n);
  h.fill(0.0);
  for (unsigned i = 0; i < n; ++i) h(i, i) = 1.0;
  return h;
}

bool isIdentity(const Array<double>& h) {
  for (unsigned i = 0; i < h.dimension(0); ++i)
    for (unsigned j = 0; j < h.dimension(1); ++j)
      if (h(i, j) != (i == j ? 1.0 : 0.0)) return false;
  return true;
}

// out = sign·H·v.
void multiply(const Array<double>& h, const Array<double>& v, Array<double>& out, double sign) {
  const unsigned n = v.size();
  for (unsigned i = 0; i < n; ++i) {
    double sum = 0.0;
    for (unsigned j = 0; j < n; ++j) sum += h(i, j) * v[j];
    out[i] = sign * sum;
  }
}

double stepLimit(const Array<double>& x) { return 100.0 * std::max(std::sqrt(minimizeDotOf(x, x)), double(x.size())); }

// Largest |a_i - b_i| / max(|b_i|, 1).
double relativeChange(const Array<double>& a, const Array<double>& b) {
  double test = 0.0;
  for (unsigned i = 0; i < a.size(); ++i) test = std::max(test, std::fabs(a[i] - b[i]) / maxAbs(b[i], 1.0));
  return test;
}

// Runs the chosen search from x (value fx) along d; the result goes to xNew, fNew.
void searchLine(unsigned choice, const Array<double>& x, double fx, const Array<double>& g, Array<double>& d,
                Array<double>& xNew, double& fNew, double stpmax, double rho, const Objective& f,
                const Gradient& df) {
  switch (std::min(choice, 3u)) {
    case backtrackingSearchC: {
      bool check = false;
      lnsrch(x, fx, g, d, xNew, &fNew, stpmax, &check, f);
      std::cerr << "check = " << (check ? 1 : 0) << std::endl;
      break;
    }
    case goldsteinSearchC:
      goldsteinLineSearch(x, fx, g, d, xNew, fNew, f, rho);
      break;
    case brentSearchC:
      xNew = x;
      lineMinimize(xNew, d, &fNew, f);
      break;
    default:
      xNew = x;
      derivativeLineMinimize(xNew, d, fNew, f, df);
      break;
  }
}

}  // namespace

void quasiNewtonMinimize(Array<double>& x, double gtol, int& iterations, double& fret, const Objective& f,
                         const Gradient& df, unsigned maxIterations, unsigned choice) {
  const unsigned n = x.size();
  Array<double> g(x), oldG(x), d(x), xNew(x), y(x), h(x);
  iterations = 0;
  fret = f(x);
  df(x, g);
  Array<double> hessian = identity(n);
  multiply(hessian, g, d, -1.0);
  const double stpmax = stepLimit(x);
  for (unsigned k = 1; k <= maxIterations; ++k) {
    iterations = int(k);
    searchLine(choice, x, fret, g, d, xNew, fret, stpmax, 0.25, f, df);
    for (unsigned i = 0; i < n; ++i) d[i] = xNew[i] - x[i];
    x = xNew;
    double stepTest = 0.0;
    for (unsigned i = 0; i < n; ++i) stepTest = std::max(stepTest, std::fabs(d[i]) / maxAbs(x[i], 1.0));
    if (stepTest < 4e-12) return;
    oldG = g;
    df(x, g);
    const double den = std::max(fret, 1.0);
    double gradientTest = 0.0;
    for (unsigned i = 0; i < n; ++i) gradientTest = std::max(gradientTest, std::fabs(g[i]) * maxAbs(x[i], 1.0) / den);
    if (gradientTest < gtol) return;
    for (unsigned i = 0; i < n; ++i) y[i] = g[i] - oldG[i];
    multiply(hessian, y, h, 1.0);
    const double fac = minimizeDotOf(y, d), fae = minimizeDotOf(y, h), sumY = minimizeDotOf(y, y), sumD = minimizeDotOf(d, d);
    if (fac * fac > 1e-12 * sumY * sumD) {
      const double a = 1.0 / fac, b = 1.0 / fae;
      for (unsigned i = 0; i < n; ++i) y[i] = a * d[i] - b * h[i];
      for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) hessian(i, j) += a * d[i] * d[j] - b * h[i] * h[j] + fae * y[i] * y[j];
    }
    multiply(hessian, g, d, -1.0);
  }
}

void bfgsMinimize(Array<double>& x, double gtol, unsigned& iterations, double& fret, const Objective& f,
                  const Gradient& df, unsigned maxIterations, unsigned choice) {
  const unsigned n = x.size();
  Array<double> g(x), gNew(x), d(x), xNew(x), s(x), y(x), h(x);
  iterations = 0;
  df(x, g);
  const double stpmax = stepLimit(x);
  if (minimizeDotOf(g, g) < gtol * gtol) {
    fret = f(x);
    return;
  }
  Array<double> hessian = identity(n);
  for (;;) {
    multiply(hessian, g, d, -1.0);
    const double fx = std::min(choice, 3u) <= goldsteinSearchC ? f(x) : 0.0;
    searchLine(choice, x, fx, g, d, xNew, fret, stpmax, 0.025, f, df);
    df(xNew, gNew);
    ++iterations;
    if (iterations >= maxIterations || minimizeDotOf(gNew, gNew) <= gtol * gtol || relativeChange(xNew, x) < gtol) {
      x = xNew;
      return;
    }
    for (unsigned i = 0; i < n; ++i) {
      y[i] = gNew[i] - g[i];
      s[i] = xNew[i] - x[i];
    }
    const double sy = minimizeDotOf(s, y), flat = 1e-8 * std::sqrt(minimizeDotOf(s, s) * minimizeDotOf(y, y));
    multiply(hessian, y, h, 1.0);
    // Too little curvature for the scale of the step: restart from the
    // identity. Already there, the same cycle would repeat unchanged, so the
    // step is kept instead.
    const bool restarted = isIdentity(hessian);
    if (sy < flat) hessian = identity(n);
    if (sy < flat && !restarted) continue;
    g = gNew;
    x = xNew;
    if (sy < flat) continue;
    const double yh = minimizeDotOf(y, h);
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j)
        hessian(i, j) += ((1.0 + yh / sy) / sy) * s[i] * s[j] - (h[i] * s[j] + s[i] * h[j]) / sy;
  }
}
