/*
 * Models logFar by a Gaussian tail: evaluate scales x by mean and sigma, takes half the erfc of
 * that, and returns the negative log10 plus an offset.
 */
#include "framework/ScoreCurves.h"

#include <cmath>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
const double sqrt2S = std::sqrt(2.0);
}  // namespace

CurveLogErfc::CurveLogErfc() : CurveBase("LogErfc") { valuesPerKnotM = 3; }

double CurveLogErfc::erfcApproximation(double zA) {
  const double t = 1.0 / (1.0 + 0.5 * zA);
  const double p =
      1.00002368 +
      t * (0.37409196 +
           t * (0.09678418 +
                t * (-0.18628806 +
                     t * (0.27886807 + t * (-1.13520398 + t * (1.48851587 + t * (-0.82215223 + t * 0.17087277)))))));
  return t * std::exp(t * p - zA * zA - 1.26551223);
}

double CurveLogErfc::evaluate(double xA) const {
  const double z = (xA - meanM) / (sqrt2S * sigmaM);
  // The approximation holds for z of 0 or more, so a negative z uses the symmetry erfc(-z) = 2 -
  // erfc(z). At x equal to the mean, z is 0, the tail 0.5 and the result about 0.301 plus the
  // offset.
  const double tail = z >= 0.0 ? 0.5 * erfcApproximation(z) : 1.0 - 0.5 * erfcApproximation(-z);
  return -std::log10(tail) + offsetM;
}

double CurveLogErfc::derivative(double) const { return 0.0; }

void CurveLogErfc::range(double& firstA, double& lastA) const {
  firstA = 0.0;
  lastA = 1.0;
}

int CurveLogErfc::getParameters(double* valuesA, int capacityA) const {
  if (capacityA < 3 || valuesA == nullptr) return 0;
  valuesA[0] = offsetM;
  valuesA[1] = meanM;
  valuesA[2] = sigmaM;
  return 3;
}

void CurveLogErfc::setParameters(const double* valuesA, int countA) {
  // Fewer than three values leave the earlier parameters in force.
  if (valuesA == nullptr || countA < 3) return;
  offsetM = valuesA[0];
  meanM = valuesA[1];
  sigmaM = valuesA[2];
}
