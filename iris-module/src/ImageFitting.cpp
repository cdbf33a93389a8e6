/*
 * Fits one-byte-per-pixel images into a frame and carries circle radii from a reduced image back
 * to its original. The two samplers serve reduceImage and take y counted from the bottom, turning
 * it into a row index themselves, while centreImage and enlargeImage count rows from the top.
 * Callers supply both buffers, packed without row padding, and sizes must be positive because
 * enlargeImage divides by them. The radius functions rest on reportedOf, which they invert by
 * search and apply again after scaling.
 */
#include "ImageFitting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kqegm {

namespace {

// The cast rounds toward zero, so negative offsets move up: -2.5 becomes -2.
int truncated(float valueA) { return static_cast<int>(valueA); }

// Rounds half up and saturates. The range tests come before the cast because converting an
// out-of-range float to uint8_t is undefined, and the quadratic weights can push a sum below 0 or
// above 255.
uint8_t clampedGrey(float sumA) {
  const float value = sumA + 0.5f;
  if (value < 0.0f) return 0;
  if (value >= 256.0f) return 255;
  return static_cast<uint8_t>(value);
}

// Weights of the taps X - 1, X, X + 1 for the offset d = X - x.
void quadraticWeights(float dA, float (&weightsA)[3]) {
  // For d within half a pixel the three weights sum to 1. At d = 0 they are 0, 1, 0, so a pixel
  // hit exactly is returned unchanged; at d = 0.25 they are 0.1875, 0.875 and -0.0625.
  auto outer = [](float tA) { return tA * tA - 2.5f * std::fabs(tA) + 1.5f; };
  weightsA[0] = outer(dA - 1.0f);
  weightsA[1] = 1.0f - 2.0f * dA * dA;
  weightsA[2] = outer(dA + 1.0f);
}

uint8_t quadraticSample(const uint8_t* sourceA, int widthA, int heightA, float xA, float yFromBottomA) {
  const int x = static_cast<int>(std::floor(xA + 0.5f));
  const int y = static_cast<int>(std::floor(yFromBottomA + 0.5f));
  if (x < 0 || y < 0 || x >= widthA || y >= heightA) return 0;
  float wx[3], wy[3];
  quadraticWeights(float(x) - xA, wx);
  quadraticWeights(float(y) - yFromBottomA, wy);
  float sum = 0.0f;
  for (int j = 0; j < 3; ++j) {
    int yy = y + j - 1;
    // A neighbour beyond the edge is replaced by the centre row, which keeps the weight sum at 1
    // so borders do not darken.
    if (yy < 0 || yy >= heightA) yy = y;
    const uint8_t* row = sourceA + static_cast<size_t>(heightA - 1 - yy) * size_t(widthA);
    for (int i = 0; i < 3; ++i) {
      int xx = x + i - 1;
      if (xx < 0 || xx >= widthA) xx = x;
      sum += wx[i] * wy[j] * float(row[xx]);
    }
  }
  return clampedGrey(sum);
}

uint8_t bilinearSample(const uint8_t* sourceA, int widthA, int heightA, float xA, float yFromBottomA) {
  // Clamping the base pixel and the fractions makes positions beyond the edge repeat the edge
  // pixel, unlike quadraticSample, which returns 0 there.
  const int x0 = std::clamp(static_cast<int>(std::floor(xA)), 0, widthA - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(yFromBottomA)), 0, heightA - 1);
  const int x1 = std::min(x0 + 1, widthA - 1), y1 = std::min(y0 + 1, heightA - 1);
  const float fx = std::clamp(xA - float(x0), 0.0f, 1.0f), fy = std::clamp(yFromBottomA - float(y0), 0.0f, 1.0f);
  auto at = [&](int xA2, int yA2) { return float(sourceA[size_t(heightA - 1 - yA2) * size_t(widthA) + size_t(xA2)]); };
  const float value = (at(x0, y0) * (1.0f - fx) + at(x1, y0) * fx) * (1.0f - fy) +
                      (at(x0, y1) * (1.0f - fx) + at(x1, y1) * fx) * fy;
  return static_cast<uint8_t>(std::floor(std::clamp(value + 0.5f, 0.0f, 255.0f)));
}

}  // namespace

