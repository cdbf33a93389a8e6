// Exact squared Euclidean distance of every pixel of a 16-bit image to the
// nearest 0 pixel (lower envelope of parabolas, columns then rows, single
// precision), and the marking of its peaks inside finger regions.
// One thread per object.
#pragma once

#include <vector>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

template <class S, class D>
class XformEDT;

template <>
class XformEDT<ushort, float> {
public:
  XformEDT() = default;
  XformEDT(const XformEDT&) = delete;
  XformEDT& operator=(const XformEDT&) = delete;
  virtual ~XformEDT() = default;

  // distance: the source's size, 0 where the source is 0, infinity elsewhere.
  // REQUIRES: source set.
  void prepare();
  // Squared distances in place; an image without 0 pixel stays near 1e20.
  void transform();
  // d(q) = min over p of (q - p)^2 + f(p) for n values.
  void transform1D(const float* fA, float* dA, int nA);

  ImageT<ushort>* source = nullptr;  // borrowed
  ImageT<float> distance;
  float infinity = 1e20f;

private:
  std::vector<int> parabolaSitesM;
  std::vector<float> boundariesM;
};

// Marks (255) the distance maxima of labelled pixels with a 23 x 23 window:
// interior pixels whose whole window lies in the image, and the band 5 to
// 10 pixels from the edges with the window clipped. Pixels within 5 of an
// edge are never marked. Returns the number of marks.
int markDistancePeaks(ImageT<ushort>& markersA, ImageT<float>& distanceA, ImageT<ushort>& labelsA);

// No pixel of the 23 x 23 window at (x, y), clipped to the image, exceeds
// the pixel at (x, y).
bool isWindowMaximum(int xA, int yA, const ImageT<ushort>& imageA);

}  // namespace Nuvx
