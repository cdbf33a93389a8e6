#include "recognition/TransformSteps.h"

#include "rd/BRandom.h"

#include <cmath>
#include <vector>

namespace RD {

void removeRamp(BImage<float>& image, int mode, const BImage<float>* weights) {
  if (mode != 1 && mode != 2) return;
  const int w = image.width(), h = image.height();
  if (image.count() == 0) return;
  const bool horizontal = mode == 1;
  const float c = static_cast<float>((horizontal ? w : h) / 2) - 0.5f;
  float numerator = 0.0f, denominator = 0.0f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float X = static_cast<float>(horizontal ? x : y) - c;
      const float weight = weights ? weights->at(x, y) : 1.0f;
      numerator += X * image.at(x, y) * weight;
      if (weights) denominator += X * X * weight;
    }
  if (!weights) {
    float squares = 0.0f;
    for (int i = 0; i < (horizontal ? w : h); ++i) squares += (static_cast<float>(i) - c) * (static_cast<float>(i) - c);
    denominator = static_cast<float>(horizontal ? h : w) * squares;
  }
  const float slope = denominator > 0.0f ? numerator / denominator : 0.0f;
  float* d = image.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d[y * w + x] -= slope * (static_cast<float>(horizontal ? x : y) - c);
}

void stretchTo(BImage<float>& image, float top) {
  if (image.count() > 0) image.normalize(top);
}

void equalizeHistogram(BImage<float>& image, const BImage<float>* weights) {
  constexpr int binsC = 5100;
  if (image.count() == 0) return;
  if (weights) image.checkSameSize(weights->width(), weights->height(), "equalizeHistogram");
  stretchTo(image, static_cast<float>(binsC - 1));
  std::vector<int> bin(static_cast<size_t>(image.count()));
  std::vector<int64_t> cumulative(binsC, 0);
  float* d = image.data();
  for (int i = 0; i < image.count(); ++i) {
    bin[i] = std::clamp(static_cast<int>(std::lround(d[i])), 0, binsC - 1);
    if (!weights || weights->data()[i] > 0.0f) ++cumulative[bin[i]];
  }
  for (int k = 1; k < binsC; ++k) cumulative[k] += cumulative[k - 1];
  const int64_t total = cumulative[binsC - 1];
  if (total == 0) {
    image.fill(0.0f);
    return;
  }
  const float factor = 255.0f / static_cast<float>(total);
  for (int i = 0; i < image.count(); ++i) d[i] = factor * static_cast<float>(cumulative[bin[i]]);
}

bool spreadDominantValue(BImage<float>& image) {
  constexpr int binsC = 5000;
  if (image.count() == 0) return false;
  stretchTo(image, static_cast<float>(binsC - 1));
  std::vector<int> counts(binsC, 0);
  float* d = image.data();
  for (int i = 0; i < image.count(); ++i) ++counts[std::clamp(static_cast<int>(d[i]), 0, binsC - 1)];
  int fullest = 0;
  for (int k = 1; k < binsC; ++k)
    if (counts[k] > counts[fullest]) fullest = k;
  // A single pixel is nothing to spread (in images under 20 pixels it reaches 5 %).
  if (counts[fullest] < 2 || counts[fullest] * 100 / image.count() < 5) return false;
  BRandomUniform random(0.0f, 255.0f, 1);
  for (int i = 0; i < image.count(); ++i) {
    if (std::clamp(static_cast<int>(d[i]), 0, binsC - 1) == fullest)
      d[i] = random.generate();
    else
      d[i] *= 255.0f / static_cast<float>(binsC);
  }
  return true;
}

namespace {

// Rows 37 .. 113, symmetric about column 47.5: a half-width of 32 from row 54
// to row 80, an elliptic crown above (radius 18 rows) and a chin narrowing by
// 0.6 per row below. Edges soften over 3.5 pixels above row 80 and 2.5 below,
// and over 4 rows at the top and bottom; values are 29 levels of 255.
BImage<uchar> makeFaceMask() {
  BImage<uchar> mask(96, 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 96; ++x) {
      double halfWidth = 0.0;
      if (y >= 37 && y <= 113) {
        if (y < 54)
          halfWidth = 32.0 * std::sqrt(std::max(0.0, 1.0 - std::pow((54.0 - y) / 18.0, 2.0)));
        else if (y <= 80)
          halfWidth = 32.0;
        else
          halfWidth = 32.0 - 0.6 * (y - 80);
      }
      const double inside = halfWidth - std::fabs(x - 47.5);
      double f = 0.0;
      if (halfWidth > 0.0 && inside > 0.0)
        f = std::min({1.0, inside / (y <= 80 ? 3.5 : 2.5), (y - 36) / 4.0, (114 - y) / 4.0});
      mask.set(x, y, static_cast<uchar>(static_cast<int>(std::floor(f * 29.0 + 0.5)) * 255 / 29));
    }
  return mask;
}

}  // namespace

const BImage<uchar>& faceMask() {
  static const BImage<uchar> mask = makeFaceMask();
  return mask;
}

}  // namespace RD
