/*
 * Replaces pixels by their rank within a square window around them. The byte versions share a
 * sliding grey histogram that counts window pixels not above the centre; the gated ones also set
 * pixels to 0 where local statistics are too weak. The float version builds a Laplacian of
 * Gaussian response and ranks it by direct comparison, since a histogram needs a small set of
 * levels. Pixels too near the border for a full window get a fill value rather than a rank.
 */
#include "imaging-toolkit/LocalRankTransforms.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "RectScan.h"

namespace Nuvx {

namespace {

// For every side x side window inside rect, f(centreX, centreY, count of
// window pixels <= the centre's value), by a grey histogram that slides
// along each row.
template <class F>
void forEachWindowCount(const ImageT<uchar>& sourceA, const Rect& rectA, int sideA, F&& fA) {
  if (sideA < 1 || rectA.empty() || rectA.width() < sideA || rectA.height() < sideA) return;
  // For an even side the centre lies right of and below the middle: side 4 puts it at offset 2.
  const int half = sideA >> 1;
  int counts[256];
  for (int top = rectA.y0; top + sideA - 1 <= rectA.y1; ++top) {
    // The histogram is rebuilt for each row of windows; along the row only one column leaves and
    // one enters per step.
    std::fill(counts, counts + 256, 0);
    for (int j = 0; j < sideA; ++j) {
      const uchar* row = sourceA.pixelAddress(rectA.x0, top + j);
      for (int i = 0; i < sideA; ++i) ++counts[row[i]];
    }
    for (int left = rectA.x0;; ++left) {
      const int v = *sourceA.pixelAddress(left + half, top + half);
      int count = 0;
      // The centre counts itself, so the result is at least 1 and callers subtract 1 to get a rank
      // from 0 to side * side - 1.
      for (int k = 0; k <= v; ++k) count += counts[k];
      fA(left + half, top + half, count);
      if (left + sideA > rectA.x1) break;
      for (int j = 0; j < sideA; ++j) {
        --counts[*sourceA.pixelAddress(left, top + j)];
        ++counts[*sourceA.pixelAddress(left + sideA, top + j)];
      }
    }
  }
}

// floor(log2 q), 0 for q < 1.
int halvings(int qA) { return qA >= 1 ? std::bit_width(unsigned(qA)) - 1 : 0; }

template <class Out, class Store>
void gatedRank(ImageT<uchar>& sourceA, ImageT<Out>& outputA, int sideA, float factorA, float minimumRatioA,
               Store&& storeA) {
  float mean = 0.0f;
  const float variance = sourceA.varianceAndMean(mean);
  const float cv = mean > 0.0f ? std::sqrt(variance) / mean : 0.0f;
  // The threshold describes the source under its region at entry, so it and rect must be taken
  // before the callback below starts moving that region.
  const float threshold = (sourceA.deviationAsymmetry() * cv) * factorA;
  const Rect rect = rectOf(sourceA);
  if (sideA < 1) return;
  const std::int64_t area = std::int64_t(sideA) * sideA;
  const bool up = area < 256;
  // The shift brings ranks near the byte range. Side 5 has area 25, 256 / 25 truncates to 10, so d
  // = 3 and the top rank 24 becomes 192. Side 32 has area 1024, so d = 2 and 1023 becomes 255. The
  // cap at 1.0e9 keeps the cast within int.
  const int d = up ? halvings(int(256.0 / double(area))) : halvings(int(std::min(double(area) / 256.0, 1.0e9)));
  const int w = sourceA.width(), h = sourceA.height();
  forEachWindowCount(sourceA, rect, sideA, [&](int cxA, int cyA, int countA) {
    // The gate measures a 24 x 24 block from centre - 12 to centre + 11, whatever sideA is.
    sourceA.setRoi(cxA - 12, cyA - 12, std::min(cxA + 11, w - 1), std::min(cyA + 11, h - 1));
    const float ratio = sourceA.deviationAsymmetry();
    float localMean = 0.0f;
    const float localVariance = sourceA.varianceAndMean(localMean);
    const float c = localMean > 0.0f ? std::sqrt(localVariance) / localMean : 0.0f;
    const float u = c * ratio;
    Out* out = outputA.pixelAddress(cxA, cyA);
    if (u <= 0.0f || threshold > u || ratio < minimumRatioA) {
      *out = Out(0);
      return;
    }
    const std::int64_t rank = up ? std::int64_t(countA - 1) << d : std::int64_t(countA - 1) >> d;
    storeA(*out, rank);
  });
}

}  // namespace

void equalizeLocalRank(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int sideA, float gammaA) {
  outputA.resize(sourceA.width(), sourceA.height());
  if (outputA.data() != nullptr) outputA.fill(0);
  sourceA.copyRoiSettings(outputA);
  // 46340 is the largest side whose square fits in int. Larger sides, like those below 1, leave
  // the output at 0.
  if (sideA < 1 || sideA > 46340) return;
  const int n = sideA * sideA;
  const float nf = float(n), power = 1.0f / gammaA;
  // Maps rank j to 255 * (j / n) ^ (1 / gamma). With side 3 and gamma 1 the top rank 8 gives 226,
  // as j never reaches n. Infinite powers are clamped and NaN becomes 0 before the cast to a byte.
  auto level = [&](int jA) {
    const float v = float(std::pow(double(float(float(jA) / nf)), double(power))) * 255.0f;
    return uchar(std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 255.0f));
  };
  // The table of every rank; levels are computed per pixel for windows too
  // large to tabulate.
  const bool tabulated = n <= (1 << 20);
  std::vector<uchar> table(tabulated ? std::size_t(n) : 0);
  for (std::size_t j = 0; j < table.size(); ++j) table[j] = level(int(j));
  forEachWindowCount(sourceA, rectOf(sourceA), sideA, [&](int cxA, int cyA, int countA) {
    *outputA.pixelAddress(cxA, cyA) = tabulated ? table[std::size_t(countA - 1)] : level(countA - 1);
  });
}

