// Angle helpers of the framework with its own value of pi, 3.1415926536.
// Reentrant.
#pragma once

namespace kqutl {

class MathUtils {
public:
  static const double piC;

  static double pi() { return piC; }
  static double degToRad();
  static double radToDeg();
  // radius = |(u, v)|; angle from the positive v axis (0) through the
  // positive u axis (pi/2) up to below 2 pi; 0 when the radius is at most
  // 1e-6 (float) or 1e-10 (double).
  static void calcAngleAndRadius(float uA, float vA, float& angleA, float& radiusA);
  static void calcAngleAndRadius(double uA, double vA, double& angleA, double& radiusA);
};

}  // namespace kqutl
