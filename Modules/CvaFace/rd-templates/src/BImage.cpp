#include "rd/BImage.h"

#include <pmmintrin.h>

#include <cmath>

namespace RD {

namespace {

BCountedMem<float> componentPart(const BComplexImage& image, int offset) {
  const int n = image.memory().count();
  BCountedMem<float> out(n);
  float* d = out.writableData();
  const float* src = reinterpret_cast<const float*>(image.data());
  for (int i = 0; i < n; ++i) d[i] = src[2 * i + offset];
  return out;
}

}  // namespace

BCountedMem<float> realPart(const BComplexImage& image) { return componentPart(image, 0); }
BCountedMem<float> imaginaryPart(const BComplexImage& image) { return componentPart(image, 1); }

BImage<float> magnitude(const BComplexImage& image) {
  BImage<float> out(image.width(), image.height());
  float* o = out.data();
  const float* f = reinterpret_cast<const float*>(image.data());
  const int n = image.count();
  int done = 0;
  if (hasSSE3()) {
    for (; done + 4 <= n; done += 4) {
      const __m128 a = _mm_mul_ps(_mm_loadu_ps(f + 2 * done), _mm_loadu_ps(f + 2 * done));
      const __m128 b = _mm_mul_ps(_mm_loadu_ps(f + 2 * done + 4), _mm_loadu_ps(f + 2 * done + 4));
      _mm_storeu_ps(o + done, _mm_sqrt_ps(_mm_hadd_ps(a, b)));
    }
  }
  for (int i = done; i < n; ++i) {
    const float re = f[2 * i], im = f[2 * i + 1];
    const float rr = re * re, ii = im * im;
    o[i] = std::sqrt(rr + ii);
  }
  return out;
}

BImage<float> realImage(const BComplexImage& image) { return {realPart(image), image.width(), image.height()}; }
BImage<float> imaginaryImage(const BComplexImage& image) {
  return {imaginaryPart(image), image.width(), image.height()};
}

BComplexImage complexImage(const BImage<float>& image) {
  BComplexImage out(image.width(), image.height());
  toComplex(image.data(), image.count(), out.data());
  return out;
}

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