void equalizeLocalRankGated(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int sideA, float factorA,
                            float minimumRatioA) {
  outputA.resize(sourceA.width(), sourceA.height());
  if (outputA.data() != nullptr) outputA.fill(0);
  sourceA.copyRoiSettings(outputA);
  // The shift alone can overshoot: side 23 has area 529 and d = 1, so the top rank 528 becomes 264
  // and is cut to 255.
  gatedRank(sourceA, outputA, sideA, factorA, minimumRatioA,
            [](uchar& outA, std::int64_t rankA) { outA = uchar(std::min<std::int64_t>(rankA, 255)); });
}

void equalizeLocalRankGatedFloat(ImageT<uchar>& sourceA, ImageT<float>& outputA, int sideA, float fillA,
                                 float factorA, float minimumRatioA) {
  outputA.resize(sourceA.width(), sourceA.height());
  // fillA remains only where no full window fits; pixels rejected by the gate become 0 instead.
  if (outputA.data() != nullptr) outputA.fill(fillA);
  sourceA.copyRoiSettings(outputA);
  gatedRank(sourceA, outputA, sideA, factorA, minimumRatioA,
            [](float& outA, std::int64_t rankA) { outA = float(rankA); });
}

void rankLaplacianResponse(ImageT<uchar>& sourceA, float sigmaA, ImageT<float>& outputA, float windowFactorA,
                           float highA, float lowA) {
  // Written as a negation so that NaN also takes the minimum. That sigma gives 3 taps, and sigma 1
  // gives 2 * 4 + 1 = 9 taps with h = 4.
  if (!(sigmaA >= 0.203f)) sigmaA = 0.203f;
  const int length = 2 * int(std::min(4.0f * sigmaA + 0.5f, 4096.0f)) + 1, h = length >> 1;
  ImageT<float> gaussRow(length, 1), gaussColumn(1, length), secondRow(length, 1), secondColumn(1, length);
  gaussRow.makeGaussianKernel(sigmaA);
  gaussColumn.makeGaussianKernel(sigmaA);
  secondRow.makeGaussianSecondDerivativeKernel(sigmaA);
  secondColumn.makeGaussianSecondDerivativeKernel(sigmaA);
  const bool active = sourceA.roiActive();
  const int x0 = sourceA.roiX0(), y0 = sourceA.roiY0(), x1 = sourceA.roiX1(), y1 = sourceA.roiY1();
  auto response = [&](const ImageT<float>& smoothA, const ImageT<float>& secondA, ImageT<float>& outA) {
    ImageT<float> smoothed;
    // The first pass covers h extra pixels on each side so that the second pass finds smoothed
    // neighbours at the region's edge. The saved region is restored before it is copied to
    // smoothed, which limits the second pass to it and lets the next call start afresh.
    sourceA.inflateRoi(h, h);
    sourceA.correlate(smoothA, smoothed);
    sourceA.setRoiCornersUnclamped(x0, y0, x1, y1);
    sourceA.setRoiActive(active);
    sourceA.copyRoiSettings(smoothed);
    smoothed.correlate(secondA, outA);
  };
  ImageT<float> rx, ry;
  response(gaussColumn, secondRow, rx);
  response(gaussRow, secondColumn, ry);
  // Each term is smoothed along one axis and differentiated twice along the other; their sum is
  // the Laplacian.
  rx.add(ry);
  outputA.matchSize(sourceA);
  const float window = float(h) * windowFactorA + 1.0f;
  rankBelowCentre(std::isnan(window) ? 0 : int(std::clamp(window, 0.0f, 65535.0f)), rx, outputA, highA, lowA);
}

// Does not resize: outputA must already match mapA, or nothing happens. It must also be a
// different image, because counts are written while later windows still read the map. The window
// is at least 5 x 5, and sizes 8 and 9 both give r = 4.
void rankBelowCentre(int windowSizeA, const ImageT<float>& mapA, ImageT<float>& outputA, float highA, float lowA) {
  const int r = std::max(windowSizeA >> 1, 2), side = 2 * r + 1;
  const int w = mapA.width(), h = mapA.height();
  if (!outputA.sameSize(mapA) || outputA.data() == nullptr) return;
  int largest = 0;
  for (int top = 0; top + side <= h; ++top)
    for (int left = 0; left + side <= w; ++left) {
      const float v = *mapA.pixelAddress(left + r, top + r);
      int count = 0;
      for (int j = 0; j < side; ++j) {
        const float* row = mapA.pixelAddress(left, top + j);
        for (int i = 0; i < side; ++i) count += row[i] < v ? 1 : 0;
      }
      *outputA.pixelAddress(left + r, top + r) = float(count);
      largest = std::max(largest, count);
    }
  // Stretches counts so that 0 becomes lowA and the largest becomes highA. With low 100, high 200
  // and largest 50 the factor is 2, and a count of 25 gives 150. If no pixel has a smaller
  // neighbour, ranked pixels get lowA.
  const float factor = largest > 0 ? (highA - lowA) / float(largest) : 0.0f;
  for (float* p = outputA.data(); p != outputA.end(); ++p) *p = *p * factor + lowA;
  // The inclusive region of window centres: width 10 with r = 2 gives columns 2 to 7. The border
  // was rescaled along with the rest, so it is set to 0 afterwards.
  outputA.setRoiCornersUnclamped(r, r, std::min(w - r - 1, w - 1), std::min(h - r - 1, h - 1));
  outputA.setRoiActive(true);
  outputA.fillOutsideRoi(0.0f);
}

}  // namespace Nuvx
