#include "imaging-toolkit/BackgroundNormalisation.h"

#include <algorithm>
#include <cmath>

#include "RectScan.h"
#include "imaging-toolkit/BlockFourierTransform.h"
#include "imaging-toolkit/Containers.h"
#include "imaging-toolkit/Histogram.h"

namespace Nuvx {

namespace {

float log2Single(double vA) { return float(float(std::log10(vA)) / 0.30103f); }

// Stretch of the output's ROI between the percentile bins.
void percentileStretch(ImageT<uchar>& outputA, float highA, float lowA, float upperFractionA, float lowerFractionA) {
  HistogramT<int> histogram;
  histogram.setBinCount(256);
  histogram.addImage(outputA);
  histogram.computeCumulative();
  float lo = float(histogram.percentileBinFromBottom(lowerFractionA));
  float hi = float(histogram.percentileBin(upperFractionA));
  if (!(lo > lowA || highA > hi)) return;
  lo = std::max(lo, lowA);
  hi = std::min(hi, highA);
  const float k = hi > lo ? (highA - lowA) / (hi - lo) : 0.0f;
  forEachInRect(rectOf(outputA), [&](int xA, int yA) {
    uchar* p = outputA.pixelAddress(xA, yA);
    float v = *p;
    if (v < lo) v = std::trunc(lo);
    if (v > hi) v = std::trunc(hi);
    const float s = (v - lo) * k + lowA;
    *p = uchar(std::clamp(std::trunc(s), 0.0f, 255.0f));
  });
}

// The background from level (its region), then the division and the
// stretch; the background pixel of source (x0 + i, y0 + j) is at
// (i >> shift, j >> shift), clamped, or at the same position when the
// level is the source itself.
void normaliseWith(ImageT<uchar>& sourceA, ImageT<uchar>& levelA, int shiftA, ImageT<uchar>& backgroundA,
                   ImageT<uchar>& outputA, float aA, float bA, float highA, float lowA, float upperFractionA,
                   float lowerFractionA) {
  if (bA < 0.0001f) bA = aA;
  ImageT<float> spectrum;
  if (computeFFT8(levelA, spectrum, -1) != 0) return;
  sgFFTData<float>::swapQuadrants(spectrum);
  applyGaussianLowPass(spectrum, aA, bA);
  sgFFTData<float>::swapQuadrants(spectrum);
  levelA.copyTo(backgroundA);
  computeFFT8(backgroundA, spectrum, 1);
  const Rect rect = rectOf(sourceA);
  if (rect.empty() || backgroundA.isEmpty()) return;
  const int bw = backgroundA.width(), bh = backgroundA.height();
  const bool flat = &levelA == &sourceA;
  auto backgroundAt = [&](int xA, int yA) {
    if (flat) return double(*backgroundA.pixelAddress(xA, yA));
    const int bx = std::clamp((xA - rect.x0) >> shiftA, 0, bw - 1), by = std::clamp((yA - rect.y0) >> shiftA, 0, bh - 1);
    return double(*backgroundA.pixelAddress(bx, by));
  };
  float offset = 1e8f;
  forEachInRect(rect, [&](int xA, int yA) {
    offset = std::min(offset, float(backgroundAt(xA, yA) - double(*sourceA.pixelAddress(xA, yA))));
  });
  outputA.matchSize(sourceA);
  forEachInRect(rect, [&](int xA, int yA) {
    const double p = *sourceA.pixelAddress(xA, yA), denominator = backgroundAt(xA, yA) - double(offset);
    // 0/0 is 0 and v/0 is 255: a zero denominator is where the offset is attained.
    float v = denominator != 0.0 ? float(p / denominator * 255.0) : (p > 0.0 ? 255.0f : 0.0f);
    if (!(v >= 0.0f)) v = 0.0f;
    if (v > 255.0f) v = 255.0f;
    *outputA.pixelAddress(xA, yA) = uchar(v);
  });
  sourceA.copyRoiSettings(outputA);
  percentileStretch(outputA, highA, lowA, upperFractionA, lowerFractionA);
}

}  // namespace

int pyramidDepthFor(int wA, int hA, int maxWA, int maxHA) {
  if (wA < 1 || hA < 1 || maxWA < 1 || maxHA < 1) return 0;
  const int levels = int(log2Single(double(std::min(wA, hA))));
  const int kx = int(std::ceil(log2Single(double(float(float(wA) / float(maxWA))))));
  const int ky = int(std::ceil(log2Single(double(float(float(hA) / float(maxHA))))));
  const int k = std::max(kx, ky);
  if (k > levels) return levels;
  return k < 0 ? 0 : k;
}

void applyGaussianLowPass(ImageT<float>& spectrumA, float aA, float bA) {
  const int n = spectrumA.width() / 2, h = spectrumA.height();
  if (n < 1 || h < 1) return;
  const float du = 2.0f * aA / float(n), dv = 2.0f * bA / float(h);
  float v = -bA;
  for (int r = 0; r < h; ++r, v += dv) {
    float* z = spectrumA.pixelAddress(0, r);
    float u = -aA;
    for (int j = 0; j < n; ++j, u += du, z += 2) {
      const float w = std::exp(-(u * u + v * v));
      z[0] *= w;
      z[1] *= w;
    }
  }
}

int computeFFT8(ImageT<uchar>& imageA, ImageT<float>& spectrumA, int directionA) {
  ImageT<float> region;
  sgFFTData<float> workspace;
  if (directionA == -1) {
    imageA.convertTo(region);
    return sgFFTData<float>::computeFFT(region, spectrumA, -1, workspace);
  }
  if (directionA != 1) return 0;
  region.create(imageA.width(), imageA.height(), 0.0f);
  imageA.copyRoiSettings(region);
  const int result = sgFFTData<float>::computeFFT(region, spectrumA, 1, workspace);
  if (result != 0) return result;
  const Rect rect = imageA.roiActive() ? rectOf(imageA) : Rect{0, 0, imageA.width() - 1, imageA.height() - 1};
  forEachInRect(rect, [&](int xA, int yA) {
    const float v = *region.pixelAddress(xA, yA);
    *imageA.pixelAddress(xA, yA) = uchar(v >= 0.0f ? std::min(v, 255.0f) : 0.0f);
  });
  return 0;
}

void normaliseBackgroundFlat(ImageT<uchar>& sourceA, ImageT<uchar>& backgroundA, ImageT<uchar>& outputA, float aA,
                             float bA, float highA, float lowA, float upperFractionA, float lowerFractionA) {
  normaliseWith(sourceA, sourceA, 0, backgroundA, outputA, aA, bA, highA, lowA, upperFractionA, lowerFractionA);
}

void normaliseBackground(ImageT<uchar>& sourceA, ImageT<uchar>& backgroundA, ImageT<uchar>& outputA, float aA,
                         float bA, float highA, float lowA, float upperFractionA, float lowerFractionA) {
  const Rect rect = rectOf(sourceA);
  const int depth = rect.empty() ? 0 : pyramidDepthFor(rect.width(), rect.height(), 1024, 1024);
  TImagePyramid<uchar, uchar> pyramid;
  if (depth > 0) {
    pyramid.setSource(&sourceA);
    if (pyramid.build(depth) != 1) pyramid.release();
  }
  ImageT<uchar>* level = pyramid.levelCount() > 0 ? pyramid.level(depth - 1) : nullptr;
  if (level == nullptr || level->isEmpty()) {
    // Also where no pyramid level could be built.
    normaliseBackgroundFlat(sourceA, backgroundA, outputA, aA, bA, highA, lowA, 0.0005f, 0.005f);
    return;
  }
  normaliseWith(sourceA, *level, depth, backgroundA, outputA, aA, bA, highA, lowA, upperFractionA, lowerFractionA);
}

void enhanceSpectralPower(ImageT<uchar>& sourceA, ImageT<float>& outputA, float exponentA) {
  if (sourceA.isEmpty()) return;
  ImageT<float> spectrum;
  if (computeFFT8(sourceA, spectrum, -1) != 0) return;
  sgFFTData<float>::powerScale(spectrum, exponentA);
  sourceA.convertTo(outputA);
  sgFFTData<float>::inverseToImage(spectrum, outputA);
}

}  // namespace Nuvx
