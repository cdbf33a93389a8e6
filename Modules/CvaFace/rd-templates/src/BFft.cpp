#include "rd/BFft.h"

#include "rd/BKernels.h"

#include "BFftLanes.h"

#include <pmmintrin.h>

#include <cmath>
#include <utility>

namespace RD {

namespace {

BComplex multiply(const BComplex& w, const BComplex& x) {
  // Same operation order as the vector path (see multiplyComplexArrays).
  const float rr = x.re * w.re, ii = x.im * w.im, ir = x.im * w.re, ri = x.re * w.im;
  return {rr - ii, ir + ri};
}

void butterfly(BComplex& a, BComplex& b, const BComplex m) {
  b = {a.re - m.re, a.im - m.im};
  a = {a.re + m.re, a.im + m.im};
}

}  // namespace

int log2Ceil(int n) {
  const float ratio = static_cast<float>(std::log(static_cast<float>(n))) / static_cast<float>(std::log(2.0f));
  return static_cast<int>(ceilFloat(ratio));
}

float ceilFloat(float x) { return static_cast<float>(std::ceil(x)); }

void BFft::setSize(int n) {
  if (n == lengthM) return;
  if (n < 8 || (n & (n - 1)) != 0) throwText("Unsupported FFT length %d: powers of two from 8 only\n", n);
  BVector<BComplex> twiddles(n);
  BVector<int> bitReverse(n);
  const double step = static_cast<double>(6.2831855f) / n;
  const int bits = log2Ceil(n);
  BComplex* w = twiddles.data();
  int* r = bitReverse.data();
  for (int i = 0; i < n; ++i) {
    const float angle = static_cast<float>(-(step * i));
    w[i] = {static_cast<float>(std::cos(static_cast<double>(angle))),
            static_cast<float>(std::sin(static_cast<double>(angle)))};
    int reversed = 0;
    for (int b = 0; b < bits; ++b) reversed |= ((i >> b) & 1) << (bits - 1 - b);
    r[i] = reversed;
  }
  twiddlesM = twiddles;
  bitReverseM = bitReverse;
  lengthM = n;
}

void BFft::transform(const BComplex* src, BComplex* dst, int n) {
  setSize(n);
  if (src == dst) throw "error same buffer\n";
  transformUnchecked(src, dst, n);
}

void BFft::transformUnchecked(const BComplex* src, BComplex* dst, int n) {
  setSize(n);
  const int* r = bitReverseM.data();
  for (int i = 0; i < n; ++i) dst[i] = src[r[i]];
  butterflies(dst);
}

void BFft::transformInPlace(BComplex* x, int n) {
  setSize(n);
  const int* r = bitReverseM.data();
  for (int i = 0; i < n; ++i)
    if (i < r[i]) std::swap(x[i], x[r[i]]);
  butterflies(x);
}

void BFft::butterflies(BComplex* x) const {
  firstPass(x);
  if (vectorPathS && hasSSE3())
    stagesSse3(x);
  else
    stagesScalar(x);
}

// The first three radix-2 stages on each group of eight.
void BFft::firstPass(BComplex* x) const {
  const float c = twiddlesM[lengthM / 8].re;
  for (int g = 0; g < lengthM; g += 8) {
    BComplex* v = x + g;
    for (int k = 0; k < 8; k += 2) butterfly(v[k], v[k + 1], v[k + 1]);
    for (int k = 0; k < 8; k += 4) {
      butterfly(v[k], v[k + 2], v[k + 2]);
      const BComplex minusI = {v[k + 3].im, -v[k + 3].re};  // -i * x
      butterfly(v[k + 1], v[k + 3], minusI);
    }
    const BComplex x5 = v[5], x6 = v[6], x7 = v[7];
    butterfly(v[0], v[4], v[4]);
    const float s5 = x5.re + x5.im, d5 = x5.im - x5.re;
    butterfly(v[1], v[5], BComplex{c * s5, c * d5});  // c (1 - i) x
    butterfly(v[2], v[6], BComplex{x6.im, -x6.re});   // -i x
    const float d7 = x7.im - x7.re, s7 = x7.re + x7.im;
    butterfly(v[3], v[7], BComplex{c * d7, -(c * s7)});  // c (-1 - i) x
  }
}

void BFft::stagesScalar(BComplex* x) const {
  const BComplex* w = twiddlesM.data();
  for (int h = 8, t = lengthM / 16; h < lengthM; h *= 2, t /= 2)
    for (int block = 0; block < lengthM; block += 2 * h)
      for (int q = 0; q < h; ++q) butterfly(x[block + q], x[block + h + q], multiply(w[q * t], x[block + h + q]));
}

// Two complex values per register; the products use the operation order of
// the scalar path, so both give the same bits.
void BFft::stagesSse3(BComplex* x) const {
  const BComplex* w = twiddlesM.data();
  float* f = reinterpret_cast<float*>(x);
  for (int h = 8, t = lengthM / 16; h < lengthM; h *= 2, t /= 2)
    for (int block = 0; block < lengthM; block += 2 * h)
      for (int q = 0; q < h; q += 2) {
        const __m128 wv = _mm_setr_ps(w[q * t].re, w[q * t].im, w[(q + 1) * t].re, w[(q + 1) * t].im);
        float* lo = f + 2 * (block + q);
        float* hi = f + 2 * (block + h + q);
        const __m128 xv = _mm_loadu_ps(hi);
        const __m128 realParts = _mm_mul_ps(xv, _mm_moveldup_ps(wv));
        const __m128 swapped = _mm_shuffle_ps(xv, xv, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 imagParts = _mm_mul_ps(swapped, _mm_movehdup_ps(wv));
        const __m128 m = _mm_addsub_ps(realParts, imagParts);
        const __m128 a = _mm_loadu_ps(lo);
        _mm_storeu_ps(hi, _mm_sub_ps(a, m));
        _mm_storeu_ps(lo, _mm_add_ps(a, m));
      }
}

void BFft2D::setSize(int width, int height) {
  rowFft.setSize(width);
  colFft.setSize(height);
}

void BFft2D::transformRowsInPlace(BComplexImage& image, BFft& plan) {
  const int w = image.width();
  BComplex* d = image.data();
  for (int y = 0; y < image.height(); ++y) plan.transformInPlace(d + y * w, w);
}

void BFft2D::forward(const BComplexImage& in, BComplexImage& out) {
  const int w = in.width(), h = in.height();
  setSize(w, h);
  if (out.width() != w || out.height() != h) out = BComplexImage(w, h);
  if (!BFft::vectorPathS) return forwardScalar(in, out);
  if (out.count() == 0) return;
  const BComplex* src = in.data();
  BComplex* dst = out.data();
  if (src == dst) throw "error same buffer\n";
  transform2DLanes(src, dst, w, h, rowFft, colFft, false);
}

void BFft2D::forwardScalar(const BComplexImage& in, BComplexImage& out) {
  const int w = in.width(), h = in.height();
  const BComplex* src = in.data();
  BComplex* dst = out.data();
  for (int y = 0; y < h; ++y) rowFft.transform(src + y * w, dst + y * w, w);
  out.transpose();
  transformRowsInPlace(out, colFft);
  out.transpose();
}

BComplexImage BFft2D::forward(const BComplexImage& in) {
  BComplexImage out;
  forward(in, out);
  return out;
}

void BFft2D::backward(const BComplexImage& in, BComplexImage& out) {
  const int w = in.width(), h = in.height();
  setSize(w, h);
  if (!BFft::vectorPathS) return backwardScalar(in, out);
  BComplexImage result(w, h);
  if (result.count() > 0) transform2DLanes(in.data(), result.data(), w, h, rowFft, colFft, true);
  out = result;
}

void BFft2D::backwardScalar(const BComplexImage& in, BComplexImage& out) {
  out = in;
  out.conjugate();
  transformRowsInPlace(out, rowFft);
  out.transpose();
  transformRowsInPlace(out, colFft);
  out.transpose();
  out.conjugate();
}

BComplexImage BFft2D::backward(const BComplexImage& in) {
  BComplexImage out;
  backward(in, out);
  return out;
}

BComplexImage BFft2D::backwardOfReal(const BImage<float>& in) {
  BComplexImage complex(in.width(), in.height());
  toComplex(in.data(), in.count(), complex.data());
  return backward(complex);
}

}  // namespace RD
