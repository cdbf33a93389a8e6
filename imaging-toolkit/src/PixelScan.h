// Internal: row visits over an image's working region or its stored ROI
// rectangle, and the float-to-integer conversions of the toolkit. Every
// visit is cut to the image, so an inverted or outside ROI reads nothing.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx::scan_detail {

// Calls rowA(row pointer, row length, x0, y) for every row of the rectangle
// x0..x1, y0..y1 cut to the image.
template <class T, class RowF>
void forEachRowOf(const ImageT<T>& imageA, int x0A, int y0A, int x1A, int y1A, RowF rowA) {
  if (imageA.data() == nullptr) return;
  const int x0 = std::max(x0A, 0), x1 = std::min(x1A, imageA.width() - 1);
  const int y0 = std::max(y0A, 0), y1 = std::min(y1A, imageA.height() - 1);
  if (x1 < x0) return;
  for (int y = y0; y <= y1; ++y) rowA(imageA.pixelAddress(x0, y), x1 - x0 + 1, x0, y);
}

// The ROI in force, else the whole image.
template <class T, class RowF>
void forEachWorkingRow(const ImageT<T>& imageA, RowF rowA) {
  if (imageA.roiInForce())
    forEachRowOf(imageA, imageA.roiX0(), imageA.roiY0(), imageA.roiX1(), imageA.roiY1(), rowA);
  else
    forEachRowOf(imageA, 0, 0, imageA.width() - 1, imageA.height() - 1, rowA);
}

// The stored ROI rectangle, whether or not its flag is set.
template <class T, class RowF>
void forEachStoredRow(const ImageT<T>& imageA, RowF rowA) {
  forEachRowOf(imageA, imageA.roiX0(), imageA.roiY0(), imageA.roiX1(), imageA.roiY1(), rowA);
}

// Min and max of the visited values: both start at the first; a later
// value raises the max, or else lowers the min.
struct MinMax {
  void take(double valueA) {
    if (!seen) {
      lo = hi = valueA;
      seen = true;
    } else if (valueA > hi) {
      hi = valueA;
    } else if (valueA < lo) {
      lo = valueA;
    }
  }
  bool seen = false;
  double lo = 0.0, hi = 0.0;
};

// Truncated toward zero; NaN and infinities give 0, finite values beyond
// the int range INT_MIN (what the processor's conversion gives).
inline int truncToInt(double valueA) {
  if (!std::isfinite(valueA)) return 0;
  if (valueA <= -2147483649.0 || valueA >= 2147483648.0) return INT_MIN;
  return int(valueA);
}

// The low eight bits of the value truncated toward zero; NaN and
// infinities give 0.
inline std::uint8_t lowByte(double valueA) {
  if (!std::isfinite(valueA)) return 0;
  double t = std::fmod(std::trunc(valueA), 256.0);
  if (t < 0.0) t += 256.0;
  return std::uint8_t(t);
}

// Truncated toward zero and held in 0..255; NaN gives 0.
inline std::uint8_t clampedByte(double valueA) {
  if (!(valueA > 0.0)) return 0;
  return valueA >= 255.0 ? 255 : std::uint8_t(valueA);
}
}  // namespace Nuvx::scan_detail
