// Local rank, median and local-contrast filters.
#include "imaging-toolkit/RankFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging-toolkit/OrderingMachine.h"

namespace Nuvx {

namespace {

struct Rect {
  int x0, y0, x1, y1;
};

Rect roiInImage(const ImageT<uchar>& imageA) {
  return {std::max(imageA.roiX0(), 0), std::max(imageA.roiY0(), 0), std::min(imageA.roiX1(), imageA.width() - 1),
          std::min(imageA.roiY1(), imageA.height() - 1)};
}

// Left shift (negative: right shift) that brings ranks 0..n*n-1 to about 0..255.
int rankShift(std::int64_t countA) {
  int shift = 0;
  if (countA < 256) {
    for (auto q = std::int64_t(256.0 / double(countA)); q > 1; q >>= 1) ++shift;
  } else {
    for (auto q = std::int64_t(double(countA) * 0.00390625); q > 1; q >>= 1) --shift;
  }
  return shift;
}

// Calls storeA(centreX, centreY, scaledRank) for every n x n window inside
// the source's rectangle.
template <class Store>
void scanRanks(const ImageT<uchar>& sourceA, int nA, Store storeA) {
  const Rect r = roiInImage(sourceA);
  if (nA < 1 || sourceA.isEmpty()) return;
  const int shift = rankShift(std::int64_t(nA) * nA), h = nA >> 1;
  for (int y = r.y0; y <= r.y1 - nA + 1; ++y)
    for (int x = r.x0; x <= r.x1 - nA + 1; ++x) {
      const uchar centre = *sourceA.pixelAddress(x + h, y + h);
      int count = 0;
      for (int j = 0; j < nA; ++j) {
        const uchar* row = sourceA.pixelAddress(x, y + j);
        for (int i = 0; i < nA; ++i) count += row[i] <= centre;
      }
      const int rank = count - 1;
      storeA(x + h, y + h, shift > 0 ? rank << shift : rank >> -shift);
    }
}

}  // namespace

void rankFilter8(const ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int nA) {
  outputA.resize(sourceA.width(), sourceA.height());
  outputA.fill(uchar(0));
  sourceA.copyRoiSettings(outputA);
  scanRanks(sourceA, nA, [&](int xA, int yA, int rankA) { *outputA.pixelAddress(xA, yA) = uchar(std::min(rankA, 255)); });
}

void rankFilterF(const ImageT<uchar>& sourceA, ImageT<float>& outputA, int nA, float fillA) {
  outputA.resize(sourceA.width(), sourceA.height());
  outputA.fill(fillA);
  sourceA.copyRoiSettings(outputA);
  scanRanks(sourceA, nA, [&](int xA, int yA, int rankA) { *outputA.pixelAddress(xA, yA) = float(rankA); });
}

void medianFilter8(const ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int nA) {
  outputA.matchSize(sourceA);
  const int h = nA >> 1;
  const Rect r = roiInImage(sourceA);
  if (nA >= 1 && !sourceA.isEmpty()) {
    std::vector<uchar> window(std::size_t(nA) * std::size_t(nA));
    for (int y = r.y0 + h; y <= r.y1 - h; ++y)
      for (int x = r.x0 + h; x <= r.x1 - h; ++x) {
        if (x - h + nA > sourceA.width() || y - h + nA > sourceA.height()) continue;
        for (int j = 0; j < nA; ++j) {
          const uchar* row = sourceA.pixelAddress(x - h, y - h + j);
          std::copy(row, row + nA, window.begin() + std::ptrdiff_t(j) * nA);
        }
        *outputA.pixelAddress(x, y) = OrderingMachine<uchar>::selectMedian(window.data(), int(window.size()) - 1);
      }
  }
  outputA.resetRoi();
  outputA.setRoiActive(true);
}

void normaliseLocalContrast(const ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int nA) {
  outputA.resize(sourceA.width(), sourceA.height());
  outputA.fill(uchar(0));
  sourceA.copyRoiSettings(outputA);
  if (sourceA.isEmpty()) return;
  const Rect r = roiInImage(sourceA);
  const int h = std::max(nA, 0) >> 1;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      const int wx0 = std::max(x - h, 0), wx1 = std::min(x + h, sourceA.width() - 1);
      const int wy0 = std::max(y - h, 0), wy1 = std::min(y + h, sourceA.height() - 1);
      double sum = 0.0, squares = 0.0;
      for (int j = wy0; j <= wy1; ++j)
        for (int i = wx0; i <= wx1; ++i) {
          const double p = *sourceA.pixelAddress(i, j);
          sum += p;
          squares += p * p;
        }
      const double count = double(wx1 - wx0 + 1) * double(wy1 - wy0 + 1);
      const float mean = float(sum / count);
      const float variance = float(squares / count - double(mean) * double(mean));
      const float sigma = variance > 0.0f ? std::sqrt(variance) : 0.0f;
      uchar& out = *outputA.pixelAddress(x, y);
      if (!(sigma > 0.0f)) {
        out = 127;
        continue;
      }
      const float gain = float(64.0 / double(sigma));
      const float v = float((double(*sourceA.pixelAddress(x, y)) - double(mean)) * double(gain) + 127.0);
      out = uchar(std::clamp(v, 0.0f, 255.0f));
    }
}

}  // namespace Nuvx
