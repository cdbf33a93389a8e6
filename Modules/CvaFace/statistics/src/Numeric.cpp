#include "statistics/Numeric.h"

#include <cmath>

double sqr(double x) { return x * x; }

double clamp(double a, double b, double c) {
  const double m = b > a ? b : a;
  return m > c ? c : m;
}

double kroneckerDelta(int i, int j) { return i == j ? 1.0 : 0.0; }

double sign(double a, double b) { return b > 0 ? std::fabs(a) : -std::fabs(a); }
