/*
 * Estimates the direction of fingerprint ridges from two gradient images, smooths maps of such
 * directions, and searches a map for a core point. A ridge direction is the same after half a
 * turn, so the code works on doubled angles, where t and t + pi coincide, and halves them on the
 * way out. The two block functions share one summing step and one angle conversion; they differ in
 * whether a block becomes one pixel or fills its own area. The core search runs from degrees to a
 * curl map, weights that map where it can, and takes its peak.
 */
#include "slapsegm/OrientationField.h"

#include <algorithm>
#include <cmath>

#include "WorkingRect.h"
#include "imaging-toolkit/BlockMaps.h"
#include "imaging-toolkit/SingularPoint.h"

namespace Nuvx {

namespace {

using slap_detail::Rect;
using slap_detail::workingRect;

struct BlockSums {
  float sxx = 0.0f, sxy = 0.0f, sm = 0.0f;
};

// Adds up the squared gradient vector (gx + i gy)^2 over the block. Opposite gradients on the two
// flanks of a ridge then reinforce each other instead of cancelling. sm adds the lengths alone, so
// it equals the length of the summed vector only when all gradients share one direction.
BlockSums sumBlock(ImageT<float>& gxA, ImageT<float>& gyA, int bxA, int byA, int nA) {
  BlockSums s;
  for (int y = byA; y < byA + nA; ++y)
    for (int x = bxA; x < bxA + nA; ++x) {
      const float gx = *gxA.pixelAddress(x, y), gy = *gyA.pixelAddress(x, y);
      const float a = gx * gx - gy * gy, b = 2.0f * gx * gy;
      s.sxx += a;
      s.sxy += b;
      s.sm += std::sqrt(a * a + b * b);
    }
  return s;
}

// Halves the doubled gradient angle and adds a quarter turn, as a ridge runs across its gradient.
// A purely horizontal gradient (sxx 1, sxy 0) gives pi/2, a vertical ridge; a purely vertical one
// (sxx -1, sxy 0) reaches pi and wraps to about 0.
float ridgeAngle(float sxxA, float sxyA) {
  float a = std::atan2(sxyA, sxxA);
  if (a < 0.0f) a += 6.2832f;
  a = a * 0.5f + 1.5707963f;
  if (a >= 3.1415925f) a -= 3.1415925f;
  return a;
}

// Calls f(bx, by) for every whole block of the rectangle.
template <class F>
void forEachBlock(const Rect& rA, int nA, F&& fA) {
  if (rA.empty() || nA < 1) return;
  // The rectangle's ends are inclusive. With rows 0 to 19 and blocks of 8, yEnd is 19 - 4 = 15:
  // blocks start at 0 and 8, and rows 16 to 19 are left out.
  const int yEnd = rA.y1 - (rA.y1 - rA.y0 + 1) % nA, xEnd = rA.x1 - (rA.x1 - rA.x0 + 1) % nA;
  for (int by = rA.y0; by < yEnd; by += nA)
    for (int bx = rA.x0; bx < xEnd; bx += nA) fA(bx, by);
}

bool sameSize(const ImageT<float>& aA, const ImageT<float>& bA) {
  return aA.data() != nullptr && bA.data() != nullptr && aA.width() == bA.width() && aA.height() == bA.height();
}

// cos 2t and sin 2t where the mask is set, 0 elsewhere (mask read with theta's row length).
void doubledAngles(const ImageT<uchar>& maskA, ImageT<float>& thetaA, ImageT<float>& cosA, ImageT<float>& sinA,
                   float unitA) {
  cosA.matchSize(thetaA);
  sinA.matchSize(thetaA);
  const Rect r = workingRect(thetaA);
  if (r.empty()) return;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      const bool set = *maskA.pixelAddress(x, y) > 0;
      // unitA turns the stored angle into radians: 1 for radians, about pi/180 for degrees.
      const float t = 2.0f * *thetaA.pixelAddress(x, y) * unitA;
      *cosA.pixelAddress(x, y) = set ? std::cos(t) : 0.0f;
      *sinA.pixelAddress(x, y) = set ? std::sin(t) : 0.0f;
    }
}

int curlOf(ImageT<uchar>& maskA, ImageT<float>& thetaA, ImageT<float>& outputA, int dA, float unitA) {
  if (thetaA.data() == nullptr || maskA.data() == nullptr || maskA.count() < thetaA.count()) return 1;
  thetaA.copyRoiSettings(maskA);
  ImageT<float> ci, si;
  doubledAngles(maskA, thetaA, ci, si, unitA);
  outputA.matchSize(thetaA);
  thetaA.copyRoiSettings(outputA);
  const int d = std::max(dA, 0);
  Rect r = workingRect(thetaA);
  // Shrunk by the sampling distance, so that the four neighbours read below stay inside the
  // working rectangle.
  r = {r.x0 + d, r.y0 + d, r.x1 - d, r.y1 - d};
  if (r.empty()) return 1;
  const auto set = [&](int xA, int yA) { return *maskA.pixelAddress(xA, yA) > 0; };
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      float& out = *outputA.pixelAddress(x, y);
      // Unset pixels hold 0 for both sine and cosine; a difference against one would show the
      // mask's edge as a turn of the ridges.
      if (!set(x, y - d) || !set(x, y + d) || !set(x - d, y) || !set(x + d, y)) {
        out = 0.0f;
        continue;
      }
      // The change of sin 2t across minus the change of cos 2t down: 0 where the ridges run
      // parallel.
      out = (*si.pixelAddress(x + d, y) - *si.pixelAddress(x - d, y)) -
            (*ci.pixelAddress(x, y + d) - *ci.pixelAddress(x, y - d));
    }
  return 1;
}

}  // namespace

