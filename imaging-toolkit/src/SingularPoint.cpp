/*
 * Locates a singular point in an orientation image from two maps built on doubled angles: a curl,
 * and the winding of the field around each pixel. Both maps call prepareMap first, since the field
 * shares one index between mask and orientation and so needs equal sizes. locateSingularPoint then
 * combines the maps and takes the peak.
 */
#include "imaging-toolkit/SingularPoint.h"

#include <algorithm>
#include <cmath>

namespace Nuvx {

namespace {

// cos 2a and sin 2a of every pixel, 0 where the mask is 0.
struct DoubledAngleField {
  // Bytes are read as degrees and shifted by a quarter turn. With reduceA, 91 gives 3.1587 and
  // then 0.0172; doubling makes the dropped half turn a full one, so cosine and sine change only
  // by rounding.
  DoubledAngleField(const ImageT<uchar>& maskA, const ImageT<uchar>& orientationA, bool reduceA) {
    cosines.matchSize(orientationA);
    sines.matchSize(orientationA);
    for (int i = 0; i < orientationA.count(); ++i) {
      if (maskA.data()[i] == 0) {
        cosines.data()[i] = sines.data()[i] = 0.0f;
        continue;
      }
      float a = float(orientationA.data()[i]) * 0.01745f + 1.5707963f;
      if (reduceA && a > 3.1415925f) a -= 3.1415925f;
      cosines.data()[i] = std::cos(2.0f * a);
      sines.data()[i] = std::sin(2.0f * a);
    }
  }
  float c(int xA, int yA) const { return *cosines.pixelAddress(xA, yA); }
  float s(int xA, int yA) const { return *sines.pixelAddress(xA, yA); }
  ImageT<float> cosines;
  ImageT<float> sines;
};

// The map takes the orientation's size (new: zero) and ROI settings; the
// inner area is the ROI in force (else the image) cut to the image and
// shrunk by one. False for inputs that do not fit.
bool prepareMap(const ImageT<uchar>& maskA, const ImageT<uchar>& orientationA, ImageT<float>& outputA, int& x0A,
                int& y0A, int& x1A, int& y1A) {
  if (orientationA.data() == nullptr || !maskA.sameSize(orientationA) || maskA.data() == nullptr) return false;
  outputA.matchSize(orientationA);
  // The searches in locateSingularPoint go by the map's ROI, so it must match the orientation's.
  orientationA.copyRoiSettings(outputA);
  x0A = 0;
  y0A = 0;
  x1A = orientationA.width() - 1;
  y1A = orientationA.height() - 1;
  if (orientationA.roiInForce()) {
    x0A = std::max(orientationA.roiX0(), 0);
    y0A = std::max(orientationA.roiY0(), 0);
    x1A = std::min(orientationA.roiX1(), x1A);
    y1A = std::min(orientationA.roiY1(), y1A);
  }
  // Keeps the neighbour reads inside the image. A side of 1 or 2 pixels leaves an empty range, and
  // the callers still return true.
  ++x0A;
  ++y0A;
  --x1A;
  --y1A;
  return true;
}

bool masked(const ImageT<uchar>& maskA, int xA, int yA) { return *maskA.pixelAddress(xA, yA) == 0; }

}  // namespace

bool orientationCurlMap(const ImageT<uchar>& maskA, const ImageT<uchar>& orientationA, ImageT<float>& outputA) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!prepareMap(maskA, orientationA, outputA, x0, y0, x1, y1)) return false;
  const DoubledAngleField field(maskA, orientationA, false);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float& out = *outputA.pixelAddress(x, y);
      // A masked neighbour holds a zero vector, which would show up as a false jump in the
      // differences.
      if (masked(maskA, x - 1, y) || masked(maskA, x + 1, y) || masked(maskA, x, y - 1) || masked(maskA, x, y + 1)) {
        out = 0.0f;
        continue;
      }
      out = (field.s(x + 1, y) - field.s(x - 1, y)) - (field.c(x, y + 1) - field.c(x, y - 1));
    }
  return true;
}

// Around a closed ring the turns add up to whole turns of the doubled angle, so a half turn of the
// orientation gives about 1 or -1 and a smooth area about 0.
bool poincareIndexMap(const ImageT<uchar>& maskA, const ImageT<uchar>& orientationA, ImageT<float>& outputA) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!prepareMap(maskA, orientationA, outputA, x0, y0, x1, y1)) return false;
  const DoubledAngleField field(maskA, orientationA, true);
  // The ring from the top-left neighbour: right, down, left, up, back to the start.
  static constexpr int ringX[9] = {-1, 0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr int ringY[9] = {-1, -1, -1, 0, 1, 1, 1, 0, -1};
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float sum = 0.0f;
      bool inside = true;
      for (int k = 0; k < 8 && inside; ++k) {
        const int px = x + ringX[k], py = y + ringY[k], qx = x + ringX[k + 1], qy = y + ringY[k + 1];
        if (masked(maskA, px, py) || masked(maskA, qx, qy)) {
          inside = false;
          break;
        }
        const float cp = field.c(px, py), sp = field.s(px, py), cq = field.c(qx, qy), sq = field.s(qx, qy);
        // The cross and dot products give the signed turn from p to q within -pi..pi, with no wrap
        // to handle.
        sum += std::atan2(cp * sq - cq * sp, cp * cq + sp * sq);
      }
      *outputA.pixelAddress(x, y) = inside ? sum / 6.2832f : 0.0f;
    }
  return true;
}

int locateSingularPoint(const ImageT<uchar>& maskA, ImageT<uchar>& orientationA, int& xA, int& yA) {
  ImageT<float> curl, index;
  if (!orientationCurlMap(maskA, orientationA, curl) || !poincareIndexMap(maskA, orientationA, index)) return 0;
  curl.rescaleRange(255.0f, 0.0f);
  // Index values lie near whole numbers, so 0.9 accepts a 1 despite rounding. Without such a pixel
  // the curl alone decides, and the function still returns 1.
  if (index.maxInRoi() > 0.9f) curl.multiply(index);
  Coord2D<int> location;
  curl.argMaxInRoi(location);
  xA = location.x;
  yA = location.y;
  return 1;
}

}  // namespace Nuvx
