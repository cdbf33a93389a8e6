// Internal: what the resamplers share. Output sides from scale factors,
// the automatic choice of method, the working rectangle of a source, the
// padded copy of a region and the bilinear and cubic B-spline samplers over
// a reader of pixel values.
#pragma once

#include <algorithm>
#include <cmath>

#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/ToolkitUtils.h"

namespace Nuvx::sampling {

// The largest output side any resampler makes.
constexpr int maxSideC = 16384;

inline bool finitePositive(float factorA) { return std::isfinite(factorA) && factorA > 0.0f; }
inline bool sideInRange(int sideA) { return sideA >= 1 && sideA <= maxSideC; }

// trunc(factor x side), formed in double; false for a factor that is not
// finite and positive or a result outside 1 .. maxSideC.
inline bool sideFromFactor(float factorA, int sourceSideA, int& sideA) {
  if (!finitePositive(factorA)) return false;
  const double side = std::trunc(double(factorA) * double(sourceSideA));
  if (!(side >= 1.0 && side <= double(maxSideC))) return false;
  sideA = int(side);
  return true;
}

// 2 (cubic B-spline) when the mean factor is above 5 or below 0.2, else 1 (bilinear).
inline int automaticMethod(float xA, float yA) {
  const float mean = (xA + yA) / 2.0f;
  return mean > 5.0f || mean < 0.2f ? 2 : 1;
}

// The region worked on: the ROI in force, else the whole image; cut to the
// image. False when nothing is left.
struct Region {
  int x0 = 0, y0 = 0, width = 0, height = 0;
};
template <class T>
bool workingRect(const ImageT<T>& imageA, Region& regionA) {
  if (imageA.data() == nullptr) return false;
  int x0 = 0, y0 = 0, x1 = imageA.width() - 1, y1 = imageA.height() - 1;
  if (imageA.roiInForce()) {
    x0 = std::max(imageA.roiX0(), 0);
    y0 = std::max(imageA.roiY0(), 0);
    x1 = std::min(imageA.roiX1(), x1);
    y1 = std::min(imageA.roiY1(), y1);
  }
  if (x1 < x0 || y1 < y0) return false;
  regionA = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  return true;
}

// A (w + 4) x (h + 4) copy of the rectangle at offset (2, 2), its two outer
// rings repeating the nearest copied pixels.
template <class T>
void paddedCopy(const ImageT<T>& sourceA, const Region& regionA, ImageT<T>& workA) {
  workA.create_woinit(1, regionA.width + 4, regionA.height + 4);
  for (int y = 0; y < regionA.height; ++y) {
    const T* from = sourceA.pixelAddress(regionA.x0, regionA.y0 + y);
    std::copy(from, from + regionA.width, workA.pixelAddress(2, 2 + y));
  }
  workA.setRoi(2, 2, regionA.width + 1, regionA.height + 1);
  workA.extendRoiToImage();
  workA.resetRoi();
}

// A sampling position kept within [-8, limit + 8]: it then converts to int,
// and every read beyond the source's edge gives the edge pixel anyway.
inline float boundedPosition(float positionA, int limitA) {
  return std::clamp(positionA, -8.0f, float(limitA) + 8.0f);
}

// (1 - dy)((1 - dx) s(X, Y) + dx s(X + 1, Y)) + dy((1 - dx) s(X, Y + 1) + dx s(X + 1, Y + 1)), in float.
template <class Read>
float bilinearAt(const Read& readA, int xA, int yA, float dxA, float dyA) {
  return (readA(xA + 1, yA + 1) * dxA + readA(xA, yA + 1) * (1.0f - dxA)) * dyA +
         (readA(xA, yA) * (1.0f - dxA) + readA(xA + 1, yA) * dxA) * (1.0f - dyA);
}

// Sum over rows m and columns n = -1..2 of B(m - dy) B(dx - n) s(X + n, Y + m),
// accumulated in float from 0, raw samples (no prefilter).
template <class Read>
float cubicSplineAt(const Read& readA, int xA, int yA, float dxA, float dyA) {
  float columnWeights[4];
  for (int n = -1; n <= 2; ++n) columnWeights[n + 1] = bsplineCubicWeight(dxA - float(n));
  float sum = 0.0f;
  for (int m = -1; m <= 2; ++m) {
    const float rowWeight = bsplineCubicWeight(float(m) - dyA);
    for (int n = -1; n <= 2; ++n) sum += readA(xA + n, yA + m) * (rowWeight * columnWeights[n + 1]);
  }
  return sum;
}

// A float sample truncated into a byte after clamping to 0..255 (NaN gives 0).
inline uchar truncatedByte(float valueA) {
  if (!(valueA > 0.0f)) return 0;
  return valueA >= 255.0f ? uchar(255) : uchar(valueA);
}

// How far below a whole grey level a B-spline sum may fall and still count
// as it: the four single-precision weights of a position fall short of 1 by
// a few units in the last place, which would turn a constant v into v - 1.
constexpr float splineShortfallC = 1.0f / 4096.0f;

inline uchar truncatedSplineByte(float valueA) { return truncatedByte(valueA + splineShortfallC); }

}  // namespace Nuvx::sampling