void blockOrientationGrid(ImageT<float>& gxA, ImageT<float>& gyA, ImageT<float>& strengthA, ImageT<float>& angleA,
                          ImageT<float>& coherenceA, int nA) {
  if (nA < 1 || !sameSize(gxA, gyA)) return;
  // Whole blocks only. If none fits, the three outputs end up without a buffer.
  const int w = gxA.width() / nA, h = gxA.height() / nA;
  for (ImageT<float>* out : {&strengthA, &angleA, &coherenceA}) {
    out->freeBuffer();
    if (w > 0 && h > 0) out->create(w, h);
  }
  if (w <= 0 || h <= 0) return;
  forEachBlock(workingRect(gxA), nA, [&](int bxA, int byA) {
    BlockSums s = sumBlock(gxA, gyA, bxA, byA, nA);
    const float strength = std::sqrt(s.sxx * s.sxx + s.sxy * s.sxy);
    // Sums this small are rounding noise and must not choose a direction. With both at 0 the angle
    // comes out as pi/2. The strength was taken before this step and keeps its value.
    if (std::fabs(s.sxx) < 0.00001f) s.sxx = 0.0f;
    if (std::fabs(s.sxy) < 0.00001f) s.sxy = 0.0f;
    // The cell follows from image coordinates, not from the rectangle's corner, so the grid stays
    // aligned with the whole image.
    const int ox = bxA / nA, oy = byA / nA;
    *strengthA.pixelAddress(ox, oy) = strength;
    *angleA.pixelAddress(ox, oy) = ridgeAngle(s.sxx, s.sxy);
    *coherenceA.pixelAddress(ox, oy) = s.sm > 0.0001f ? strength / s.sm * 255.0f : 0.0f;
  });
}

void blockOrientation(ImageT<float>& gxA, ImageT<float>& gyA, ImageT<float>& strengthA, ImageT<float>& angleA,
                      int nA) {
  if (nA < 1 || !sameSize(gxA, gyA)) return;
  // Outputs keep the gradient's size. Pixels outside the whole blocks of the working rectangle are
  // not written here.
  strengthA.matchSize(gxA);
  angleA.matchSize(gxA);
  forEachBlock(workingRect(gxA), nA, [&](int bxA, int byA) {
    const BlockSums s = sumBlock(gxA, gyA, bxA, byA, nA);
    const float strength = std::sqrt(s.sxx * s.sxx + s.sxy * s.sxy), angle = ridgeAngle(s.sxx, s.sxy);
    for (int y = byA; y < byA + nA; ++y)
      for (int x = bxA; x < bxA + nA; ++x) {
        *strengthA.pixelAddress(x, y) = strength;
        *angleA.pixelAddress(x, y) = angle;
      }
  });
}

