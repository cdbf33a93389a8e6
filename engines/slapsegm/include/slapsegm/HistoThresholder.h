// Thresholds from a 256-bin histogram (the candidate whose upper class has
// the largest normalised entropy) and the two-level images built on them:
// 200 for set pixels, 0 for the others. One thread per object and image.
#pragma once

#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

template <class T>
class HistoThresholderT;

template <>
class HistoThresholderT<int> {
public:
  HistoThresholderT() = default;
  virtual ~HistoThresholderT() = default;

  // The selected bin. A histogram without counts gives 0 (bounds 0).
  int compute(const HistogramT<int>& histogramA);
  // Entropy in bits of bins k .. 255 (0 for an empty part); kept in lastEntropy.
  float entropy(int firstBinA, const HistogramT<int>& histogramA);

  int candidate = 0;
  int threshold = 0;
  float lowerBound = 0.0f;
  float upperMean = 0.0f;
  float bestCriterion = 0.0f;
  float classCount = 0.0f;
  float classMoment = 0.0f;
  float criterion = 0.0f;
  float maxNormalisedEntropy = 0.0f;
  int firstBin = 0;
  int lastBin = 0;
  float histogramMean = 0.0f;
  float lastEntropy = 0.0f;
};

// Level 0..10: 5 the selected threshold, lower levels toward the lower
// bound, higher ones toward the upper class mean. Dark: pixels below the
// threshold set; bright: pixels at or above it.
void binarizeDarkByLevel(ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, const float* levelA);
void binarizeBrightByLevel(ImageT<float>& sourceA, ImageT<uchar>& destinationA, const float* levelA);
// Marks the darkest (brightest) bins until more than N pixels are reached;
// nothing happens for N not above 0 or not below the pixel count.
void binarizeDarkestCount(ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, const float* countA);
void binarizeBrightestCount(ImageT<float>& sourceA, ImageT<uchar>& destinationA, const float* countA);
// The destination takes the source's size (matchSize) and ROI; over the ROI
// 200 where source < threshold (resp. source >= threshold, NaN included).
// The threshold is an int so that 256 marks every byte.
void binarizeBelow(ImageT<uchar>& destinationA, ImageT<uchar>& sourceA, int thresholdA);
void binarizeAtOrAbove(ImageT<uchar>& destinationA, ImageT<float>& sourceA, float thresholdA);

}  // namespace Nuvx
