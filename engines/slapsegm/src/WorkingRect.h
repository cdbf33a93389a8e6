// The rectangle an operation "over the ROI" works on: the ROI when it is in
// force, else the whole image; cut to the image (empty when x1 < x0 or y1 < y0).
#pragma once

#include <algorithm>
#include <cmath>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx::slap_detail {

struct Rect {
  int x0, y0, x1, y1;
  bool empty() const { return x1 < x0 || y1 < y0; }
};

template <class T>
Rect workingRect(const ImageT<T>& imageA) {
  if (imageA.data() == nullptr) return {0, 0, -1, -1};
  if (!imageA.roiInForce()) return {0, 0, imageA.width() - 1, imageA.height() - 1};
  return {std::max(imageA.roiX0(), 0), std::max(imageA.roiY0(), 0), std::min(imageA.roiX1(), imageA.width() - 1),
          std::min(imageA.roiY1(), imageA.height() - 1)};
}

// trunc(v) as an int; 0 for a value outside the int range or NaN.
inline int truncToInt(float valueA) {
  if (!(std::fabs(valueA) < 2.0e9f)) return 0;
  return int(valueA);
}

}  // namespace Nuvx::slap_detail