int orientationCurl(ImageT<uchar>& maskA, ImageT<float>& thetaA, ImageT<float>& outputA, int dA) {
  return curlOf(maskA, thetaA, outputA, dA, 1.0f);
}

int orientationCurlDegrees(ImageT<uchar>& orientationA, ImageT<uchar>& maskA, ImageT<float>& outputA, int dA) {
  if (orientationA.data() == nullptr) return 1;
  ImageT<float> degrees;
  orientationA.convertTo(degrees);
  return curlOf(maskA, degrees, outputA, dA, 0.01745f);
}

void locateCorePoint(ImageT<uchar>& maskA, ImageT<uchar>& orientationA, int& xA, int& yA) {
  // On this return the caller's xA and yA keep their values.
  if (orientationA.data() == nullptr || !maskA.sameSize(orientationA)) return;
  ImageT<float> curl, index;
  orientationCurlDegrees(orientationA, maskA, curl, 1);
  curl.stretchToRange(0.0f, 255.0f);
  // The index map weights the curl only when it holds a clear peak; otherwise the curl alone
  // decides.
  if (poincareIndexMap(maskA, orientationA, index) && index.maxInRoi() > 0.9f) curl.multiply(index);
  Coord2D<int> location;
  curl.argMaxInRoi(location);
  xA = location.x;
  yA = location.y;
}

void smoothOrientation(ImageT<float>& anglesA, int passesA) {
  const int w = anglesA.width(), h = anglesA.height();
  if (anglesA.data() == nullptr) return;
  float weights[5], sum = 0.0f;
  // After division by their sum the weights are about 0.787 in the middle, 0.106 beside it and
  // 0.0003 at the ends, so flat areas keep their level.
  for (int k = -2; k <= 2; ++k) sum += weights[k + 2] = std::exp(-float(k * k) / 0.5f);
  for (float& v : weights) v /= sum;
  ImageT<float> c(w, h), s(w, h), line(std::max(w, h), 1);
  for (int i = 0; i < anglesA.count(); ++i) {
    // Averaging plain angles would turn 1 and 179 degrees into 90; as doubled vectors they average
    // to 0.
    c.data()[i] = std::cos(2.0f * anglesA.data()[i]);
    s.data()[i] = std::sin(2.0f * anglesA.data()[i]);
  }
  // Convolves n values at stride along one line, borders replicated.
  const auto smoothLine = [&](float* pA, int nA, std::int64_t strideA) {
    // Results wait in a separate line, as writing in place would feed smoothed values into the
    // next sums. The line is as long as the larger side and serves rows and columns alike.
    float* tmp = line.data();
    for (int i = 0; i < nA; ++i) {
      float v = 0.0f;
      for (int k = -2; k <= 2; ++k) v += weights[k + 2] * pA[std::clamp(i + k, 0, nA - 1) * strideA];
      tmp[i] = v;
    }
    for (int i = 0; i < nA; ++i) pA[i * strideA] = tmp[i];
  };
  for (int pass = 0; pass < passesA; ++pass)
    for (ImageT<float>* image : {&c, &s}) {
      for (int y = 0; y < h; ++y) smoothLine(image->pixelAddress(0, y), w, 1);
      // The column stride is w, which relies on rows stored without padding.
      for (int x = 0; x < w; ++x) smoothLine(image->pixelAddress(x, 0), h, w);
    }
  for (int i = 0; i < anglesA.count(); ++i) {
    float a = std::atan2(s.data()[i], c.data()[i]);
    if (a < 0.0f) a += 6.283185f;
    anglesA.data()[i] = a / 2.0f;
  }
}

void medianFilter3x3Float(ImageT<float>& sourceA, ImageT<float>& targetA) { medianFilter(sourceA, targetA, 3); }

}  // namespace Nuvx
