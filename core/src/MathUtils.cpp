/*
 * Supplies degree and radian factors and turns a point (u, v) into its radius and an angle in
 * radians, measured from the positive v axis toward positive u.
 */
#include "core/MathUtils.h"

#include <cmath>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace kqutl {

const double MathUtils::piC = 3.1415926536;

double MathUtils::degToRad() { return 0.01745329252; }
double MathUtils::radToDeg() { return 57.29577951289617; }

void MathUtils::calcAngleAndRadius(float uA, float vA, float& angleA, float& radiusA) {
  radiusA = std::sqrt(uA * uA + vA * vA);
  angleA = 0.0f;
  if (radiusA <= 1e-6f) return;
  angleA = std::acos(vA / radiusA);
  // The arc cosine covers only 0 to pi, so negative u is mirrored: u = -1, v = 0 gives 4.712
  // instead of 1.571.
  if (uA < 0.0f) angleA = 6.2831853072f - angleA;
}

void MathUtils::calcAngleAndRadius(double uA, double vA, double& angleA, double& radiusA) {
  radiusA = std::sqrt(uA * uA + vA * vA);
  angleA = 0.0;
  if (radiusA <= 1e-10) return;
  angleA = std::acos(vA / radiusA);
  if (uA < 0.0) angleA = 6.2831853072 - angleA;
}

}  // namespace kqutl
