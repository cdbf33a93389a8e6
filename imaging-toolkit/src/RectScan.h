// The stored ROI rectangle of an image (flag not consulted) cut to the
// image, and a row-major walk over its coordinates.
#pragma once

#include <algorithm>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

struct Rect {
  int x0, y0, x1, y1;  // inclusive; empty when x1 < x0 or y1 < y0
  bool empty() const { return x1 < x0 || y1 < y0; }
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

template <class T>
Rect rectOf(const ImageT<T>& imageA) {
  return Rect{std::max(imageA.roiX0(), 0), std::max(imageA.roiY0(), 0), std::min(imageA.roiX1(), imageA.width() - 1),
              std::min(imageA.roiY1(), imageA.height() - 1)};
}

template <class F>
void forEachInRect(const Rect& rectA, F&& fA) {
  for (int y = rectA.y0; y <= rectA.y1; ++y)
    for (int x = rectA.x0; x <= rectA.x1; ++x) fA(x, y);
}

}  // namespace Nuvx
