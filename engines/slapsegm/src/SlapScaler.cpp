/*
 * Scales and rotates 8-bit grey images. ScaleRotateImage works on raw buffers: it wraps the
 * caller's pixels in an ImageT, goes to RotateImage or ScaleImage depending on the angle, and
 * returns the result in the caller's buffer or a new one. ResizeRoiNearest stands apart and
 * enlarges or shrinks just the region of interest. The three image functions report a missing
 * source or an output side outside 1 to 16384 by leaving a 0 by 0 destination, so callers must
 * look at its size.
 */
#include "slapsegm/SlapScaler.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "imaging-toolkit/OrderingMachine.h"
#include "imaging-toolkit/RotationScaling.h"

namespace Nuvx::Slap {
namespace {

// Even the largest output, 16384 x 16384 = 268435456 pixels, can be counted in an int.
constexpr int kMaxOutputSide = 16384;

// Cubic B-spline weight: 2/3 at 0, 1/6 at distance 1 and 0 from distance 2. At a whole position
// the neighbours weigh 1/6, 2/3 and 1/6, which sum to 1 but smooth the image slightly.
float bspline(float tA) {
  const float t = std::fabs(tA);
  if (t < 1.0f) return 2.0f / 3.0f - t * t + 0.5f * t * t * t;
  if (t < 2.0f) {
    const float u = 2.0f - t;
    return u * u * u / 6.0f;
  }
  return 0.0f;
}

bool sideAllowed(std::int64_t sideA) { return sideA >= 1 && sideA <= kMaxOutputSide; }

}  // namespace

// An explicit output side wins over the scale; otherwise the side is scale times ROI side,
// truncated, so 0.5 x 101 gives 50. scaleA is also an output, see below.
void ScaleImage(int outHeightA, const ImageT<uchar>& srcA, ImageT<uchar>& dstA, int outWidthA, Coord3D<float>& scaleA,
                int methodA) {
  const int roiW = srcA.roiWidth(), roiH = srcA.roiHeight();
  const double w = outWidthA > 0 ? outWidthA : std::trunc(double(scaleA.x) * roiW);
  const double h = outHeightA > 0 ? outHeightA : std::trunc(double(scaleA.y) * roiH);
  // The ranges are tested as !(inside) so that a NaN from the scale is refused too.
  if (!srcA.data() || srcA.width() < 1 || srcA.height() < 1 || !(w >= 1 && w <= kMaxOutputSide) || !(h >= 1 && h <= kMaxOutputSide)) {
    dstA.allocate(0, 0);
    return;
  }
  const int ow = int(w), oh = int(h);
  dstA.create(ow, oh);
  dstA.resetRoi();
  // A scale that is not positive is derived from the sizes and handed back to the caller: 250
  // columns from a ROI of 500 give 0.5.
  if (!(scaleA.x > 0.0f)) scaleA.x = float(ow) / float(roiW);
  if (!(scaleA.y > 0.0f)) scaleA.y = float(oh) / float(roiH);
  int method = methodA;
  if (method == 0) {
    const float mean = (scaleA.x + scaleA.y) / 2.0f;
    // Method 0 chooses by mean scale: B-spline above 5 or below 0.2, bilinear between.
    method = mean > 5.0f || mean < 0.2f ? 2 : 1;
  }
  if (method < 1 || method > 7 || method == 6) return;
  const float rx = 1.0f / scaleA.x, ry = 1.0f / scaleA.y;
  const int sw = srcA.width(), sh = srcA.height();
  auto p = [&](int xA, int yA) {
    // Positions outside the image repeat the nearest edge pixel, so the methods may ask for
    // neighbours past the border.
    return float(*srcA.pixelAddress(std::clamp(xA, 0, sw - 1), std::clamp(yA, 0, sh - 1)));
  };
  for (int j = 0; j < oh; ++j) {
    const float fy = float(j) * ry;
    const float G = std::floor(fy);
    const float dy = fy - G;
    // Limited while still a float, because converting a value beyond the int range is undefined; p
    // clamps what remains.
    const int g = int(std::max(-1.0f, std::min(G, float(sh))));
    uchar* out = dstA.pixelAddress(0, j);
    for (int k = 0; k < ow; ++k) {
      const float fx = float(k) * rx;
      const float I = std::floor(fx);
      const float dx = fx - I;
      const int i = int(std::max(-1.0f, std::min(I, float(sw))));
      float v = 0.0f;
      switch (method) {
        case 1:
          // Bilinear: with dx 0.25, dy 0 and upper neighbours 100 and 200 the result is 125.
          v = ((1 - dx) * p(i, g + 1) + dx * p(i + 1, g + 1)) * dy + ((1 - dx) * p(i, g) + dx * p(i + 1, g)) * (1 - dy);
          break;
        case 2:
          for (int l = -1; l <= 2; ++l)
            for (int m = -1; m <= 2; ++m) v += bspline(float(l) - dy) * bspline(dx - float(m)) * p(i + m, g + l);
          v = std::clamp(v, 0.0f, 255.0f);
          break;
        case 3:
          v = p(i, g);
          break;
        default: {
          // Methods 4, 5 and 7 pick from the 2 x 2 neighbours: smallest, median and largest.
          uchar four[4] = {uchar(p(i, g)), uchar(p(i + 1, g)), uchar(p(i, g + 1)), uchar(p(i + 1, g + 1))};
          if (method == 4) v = *std::min_element(four, four + 4);
          else if (method == 7) v = *std::max_element(four, four + 4);
          else v = OrderingMachine<uchar>::selectMedian(four, 3);
        }
      }
      out[k] = uchar(int(v));
    }
  }
}

void ResizeRoiNearest(ImageT<uchar>& dstA, const ImageT<uchar>& srcA, const Coord2D<float>& scaleA) {
  const int W = srcA.roiWidth(), H = srcA.roiHeight();
  const double ow = std::trunc(double(W) * scaleA.x), oh = std::trunc(double(H) * scaleA.y);
  // Capped before the integer conversion, so a huge scale cannot overflow it. With this argument
  // order a NaN ends as 0 and is refused.
  if (!srcA.data() || W < 1 || H < 1 || !sideAllowed(std::int64_t(std::max(0.0, std::min(ow, 1e9)))) ||
      !sideAllowed(std::int64_t(std::max(0.0, std::min(oh, 1e9))))) {
    dstA.allocate(0, 0);
    return;
  }
  const int ww = W + 4;
  // The ROI is copied with its edge pixels repeated two deep on each side; srcA is not read again
  // after this.
  std::vector<uchar> work(static_cast<std::size_t>(ww) * std::size_t(H + 4));
  for (int y = 0; y < H + 4; ++y)
    for (int x = 0; x < ww; ++x)
      work[std::size_t(y) * std::size_t(ww) + std::size_t(x)] =
          *srcA.pixelAddress(srcA.roiX0() + std::clamp(x - 2, 0, W - 1), srcA.roiY0() + std::clamp(y - 2, 0, H - 1));
  dstA.reshape(int(ow), int(oh));
  dstA.resetRoi();
  dstA.setRoiActive(true);
  for (int y = 0; y < int(oh); ++y)
    for (int x = 0; x < int(ow); ++x) {
      // The 2 skips the border: at scale 0.5, x = 3 reads column 6 of the ROI, column 8 here.
      const int sx = std::min(int(std::floor(float(x) / scaleA.x)) + 2, ww - 1);
      const int sy = std::min(int(std::floor(float(y) / scaleA.y)) + 2, H + 3);
      *dstA.pixelAddress(x, y) = work[std::size_t(sy) * std::size_t(ww) + std::size_t(sx)];
    }
}

void RotateImage(int outHeightA, int outWidthA, const ImageT<uchar>& srcA, ImageT<uchar>& dstA, float angleDegreesA,
                 float scaleA, int methodA) {
  const int sw = srcA.width(), sh = srcA.height();
  const int w = outWidthA > 0 ? outWidthA : sw, h = outHeightA > 0 ? outHeightA : sh;
  if (!srcA.data() || sw < 1 || sh < 1 || !sideAllowed(w) || !sideAllowed(h) || !(scaleA > 0.0f) ||
      !std::isfinite(angleDegreesA) || !std::isfinite(scaleA)) {
    dstA.allocate(0, 0);
    return;
  }
  const float r = angleDegreesA * 3.1415925f / 180.0f;
  const float cr = std::cos(r), sr = std::sin(r), k = 1.0f / scaleA;
  // Three zero pixels surround the source on each side; the 3.0f in the start position below
  // accounts for them.
  const int ww = sw + 6, wh = sh + 6;
  std::vector<uchar> work(static_cast<std::size_t>(ww) * std::size_t(wh), 0);
  for (int y = 0; y < sh; ++y)
    std::copy_n(srcA.pixelAddress(0, y), sw, work.data() + std::size_t(y + 3) * std::size_t(ww) + 3);
  dstA.create(w, h);
  dstA.resetRoi();
  const float a = cr * k, b = sr * k;
  const float cx = float(w - 1) / 2.0f, cy = float(h - 1) / 2.0f;
  // Source position of output pixel (0, 0), chosen so that the two image centres coincide. With
  // angle 0, scale 1 and equal sizes it is (3, 3), the first real pixel.
  const float startX = -cx * a - cy * b + float(sw - 1) / 2.0f + 3.0f;
  const float startY = -cy * a + cx * b + float(sh - 1) / 2.0f + 3.0f;
  resampleRotated(work.data(), ww, wh, dstA.data(), w, h, startX, startY, k, -r, methodA, 0);
}

// Returns 0 only for unusable arguments; a refused size still returns 1, with both output sides 0.
// *dstA must be null or come from new[], since it may be deleted and replaced, and the caller owns
// what it holds afterwards.
int ScaleRotateImage(int srcHeightA, int srcWidthA, const std::uint8_t* srcA, std::uint8_t** dstA, int* dstWidthA,
                     int* dstHeightA, float angleA, float scaleA, int methodA, int outWidthA, int outHeightA) {
  if (!srcA || !dstA || !dstWidthA || !dstHeightA || srcWidthA < 1 || srcHeightA < 1) return 0;
  ImageT<uchar> source;
  source.attach(const_cast<uchar*>(srcA), srcWidthA, srcHeightA);
  ImageT<uchar> output;
  if (std::fabs(angleA) > 0.0001f) RotateImage(outHeightA, outWidthA, source, output, angleA, scaleA, methodA);
  else {
    // With both output sides given, a scale of 0 works here, while RotateImage refuses it.
    Coord3D<float> scale(scaleA, scaleA, scaleA);
    ScaleImage(outHeightA, source, output, outWidthA, scale, methodA);
  }
  source.forgetBuffer();
  const bool fits = *dstA != nullptr && (outWidthA > 0 && outHeightA > 0
                                             ? *dstWidthA >= outWidthA && *dstHeightA >= outHeightA
                                             : *dstWidthA >= srcWidthA && *dstHeightA >= srcHeightA);
  const int ow = output.width(), oh = output.height();
  // The area test guards the copy: a 100 x 100 source at scale 2 passes the first test with a 150
  // x 150 buffer, but 22500 is less than 40000, so a new buffer is handed over.
  if (fits && std::int64_t(*dstWidthA) * *dstHeightA >= std::int64_t(ow) * oh) {
    if (ow > 0 && oh > 0) std::copy_n(output.data(), std::size_t(ow) * std::size_t(oh), *dstA);
  } else {
    delete[] *dstA;
    uchar* buffer = nullptr;
    int bw = 0, bh = 0;
    output.release(buffer, bw, bh);
    *dstA = buffer;
  }
  *dstWidthA = ow;
  *dstHeightA = oh;
  return 1;
}

}  // namespace Nuvx::Slap
