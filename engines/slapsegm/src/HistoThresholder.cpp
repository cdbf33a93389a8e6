/*
 * Picks a grey threshold from a 256-bin histogram by maximising the normalised entropy of the bins
 * above it, and turns images into masks of 200 and 0. The level functions build a histogram,
 * compute the threshold and shift it by a level; the count functions instead walk the bins from
 * one end until enough pixels are covered. Both kinds hand their threshold to binarizeBelow or
 * binarizeAtOrAbove, which write the mask.
 */
#include "slapsegm/HistoThresholder.h"

#include <cmath>

#include "WorkingRect.h"

namespace Nuvx {

using slap_detail::workingRect;

// Shannon entropy in bits of the bins from firstBinA up, worked from raw counts as log(s) - sum(n
// log n) / s. Two bins of 4 give log10(8) - log10(4) = 0.30103, which the division by log10(2)
// turns into 1 bit. Empty bins are skipped because log10(0) is not finite.
float HistoThresholderT<int>::entropy(int firstBinA, const HistogramT<int>& histogramA) {
  float h = 0.0f;
  const int* counts = histogramA.counts();
  if (histogramA.total() > 0.0f && counts != nullptr) {
    double s = 0.0, weighted = 0.0;
    for (int j = firstBinA < 0 ? 0 : firstBinA; j < histogramA.binCount() && j < 256; ++j) {
      const double n = double(counts[j]);
      if (n > 0.0) {
        s += n;
        weighted += n * std::log10(n);
      }
    }
    if (s > 0.0) h = float((std::log10(s) - weighted / s) / 0.30103);
  }
  lastEntropy = h;
  return h;
}

int HistoThresholderT<int>::compute(const HistogramT<int>& histogramA) {
  *this = HistoThresholderT<int>{};
  const int* counts = histogramA.counts();
  const int bins = counts == nullptr ? 0 : std::min(histogramA.binCount(), 256);
  firstBin = 256;
  lastBin = -1;
  for (int j = 0; j < bins; ++j)
    if (counts[j] > 0) {
      if (firstBin == 256) firstBin = j;
      lastBin = j;
    }
  // Without any count the mean is undefined: threshold 0, bounds 0.
  if (lastBin < 0) return threshold = 0;
  if (firstBin == lastBin) {
    threshold = firstBin;
    lowerBound = float(firstBin);
    upperMean = float(firstBin == 255 ? firstBin : firstBin + 1);
    maxNormalisedEntropy = 0.0f;
    return threshold;
  }
  float moment = 0.0f, total = 0.0f;
  for (int j = 0; j < bins; ++j) {
    moment += float(j) * float(counts[j]);
    total += float(counts[j]);
  }
  histogramMean = moment / total;
  for (int t = int(histogramMean); t < lastBin; ++t) {
    candidate = t;
    classCount = 0.0f;
    classMoment = 0.0f;
    for (int j = std::max(firstBin, t + 1); j <= lastBin; ++j) {
      classCount += float(counts[j]);
      classMoment += float(j) * float(counts[j]);
    }
    if (classCount > 0.0f) classMoment /= classCount;
    const float h = entropy(t + 1, histogramA);
    // Dividing by the log of the span makes short and long tails comparable. The extra 1 keeps the
    // divisor at 1 when t is lastBin - 1, where log2(1) would be 0.
    criterion = -h / std::log2(float(lastBin - t + 1));
    // The first candidate is taken unconditionally; after that only a strictly lower value wins,
    // so ties keep the lower threshold.
    if (t == int(histogramMean) || criterion < bestCriterion) {
      threshold = t;
      upperMean = classMoment;
      bestCriterion = criterion;
    }
  }
  maxNormalisedEntropy = -bestCriterion;
  return threshold;
}

namespace {

// Threshold moved by the level toward the lower bound or the upper mean.
int levelThreshold(HistogramT<int>& histogramA, float levelA) {
  HistoThresholderT<int> thresholder;
  const int t = thresholder.compute(histogramA);
  const float lower = float(int(thresholder.lowerBound)), upper = float(int(thresholder.upperMean));
  if (levelA == 5.0f || std::isnan(levelA)) return t;
  // Level 0 gives the lower bound, 5 the threshold and 10 the upper mean. With t = 100 and upper =
  // 180, level 7.5 gives f = 0.5 and a result of 140.
  const float f = levelA < 5.0f ? levelA / 5.0f : (10.0f - levelA) / 5.0f;
  const float moved = (1.0f - f) * (levelA < 5.0f ? lower : upper) + f * float(t);
  return int(moved);
}

}  // namespace

void binarizeDarkByLevel(ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, const float* levelA) {
  HistogramT<int> histogram;
  histogram.addImage(sourceA);
  binarizeBelow(destinationA, sourceA, levelThreshold(histogram, *levelA));
}

void binarizeBrightByLevel(ImageT<float>& sourceA, ImageT<uchar>& destinationA, const float* levelA) {
  HistogramT<int> histogram;
  histogram.addImage(sourceA);
  binarizeAtOrAbove(destinationA, sourceA, float(levelThreshold(histogram, *levelA)));
}

void binarizeDarkestCount(ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, const float* countA) {
  const float n = *countA;
  // A count of zero or less, NaN, or one not below the pixel count leaves the destination
  // untouched.
  if (!(n > 0.0f) || !(n < float(sourceA.count()))) return;
  HistogramT<int> histogram;
  histogram.addImage(sourceA);
  histogram.computeCumulative();
  int t = 0;
  float sum = 0.0f;
  for (int k = 0; k < 256; ++k) {
    sum += float(histogram.counts()[k]);
    if (sum > n) {
      // One past bin k, so that bin k itself is marked: with counts 3, 4, 5 and n = 5 the sum
      // passes n at k = 1, t becomes 2 and 7 pixels are marked.
      t = k + 1;
      break;
    }
  }
  binarizeBelow(destinationA, sourceA, t);
}

void binarizeBrightestCount(ImageT<float>& sourceA, ImageT<uchar>& destinationA, const float* countA) {
  const float n = *countA;
  if (!(n > 0.0f) || !(n < float(sourceA.count()))) return;
  HistogramT<int> histogram;
  histogram.addImage(sourceA);
  histogram.computeCumulative();
  int t = 0;
  float sum = 0.0f;
  for (int k = 255; k >= 0; --k) {
    sum += float(histogram.counts()[k]);
    if (sum > n) {
      t = k - 1;
      break;
    }
  }
  binarizeAtOrAbove(destinationA, sourceA, float(t));
}

void binarizeBelow(ImageT<uchar>& destinationA, ImageT<uchar>& sourceA, int thresholdA) {
  destinationA.matchSize(sourceA);
  sourceA.copyRoiSettings(destinationA);
  const auto r = workingRect(sourceA);
  for (int y = r.y0; y <= r.y1; ++y) {
    const uchar* in = sourceA.pixelAddress(0, y);
    uchar* out = destinationA.pixelAddress(0, y);
    for (int x = r.x0; x <= r.x1; ++x) out[x] = int(in[x]) < thresholdA ? 200 : 0;
  }
}

void binarizeAtOrAbove(ImageT<uchar>& destinationA, ImageT<float>& sourceA, float thresholdA) {
  destinationA.matchSize(sourceA);
  sourceA.copyRoiSettings(destinationA);
  const auto r = workingRect(sourceA);
  for (int y = r.y0; y <= r.y1; ++y) {
    const float* in = sourceA.pixelAddress(0, y);
    uchar* out = destinationA.pixelAddress(0, y);
    for (int x = r.x0; x <= r.x1; ++x) out[x] = thresholdA > in[x] ? 0 : 200;
  }
}

}  // namespace Nuvx
