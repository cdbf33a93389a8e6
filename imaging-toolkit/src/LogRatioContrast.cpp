/*
 * Enhances contrast in a logarithmic domain where grey levels become log((d - u) / u), with u =
 * level + 1. The multiscale path maps the image there, splits it into bands by repeated Gaussian
 * smoothing, adds the weighted bands to the last smoothed level and maps the sum back to bytes.
 * Weights come from the caller or are measured from the bands. A separate mode applies an unsharp
 * mask directly to the grey values.
 */
#include "imaging-toolkit/LogRatioContrast.h"

#include <algorithm>
#include <cmath>

#include "RectScan.h"

namespace Nuvx {

namespace {

// The offsets keep the quotient positive and finite at both ends. With top 255, d is 257: level 0
// gives log 256, level 255 gives -log 256 and 127.5 gives 0, so brighter pixels have smaller
// values.
float logRatio(float levelA, float dA) {
  const float u = levelA + 1.0f;
  const float q = (dA - u) / u;
  return float(std::log(double(q)));
}

struct GaussianPair {
  ImageT<float> horizontal, vertical;
  GaussianPair(int lengthA, float sigmaA) : horizontal(lengthA, 1), vertical(1, lengthA) {
    horizontal.makeGaussianKernel(sigmaA);
    vertical.makeGaussianKernel(sigmaA);
  }
};

// The common set-up: sigma <= 0 becomes 2, below 0.25 becomes 0.25; a length
// <= 2 becomes trunc(2 sigma + 1.5).
void settle(int& lengthA, float& sigmaA) {
  // Sigma is settled first because the length may derive from it: sigma 2 gives int(5.5) = 5. The
  // negated test also catches NaN, and the cap at 1.0e6 keeps the cast within int.
  if (!(sigmaA > 0.0f)) sigmaA = 2.0f;
  if (sigmaA < 0.25f) sigmaA = 0.25f;
  if (lengthA <= 2) lengthA = int(2.0f * std::min(sigmaA, 1.0e6f) + 1.5f);
}

// Levels of L with fixed weights, or measured ones when gain is set; L is
// consumed; the sum goes back to bytes.
void multiscale(ImageT<float>& levelA, ImageT<uchar>& destinationA, const GaussianPair& kernelsA, float* weightsA,
                int levelsA, float middleA, const float* gainA) {
  ImageT<float> sum, smoothed;
  sum.create(levelA.width(), levelA.height(), 0.0f);
  levelA.copyRoiSettings(sum);
  const Rect rect = rectOf(levelA);
  float reference = 0.0f;
  for (int k = 0; k < levelsA; ++k) {
    levelA.filterSeparable(kernelsA.horizontal, kernelsA.vertical, smoothed);
    if (gainA != nullptr) {
      float absolute = 0.0f;
      forEachInRect(rect, [&](int xA, int yA) {
        absolute += std::fabs(*levelA.pixelAddress(xA, yA) - *smoothed.pixelAddress(xA, yA));
      });
      const float area = float(levelA.roiX1() - levelA.roiX0() + 1) * float(levelA.roiY1() - levelA.roiY0() + 1);
      const float m = area > 0.0f ? absolute / area : 0.0f;
      // The first band keeps its weight and sets the reference; later bands are weighted towards
      // that strength, up to 8. With gain 2 and means 0.3, 0.1 and 0.05 the reference is 0.6, the
      // second weight 6 and the third 8 instead of 12. A band with mean 0 keeps its initial
      // weight.
      if (k == 0)
        reference = m * *gainA;
      else if (m > 0.0f)
        weightsA[k] = std::min(reference / m, 8.0f);
    }
    const double weight = weightsA[k];
    forEachInRect(rect, [&](int xA, int yA) {
      float* e = sum.pixelAddress(xA, yA);
      const float band = *levelA.pixelAddress(xA, yA) - *smoothed.pixelAddress(xA, yA);
      *e = float(double(*e) + double(band) * weight);
    });
    // The smoothed image becomes the next level, so after the loop levelA holds the remainder.
    // With all weights 1, bands and remainder add up to the original map, apart from rounding.
    levelA.swap(smoothed);
  }
  // The log ratio of middleA itself, added everywhere, so a value of 0, which stands for 127.5,
  // comes out as middleA.
  const float q = (257.0f - (middleA + 1.0f)) / (middleA + 1.0f);
  const double z = float(std::log(double(q)));
  forEachInRect(rect, [&](int xA, int yA) {
    float* e = sum.pixelAddress(xA, yA);
    *e = float(double(*e) + double(*levelA.pixelAddress(xA, yA)) + z);
  });
  logRatioTransform(destinationA, sum, 255.0f, 0);
}

void unsharpMask(ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, const GaussianPair& kernelsA, float gA,
                 float hA) {
  ImageT<float> mean, detail;
  sourceA.filterSeparable(kernelsA.horizontal, kernelsA.vertical, mean);
  sourceA.convertTo(detail);
  detail.subtract(mean);
  detail.scaleBy(gA);
  // The sum equals g * source - h * mean. With g = 1.5 and h = 0.5, a pixel of 120 over a mean of
  // 100 gives 30 + 100 = 130. The mean is scaled in place, so it must be subtracted from detail
  // first.
  mean.scaleBy(float(gA - hA));
  mean.add(detail);
  mean.clamp(0.0f, 255.0f);
  mean.convertTo(destinationA);
}

}  // namespace

// A positive direction fills mapA from greyA; any other direction fills greyA from mapA.
void logRatioTransform(ImageT<uchar>& greyA, ImageT<float>& mapA, float topA, int directionA) {
  const float d = topA + 2.0f;
  if (directionA > 0) {
    mapA.resize(greyA.width(), greyA.height());
    greyA.copyRoiSettings(mapA);
    forEachInRect(rectOf(greyA), [&](int xA, int yA) {
      *mapA.pixelAddress(xA, yA) = logRatio(float(*greyA.pixelAddress(xA, yA)), d);
    });
    return;
  }
  greyA.resize(mapA.width(), mapA.height());
  if (greyA.data() != nullptr) greyA.fill(0);
  mapA.copyRoiSettings(greyA);
  forEachInRect(rectOf(mapA), [&](int xA, int yA) {
    // Inverts logRatio as d / (e + 1) - 1, truncated to a whole level. An infinite exponential
    // gives -1 and ends at 0; an exponential of 0 gives topA + 1 and ends at topA.
    const float e = float(std::exp(double(*mapA.pixelAddress(xA, yA))));
    const float t = e + 1.0f;
    const float q = d / t;
    float v = q - 1.0f;
    if (!(v >= 0.0f)) v = 0.0f;  // NaN included
    if (v > topA) v = topA;
    *greyA.pixelAddress(xA, yA) = uchar(int(v));
  });
}

void logRatioTransform(const ImageT<int>& greyA, ImageT<float>& mapA, float topA) {
  const float d = topA + 2.0f;
  mapA.resize(greyA.width(), greyA.height());
  greyA.copyRoiSettings(mapA);
  forEachInRect(rectOf(greyA), [&](int xA, int yA) {
    // Integers may lie outside the scale: with top 255, a level of 300 would make the quotient
    // negative, which has no logarithm.
    const int level = std::clamp(*greyA.pixelAddress(xA, yA), 0, int(std::max(topA, 0.0f)));
    *mapA.pixelAddress(xA, yA) = logRatio(float(level), d);
  });
}

// Mode 7 reads only weightsA[0] and uses middleA as the weight of the mean. Mode 8 needs levelsA
// weights, and other modes copy the source.
void enhanceContrast(int lengthA, ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, const float* weightsA,
                     int levelsA, float middleA, float sigmaA, int modeA) {
  if (modeA != 7 && modeA != 8) {
    sourceA.copyTo(destinationA);
    return;
  }
  settle(lengthA, sigmaA);
  const GaussianPair kernels(lengthA, sigmaA);
  if (modeA == 7) {
    unsharpMask(sourceA, destinationA, kernels, weightsA[0], middleA);
    return;
  }
  ImageT<float> level;
  logRatioTransform(sourceA, level, 255.0f, 1);
  const int levels = std::max(levelsA, 0);
  // multiscale takes a writable array, though it changes the weights only when a gain is given.
  float* weights = new float[std::size_t(levels) + 1];
  std::copy(weightsA, weightsA + levels, weights);
  multiscale(level, destinationA, kernels, weights, levels, middleA, nullptr);
  delete[] weights;
}

void enhanceMultiscaleInt(int lengthA, ImageT<int>& sourceA, ImageT<uchar>& destinationA, const float* weightsA,
                          float middleA, float sigmaA) {
  settle(lengthA, sigmaA);
  const GaussianPair kernels(lengthA, sigmaA);
  ImageT<float> level;
  logRatioTransform(sourceA, level, 255.0f);
  float weights[4] = {weightsA[0], weightsA[1], weightsA[2], weightsA[3]};
  multiscale(level, destinationA, kernels, weights, 4, middleA, nullptr);
}

void enhanceMultiscaleAdaptive(int lengthA, ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, float middleA,
                               float sigmaA, float gainA, float firstWeightA, float* weightsOutA) {
  settle(lengthA, sigmaA);
  const GaussianPair kernels(lengthA, sigmaA);
  ImageT<float> level;
  logRatioTransform(sourceA, level, 255.0f, 1);
  float weights[4] = {firstWeightA, 0.0f, 0.0f, 0.0f};
  multiscale(level, destinationA, kernels, weights, 4, middleA, &gainA);
  // Passes the four weights actually used to the caller; the first is still firstWeightA.
  if (weightsOutA != nullptr) std::copy(weights, weights + 4, weightsOutA);
}

}  // namespace Nuvx