void centreImage(const uint8_t* sourceA, int widthA, int heightA, uint8_t* destinationA, int frameWidthA,
                 int frameHeightA, int& dxA, int& dyA) {
  if (widthA == frameWidthA && heightA == frameHeightA) {
    std::memcpy(destinationA, sourceA, size_t(widthA) * size_t(heightA));
    dxA = dyA = 0;
    return;
  }
  // A positive offset crops the source, a negative one leaves a border. A 600-wide source in a
  // 640-wide frame gives -19.5, cut to -19, so source column 0 lands in frame column 19.
  dxA = truncated(float(widthA - frameWidthA) * 0.5f + 0.5f);
  dyA = truncated(float(heightA - frameHeightA) * 0.5f + 0.5f);
  for (int y = 0; y < frameHeightA; ++y) {
    const int sy = y + dyA;
    for (int x = 0; x < frameWidthA; ++x) {
      const int sx = x + dxA;
      const bool inside = sx >= 0 && sy >= 0 && sx < widthA && sy < heightA;
      destinationA[size_t(y) * size_t(frameWidthA) + size_t(x)] =
          inside ? sourceA[size_t(sy) * size_t(widthA) + size_t(sx)] : fillGreyC;
    }
  }
}

void reduceImage(const uint8_t* sourceA, int widthA, int heightA, uint8_t* destinationA, float factorA, int width2A,
                 int height2A, bool quadraticA) {
  for (int k = 0; k < height2A; ++k) {
    // Output row k is also counted from the bottom, matching the samplers, so the picture stays
    // upright and its bottom left pixel maps onto the source's bottom left pixel.
    uint8_t* row = destinationA + size_t(height2A - 1 - k) * size_t(width2A);
    const float y = float(k) / factorA;
    for (int n = 0; n < width2A; ++n) {
      const float x = float(n) / factorA;
      row[n] = quadraticA ? quadraticSample(sourceA, widthA, heightA, x, y)
                          : bilinearSample(sourceA, widthA, heightA, x, y);
    }
  }
}

void enlargeImage(const uint8_t* sourceA, int widthA, int heightA, uint8_t* destinationA, int frameWidthA,
                  int frameHeightA) {
  // The smaller ratio lets both sides fit: 320 x 200 into 640 x 480 gives factor 2, a 640 x 400
  // picture, left 0 and top 40.
  const float factor = std::min(float(frameWidthA) / float(widthA), float(frameHeightA) / float(heightA));
  const int width = std::min(frameWidthA, truncated(float(widthA) * factor + 0.5f));
  const int height = std::min(frameHeightA, truncated(float(heightA) * factor + 0.5f));
  const int left = (frameWidthA - width) / 2, top = (frameHeightA - height) / 2;
  std::memset(destinationA, fillGreyC, size_t(frameWidthA) * size_t(frameHeightA));
  for (int y = 0; y < height; ++y) {
    // Because sy is clamped to 0 or more, the cast below acts as a floor. At factor 2, output row
    // 1 samples source row 0.25.
    const float sy = std::clamp((float(y) + 0.5f) / factor - 0.5f, 0.0f, float(heightA - 1));
    const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, heightA - 1);
    const float fy = sy - float(y0);
    for (int x = 0; x < width; ++x) {
      const float sx = std::clamp((float(x) + 0.5f) / factor - 0.5f, 0.0f, float(widthA - 1));
      const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, widthA - 1);
      const float fx = sx - float(x0);
      auto at = [&](int xA2, int yA2) { return float(sourceA[size_t(yA2) * size_t(widthA) + size_t(xA2)]); };
      const float value = (at(x0, y0) * (1.0f - fx) + at(x1, y0) * fx) * (1.0f - fy) +
                          (at(x0, y1) * (1.0f - fx) + at(x1, y1) * fx) * fy;
      destinationA[size_t(top + y) * size_t(frameWidthA) + size_t(left + x)] = clampedGrey(value);
    }
  }
}

namespace {
// A circle of 100 reports 100 - 9 = 91. The argument must not be negative because of the square
// root.
int reportedOf(int circleA) { return circleA - static_cast<int>(std::sqrt(float(circleA)) - 1.0f); }
}  // namespace

int foundIrisCircle(int reportedA) {
  if (reportedA <= 0) return reportedA;
  // The deduction grows by at most one per pixel, so the circles reporting
  // reportedA are consecutive and lie within reportedA .. 2 * reportedA + 1.
  int first = reportedA;
  while (reportedOf(first) < reportedA) ++first;
  int last = first;
  while (reportedOf(last + 1) == reportedA) ++last;
  // Two circles can share one report where the deduction steps up: 99 and 100 both report 91, and
  // the integer mean picks 99.
  return (first + last) / 2;
}

int scaledReportedIrisRadius(int reportedA, float factorA) {
  // For report 91 and factor 1.5, circle 99 becomes 149, whose deduction of 11 gives 138. Scaling
  // 91 directly would give 137.
  const int circle = static_cast<int>(float(foundIrisCircle(reportedA)) * factorA + 0.5f);
  // Without this test a circle of 0 would be reported as 1, since the deduction at 0 is -1.
  return circle > 0 ? reportedOf(circle) : circle;
}

}  // namespace kqegm
