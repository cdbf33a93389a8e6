#include "rd/BImage.h"

namespace RD {

namespace {

BCountedMem<float> part(const BComplexImage& image, int offset) {
  const int n = image.memory().count();
  BCountedMem<float> out(n);
  float* d = out.writableData();
  const float* src = reinterpret_cast<const float*>(image.data());
  for (int i = 0; i < n; ++i) d[i] = src[2 * i + offset];
  return out;
}

}  // namespace

BCountedMem<float> realPart(const BComplexImage& image) { return part(image, 0); }
BCountedMem<float> imaginaryPart(const BComplexImage& image) { return part(image, 1); }

void toComplex(const float* values, int n, BComplex* out) {
  for (int i = 0; i < n; ++i) out[i] = BComplex{values[i], 0.0f};
}

int spectralExtentLevel(const BImage<float>& image, float fraction) {
  const int w = image.width(), h = image.height();
  const int cx = w / 2, cy = h / 2;
  float lo = 0.0f, hi = 0.0f;
  minMaxFloat(image.data(), image.count(), &lo, &hi);
  const float t = fraction * hi;
  int dCol = w;
  for (int i = 1; i < cx && dCol == w; ++i)
    for (int y = 1; y < h; ++y)
      if (image.at(cx + i, y) > t || image.at(cx - i, y) > t) {
        dCol = i;
        break;
      }
  int dRow = w;
  for (int i = 1; i < cy && dRow == w; ++i)
    for (int x = 1; x < w; ++x)
      if (image.at(x, cy + i) > t || image.at(x, cy - i) > t) {
        dRow = i;
        break;
      }
  const int g = cx - std::min(dCol, dRow);
  if (g > cx / 2) return 0;
  if (g > cx / 4) return 1;
  if (g > cx / 8) return 2;
  if (g > cx / 16) return 3;
  return 4;
}

}  // namespace RD
