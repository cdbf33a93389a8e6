// Dominant second-derivative direction and the second derivative steered to
// it, per pixel, after a local contrast normalisation; with table-based fast
// trigonometry. The tables are built once per process, safely from any
// thread. A filter set serves one thread at a time (its work images).
#pragma once

#include <vector>

#include "rd/BImage.h"
#include "rd/BSeparableFilter.h"

namespace RD {

class BOrientedFilterSet {
 public:
  BOrientedFilterSet() = default;
  BOrientedFilterSet(float sigma, int size);
  BOrientedFilterSet(float sigma, int normScale, int secondParameter, int size);
  BOrientedFilterSet(const BOrientedFilterSet& other);
  BOrientedFilterSet& operator=(const BOrientedFilterSet& other);

  // XX (orders 2, 0), YY (0, 2) and XY (1, 1), the order-2 kernels negated.
  void build(float sigma, int size);
  // pixel = (pixel - local mean) * 64 / max(local deviation, 120 / window) + 127.
  void localNormalize(BImage<float>& image, int scale);
  // [angle image when withAngle,] response image; normalises the image in place.
  std::vector<BImage<float>> apply(BImage<float>& image, bool withAngle);

  int normScale() const { return normScaleM; }
  int secondParameter() const { return secondParameterM; }
  const BSeparableFilter& filterXX() const { return filterXXM; }
  const BSeparableFilter& filterYY() const { return filterYYM; }
  const BSeparableFilter& filterXY() const { return filterXYM; }

 private:
  BSeparableFilter filterXXM;
  BSeparableFilter filterYYM;
  BSeparableFilter filterXYM;
  int normScaleM = 0;
  int secondParameterM = 0;
  BImage<float> meanImageM;
  BImage<float> deviationImageM;
};

// The feature transformator's name for the set: BHessianFilter(sigma, taps)
// and apply(image, withOrientation) give [orientation,] curvature.
using BHessianFilter = BOrientedFilterSet;

// Rational arc-tangent approximation in [-pi, pi].
float fastAtan2(float y, float x);
// Sine and cosine at 2 pi / 2^20 resolution from two 1025-entry tables.
void fastSinCos(float angle, float* sine, float* cosine);
// Square root with a 7-bit mantissa (non-negative inputs).
float fastSqrt(float x);
// out[i] = -(s^2 xx[i] - 2 s c xy[i] + c^2 yy[i]) with s, c of angles[i].
void steerSecondDerivative(const float* xx, const float* xy, const float* yy, const float* angles, float* out,
                           int width, int height);

}  // namespace RD
