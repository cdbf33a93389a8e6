/*
 * Turns the gradients of a byte image into a per-pixel energy map and uses such maps to mix or
 * mask images. configure has to come before compute: it records the source and sizes the maps,
 * while compute sums gradient products under a weighted window and rescales the result
 * logarithmically between two limits. blendByEnergy and maskLowEnergy accept a map coarser than
 * the image and look up each pixel's cell through forEachCell, whereas the blend overloads apply
 * one fixed weight.
 */
#include "imaging-toolkit/GradientEnergy.h"

#include <algorithm>
#include <cmath>

#include "RectScan.h"
#include "imaging-toolkit/GaussianFilters.h"

namespace Nuvx {

// Stores only the address of the source, so that image must stay alive until the last compute. If
// the energy map already has the right size, the three maps are left untouched.
void TGradientEnergyMap::configure(ImageT<uchar>& sourceA, float sigmaA) {
  sourceM = &sourceA;
  sigmaM = sigmaA;
  windowFactorM = 3;
  if (energyM.sameSize(sourceA)) return;
  for (ImageT<float>* image : {&energyM, &gradientXM, &gradientYM}) {
    image->freeBuffer();
    image->create(sourceA.width(), sourceA.height(), 0.0f);
    sourceA.copyRoiSettings(*image);
  }
}

void TGradientEnergyMap::compute(float highA, float lowA) {
  if (windowFactorM < 1) windowFactorM = 1;
  // The length is forced odd by the final | 1 so that the window has a centre pixel: sigma 2 with
  // factor 3 gives 12, then 13. The cap keeps the conversion to int in range.
  if (sigmaM < 0.5f)
    windowLengthM = 3;
  else
    windowLengthM = int(std::min(2.0f * sigmaM * float(windowFactorM), 1.0e6f)) | 1;
  if (sourceM == nullptr || sourceM->isEmpty()) return;
  const int n = windowLengthM, r = n >> 1;
  ImageT<float> window(n, n);
  window.makeGaussianKernel2D(float(n) / 3.0f);
  gaussianGradientPair(*sourceM, sigmaM, gradientXM, gradientYM);
  const int W = gradientXM.width(), H = gradientXM.height();
  if (!energyM.sameSize(gradientXM) || n > W || n > H) return;
  // left and top are window corners; results go to the centre at +r. With W = 10, n = 3 and a full
  // ROI, corners run 0..7 and centres 1..8.
  const int left0 = std::max(0, gradientXM.roiX0() - r), left1 = std::min(gradientXM.roiX1() - r, W - n);
  const int top0 = std::max(0, gradientXM.roiY0() - r), top1 = std::min(gradientXM.roiY1() - r, H - n);
  if (left1 < left0 || top1 < top0) return;
  float smallest = 0.0f, largest = 0.0f;
  bool first = true;
  for (int top = top0; top <= top1; ++top)
    for (int left = left0; left <= left1; ++left) {
      float sxx = 0.0f, sxy = 0.0f, syy = 0.0f;
      const float* w = window.data();
      for (int j = 0; j < n; ++j) {
        const float* gx = gradientXM.pixelAddress(left, top + j);
        const float* gy = gradientYM.pixelAddress(left, top + j);
        for (int i = 0; i < n; ++i, ++w) {
          sxx += *w * gx[i] * gx[i];
          sxy += *w * gx[i] * gy[i];
          syy += *w * gy[i] * gy[i];
        }
      }
      const float d = sxx - syy;
      // The bracket is twice the larger eigenvalue of the matrix (sxx sxy; sxy syy). The fixed
      // factor cancels in the rescaling below, apart from rounding.
      const float v = (std::sqrt(4.0f * sxy * sxy + d * d) + sxx + syy) * 7.689350240980275e-6f;
      *energyM.pixelAddress(left + r, top + r) = v;
      // The flag seeds both extremes from the first value, so the initial zeros never count as
      // data.
      if (first || v < smallest) smallest = v;
      if (first || v > largest) largest = v;
      first = false;
    }
  const float range = largest - smallest;
  // Energies are spread over 0..63, so the logarithm sees 1..64 and factor brings it to
  // lowA..highA. A value one ninth up the range gives 8, and log 8 / log 64 puts it exactly
  // halfway.
  const float s = range > 0.0f ? 63.0f / range : 0.0f;
  const float factor = (highA - lowA) / float(std::log(64.0));
  for (int top = top0; top <= top1; ++top)
    for (int left = left0; left <= left1; ++left) {
      float* v = energyM.pixelAddress(left + r, top + r);
      // A flat map has no range to divide by; its pixels all take highA.
      if (!(range > 0.0f)) {
        *v = highA;
        continue;
      }
      *v = lowA + factor * float(std::log(double(s * (*v - smallest) + 1.0f)));
    }
}

namespace {

template <class First>
void blendInto(ImageT<uchar>& outputA, const ImageT<First>& firstA, const ImageT<uchar>& secondA, float weightA) {
  // Must be tested before reshape, which changes the output's size. On a mismatch the output is
  // still reshaped but nothing is blended.
  const bool same = firstA.sameSize(secondA) && firstA.sameSize(outputA);
  outputA.reshape(firstA.width(), firstA.height());
  if (!same) return;
  firstA.copyRoiSettings(outputA);
  const double keep = 1.0 - double(weightA);
  forEachInRect(rectOf(firstA), [&](int xA, int yA) {
    const float weighted = weightA * float(*firstA.pixelAddress(xA, yA));
    // Weight 0.25 with pixels 200 and 100 gives 50 + 75 = 125. Clamping lets weights outside 0..1
    // saturate instead of overflowing the byte.
    const double v = double(*secondA.pixelAddress(xA, yA)) * keep + double(weighted);
    *outputA.pixelAddress(xA, yA) = uchar(std::clamp(v, 0.0, 255.0));
  });
}

// The map cell of every pixel of the ROI: full blocks of bw x bh, pixels
// beyond the last full block take its cell. False when no block fits.
template <class F>
bool forEachCell(const ImageT<uchar>& imageA, const ImageT<float>& energyA, const Rect& rectA, F&& fA) {
  const int mw = energyA.width(), mh = energyA.height();
  if (mw < 1 || mh < 1 || rectA.empty()) return false;
  const int bw = int(float(imageA.width()) / float(mw) + 0.5f), bh = int(float(imageA.height()) / float(mh) + 0.5f);
  if (bw < 1 || bh < 1) return false;
  const int cx0 = rectA.x0 / bw, cy0 = rectA.y0 / bh;
  const int across = std::min(rectA.width() / bw, mw - cx0), down = std::min(rectA.height() / bh, mh - cy0);
  if (across < 1 || down < 1) return false;
  forEachInRect(rectA, [&](int xA, int yA) {
    // Cells are counted from the rectangle's own corner. With bw = 8 and 20 columns, across is 2,
    // and the last four columns reuse the second cell.
    const int cx = cx0 + std::min((xA - rectA.x0) / bw, across - 1);
    const int cy = cy0 + std::min((yA - rectA.y0) / bh, down - 1);
    fA(xA, yA, *energyA.pixelAddress(cx, cy));
  });
  return true;
}

}  // namespace

void blend(ImageT<uchar>& outputA, const ImageT<uchar>& firstA, const ImageT<uchar>& secondA, float weightA) {
  blendInto(outputA, firstA, secondA, weightA);
}

void blend(ImageT<uchar>& outputA, const ImageT<int>& firstA, const ImageT<uchar>& secondA, float weightA) {
  blendInto(outputA, firstA, secondA, weightA);
}

void blendByEnergy(const ImageT<int>& firstA, ImageT<uchar>& outputA, float topA, const ImageT<uchar>& secondA,
                   const ImageT<float>& energyA) {
  if (!firstA.sameSize(secondA) || !firstA.sameSize(outputA)) return;
  // The two weights add up to 1: energy 0 takes 7/8 of the second image, energy topA takes 7/8 of
  // the first.
  const double t = topA, scale = 1.0 / (8.0 * t);
  const bool done = forEachCell(secondA, energyA, rectOf(firstA), [&](int xA, int yA, float kA) {
    // A zero topA can produce NaN, which clamp would pass on to the byte conversion; such pixels
    // become 0.
    const double v = scale * ((7.0 * t - 6.0 * kA) * *secondA.pixelAddress(xA, yA) +
                              (t + 6.0 * kA) * *firstA.pixelAddress(xA, yA));
    *outputA.pixelAddress(xA, yA) = uchar(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 255.0));
  });
  if (done) firstA.copyRoiSettings(outputA);
}

void maskLowEnergy(const ImageT<uchar>& sourceA, ImageT<uchar>& outputA, const ImageT<float>& energyA,
                   float thresholdA) {
  if (!sourceA.sameSize(outputA)) return;
  const bool done = forEachCell(sourceA, energyA, rectOf(sourceA), [&](int xA, int yA, float kA) {
    // The comparison is strict, so a pixel whose energy equals the threshold is kept.
    if (thresholdA > kA) *outputA.pixelAddress(xA, yA) = 127;
    else *outputA.pixelAddress(xA, yA) = *sourceA.pixelAddress(xA, yA);
  });
  if (done) sourceA.copyRoiSettings(outputA);
}

}  // namespace Nuvx
