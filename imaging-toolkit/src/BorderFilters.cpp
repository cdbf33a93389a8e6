/*
 * Fills in the filter response of the pixels outside the output's ROI rectangle and leaves those
 * inside it untouched. The public overloads forward to filterBorder; correlation walks the kernel
 * forwards, convolution walks it backwards. Source pixels outside the image add nothing to a sum,
 * and an output without an active ROI is not written at all.
 */
#include "imaging-toolkit/BorderFilters.h"

#include <algorithm>
#include <cstdint>

namespace Nuvx {

namespace {

float storedSum(float sumA, float*) { return sumA; }

// Truncated through 64 bits (a sum of byte products is not negative), low
// eight bits.
uchar storedSum(float sumA, uchar*) { return sumA < 9.0e18f ? uchar(std::int64_t(sumA) & 0xFF) : uchar(0); }

template <class S, class K, class O>
void filterBorder(const ImageT<S>& sourceA, const K* kernelA, int rowsA, int columnsA, ImageT<O>& outA,
                  bool flippedA) {
  if (!outA.roiActive() || kernelA == nullptr || outA.data() == nullptr) return;
  const int w = outA.width(), h = outA.height();
  // The interior, cut to the image; empty when the ROI is inverted or outside.
  const int x0 = std::clamp(outA.roiX0(), 0, w), x1 = std::clamp(outA.roiX1(), -1, w - 1);
  // The limits h and -1 let an ROI off the image come out empty: with h = 10, rows 12 to 15 give
  // y0 = 10 and y1 = 9, so the whole frame is filtered.
  const int y0 = std::clamp(outA.roiY0(), 0, h), y1 = std::clamp(outA.roiY1(), -1, h - 1);
  const bool interior = x0 <= x1 && y0 <= y1;
  if (interior && x0 == 0 && y0 == 0 && x1 == w - 1 && y1 == h - 1) return;
  const int half = rowsA >> 1;
  const std::int64_t taps = std::int64_t(rowsA) * columnsA;

  auto filterAt = [&](int xA, int yA) {
    float sum = 0.0f;
    // A flipped 3 x 3 kernel starts at tap 8 and steps down to 0, which turns it by 180 degrees
    // without a copy.
    std::int64_t tap = flippedA ? taps - 1 : 0;
    const std::int64_t step = flippedA ? -1 : 1;
    for (int j = 0; j < rowsA; ++j)
      for (int i = 0; i < columnsA; ++i, tap += step) {
        const int x = xA - half + i, y = yA - half + j;
        if (sourceA.isInside(x, y))
          sum += float(double(*sourceA.pixelAt(x, y)) * double(kernelA[tap]));
      }
    *outA.pixelAddress(xA, yA) = storedSum(sum, static_cast<O*>(nullptr));
  };

  // Row-major over the frame: each pixel outside the interior once.
  for (int y = 0; y < h; ++y) {
    const bool cut = interior && y >= y0 && y <= y1;
    for (int x = 0; x < w; ++x) {
      // Jumps over the interior: with x0 = 2 and x1 = 7 the next column filtered is 8. An interior
      // reaching the right edge makes x equal w, hence the test below.
      if (cut && x == x0) x = x1 + 1;
      if (x < w) filterAt(x, y);
    }
  }
}

}  // namespace

void correlateBorder(const ImageT<uchar>& sourceA, const float* kernelA, int rowsA, int columnsA,
                     ImageT<float>& outA) {
  filterBorder(sourceA, kernelA, rowsA, columnsA, outA, false);
}

void correlateBorder(const ImageT<float>& sourceA, const float* kernelA, int rowsA, int columnsA,
                     ImageT<float>& outA) {
  filterBorder(sourceA, kernelA, rowsA, columnsA, outA, false);
}

void correlateBorder(const ImageT<int>& sourceA, const float* kernelA, int rowsA, int columnsA, ImageT<float>& outA) {
  filterBorder(sourceA, kernelA, rowsA, columnsA, outA, false);
}

void correlateBorder(const ImageT<uchar>& sourceA, const uchar* kernelA, int rowsA, int columnsA,
                     ImageT<uchar>& outA) {
  filterBorder(sourceA, kernelA, rowsA, columnsA, outA, false);
}

void convolveBorder(const ImageT<uchar>& sourceA, const float* kernelA, int rowsA, int columnsA, ImageT<float>& outA) {
  filterBorder(sourceA, kernelA, rowsA, columnsA, outA, true);
}

void convolveBorder(const ImageT<float>& sourceA, const float* kernelA, int rowsA, int columnsA, ImageT<float>& outA) {
  filterBorder(sourceA, kernelA, rowsA, columnsA, outA, true);
}

}  // namespace Nuvx
