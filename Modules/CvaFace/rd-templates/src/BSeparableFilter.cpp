#include "rd/BSeparableFilter.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace RD {

namespace {

// The three ways a window is weighted: plain, antisymmetric, symmetric.
enum class Window { plainC, oddC, evenC };

// Weighted sum of k samples, sample t at *tap(t), accumulated from t = 0.
template <class Tap>
float windowSum(Tap tap, const float* kernel, int k, Window window) {
  float sum = 0.0f;
  if (window == Window::plainC || k % 2 == 0) {
    for (int t = 0; t < k; ++t) sum = sum + *tap(t) * kernel[t];
    return sum;
  }
  const int half = k / 2;
  for (int t = 0; t < half; ++t) {
    const float a = *tap(t), b = *tap(k - 1 - t);
    const float pair = window == Window::oddC ? a - b : a + b;
    sum = sum + pair * kernel[t];
  }
  if (window == Window::evenC) sum = sum + *tap(half) * kernel[half];
  return sum;
}

// Four adjacent sums per register, four registers side by side (lane j of
// register v reads tapAt(x + 4 v)(t) + j). Every lane adds the same products
// in the same order, so it has the scalar bits; the four independent chains
// hide the add latency.
struct Sums4 {
  __m128 s[4];
};

template <class TapAt>
inline Sums4 windowSums16(TapAt tapAt, int x, const float* kernel, int k, Window window) {
  __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
  const auto a0 = tapAt(x), a1 = tapAt(x + 4), a2 = tapAt(x + 8), a3 = tapAt(x + 12);
  auto step = [&](__m128 weight, __m128 v0, __m128 v1, __m128 v2, __m128 v3) {
    s0 = _mm_add_ps(s0, _mm_mul_ps(v0, weight));
    s1 = _mm_add_ps(s1, _mm_mul_ps(v1, weight));
    s2 = _mm_add_ps(s2, _mm_mul_ps(v2, weight));
    s3 = _mm_add_ps(s3, _mm_mul_ps(v3, weight));
  };
  if (window == Window::plainC || k % 2 == 0) {
    for (int t = 0; t < k; ++t)
      step(_mm_set1_ps(kernel[t]), _mm_loadu_ps(a0(t)), _mm_loadu_ps(a1(t)), _mm_loadu_ps(a2(t)),
           _mm_loadu_ps(a3(t)));
    return {{s0, s1, s2, s3}};
  }
  const int half = k / 2;
  const bool odd = window == Window::oddC;
  auto pair = [odd](const float* a, const float* b) {
    return odd ? _mm_sub_ps(_mm_loadu_ps(a), _mm_loadu_ps(b)) : _mm_add_ps(_mm_loadu_ps(a), _mm_loadu_ps(b));
  };
  for (int t = 0; t < half; ++t) {
    const int u = k - 1 - t;
    step(_mm_set1_ps(kernel[t]), pair(a0(t), a0(u)), pair(a1(t), a1(u)), pair(a2(t), a2(u)), pair(a3(t), a3(u)));
  }
  if (!odd)
    step(_mm_set1_ps(kernel[half]), _mm_loadu_ps(a0(half)), _mm_loadu_ps(a1(half)), _mm_loadu_ps(a2(half)),
         _mm_loadu_ps(a3(half)));
  return {{s0, s1, s2, s3}};
}

// One output row of w values; tapAt(x) gives the tap addresses of output x.
template <class TapAt>
void windowRow(TapAt tapAt, const float* kernel, int k, Window window, float* out, int w) {
  int x = 0;
  if (BSeparableFilter::vectorPathS) {
    for (; x + 16 <= w; x += 16) {
      const Sums4 sums = windowSums16(tapAt, x, kernel, k, window);
      for (int v = 0; v < 4; ++v) _mm_storeu_ps(out + x + 4 * v, sums.s[v]);
    }
  }
  for (; x < w; ++x) out[x] = windowSum(tapAt(x), kernel, k, window);
}

// Taps `stride` apart from in + x.
void stridedRow(const float* in, int stride, const float* kernel, int k, Window window, float* out, int w) {
  windowRow([&](int x) { return [=](int t) { return in + x + static_cast<int64_t>(t) * stride; }; }, kernel, k,
            window, out, w);
}

BImage<float> correlateAlongRows(const BImage<float>& in, const BKernel& kernel, Window window) {
  const int k = kernel.length(), w = in.width() - k + 1, h = in.height();
  BImage<float> out(w, h);
  if (out.count() == 0) return out;
  float* o = out.data();
  for (int y = 0; y < h; ++y)
    stridedRow(in.data() + static_cast<int64_t>(y) * in.width(), 1, kernel.data(), k, window,
               o + static_cast<int64_t>(y) * w, w);
  return out;
}

BImage<float> correlateAlongColumns(const BImage<float>& in, const BKernel& kernel, Window window) {
  const int k = kernel.length(), w = in.width(), h = in.height() - k + 1;
  BImage<float> out(w, h);
  if (out.count() == 0) return out;
  float* o = out.data();
  for (int y = 0; y < h; ++y)
    stridedRow(in.data() + static_cast<int64_t>(y) * w, w, kernel.data(), k, window, o + static_cast<int64_t>(y) * w, w);
  return out;
}

int before(const BKernel& kernel) { return kernel.length() / 2; }
int after(const BKernel& kernel) { return kernel.length() - kernel.length() / 2 - 1; }

// Rows, then columns, of the edge-extended image, computed row by row: each
// row-filtered row is made once into a ring of ky rows, so neither the
// extended nor the intermediate image is built. The sums are those of
// correlateColumns(correlateRows(enlargeImage(...))), bit for bit.
BImage<float> separable(const BImage<float>& in, const BKernel& kernelX, const BKernel& kernelY, Window rows,
                        Window columns) {
  if (in.count() == 0) return in;
  const int kx = kernelX.length(), ky = kernelY.length();
  if (kx == 0 || ky == 0) {
    const BImage<float> enlarged = in.enlargeImage(before(kernelX), after(kernelX), before(kernelY), after(kernelY));
    return correlateAlongColumns(correlateAlongRows(enlarged, kernelX, rows), kernelY, columns);
  }
  const int w = in.width(), h = in.height(), left = before(kernelX), top = before(kernelY);
  std::vector<float> padded(static_cast<size_t>(w) + kx - 1);
  std::vector<float> ring(static_cast<size_t>(ky) * w);
  const int right = kx - 1 - left;
  // Row e of the extended image, filtered along x, into its ring slot. The
  // inner outputs read the source row itself; only the edges need the copy
  // with repeated border pixels.
  auto filterRow = [&](int e) {
    const float* row = in.data() + static_cast<int64_t>(std::clamp(e - top, 0, h - 1)) * w;
    float* target = ring.data() + static_cast<size_t>(e % ky) * w;
    auto extended = [&](int i) { return row[std::clamp(i - left, 0, w - 1)]; };
    if (w < 2 * kx) {
      for (int i = 0; i < w + kx - 1; ++i) padded[i] = extended(i);
      stridedRow(padded.data(), 1, kernelX.data(), kx, rows, target, w);
      return;
    }
    for (int i = 0; i < left + kx - 1; ++i) padded[i] = extended(i);
    stridedRow(padded.data(), 1, kernelX.data(), kx, rows, target, left);
    stridedRow(row, 1, kernelX.data(), kx, rows, target + left, w - left - right);
    for (int i = 0; i < right + kx - 1; ++i) padded[i] = extended(w - right + i);
    stridedRow(padded.data(), 1, kernelX.data(), kx, rows, target + w - right, right);
  };
  for (int e = 0; e < ky - 1; ++e) filterRow(e);
  BImage<float> out(w, h);
  float* o = out.data();
  std::vector<const float*> taps(ky);
  for (int y = 0; y < h; ++y) {
    filterRow(y + ky - 1);
    for (int t = 0; t < ky; ++t) taps[t] = ring.data() + static_cast<size_t>((y + t) % ky) * w;
    windowRow([&](int x) { return [&, x](int t) { return taps[t] + x; }; }, kernelY.data(), ky, columns,
              o + static_cast<int64_t>(y) * w, w);
  }
  return out;
}

BImage<float> ones(int w, int h) {
  BImage<float> image(w, h);
  image.fill(1.0f);
  return image;
}

}  // namespace

BImage<float> correlateRows(const BImage<float>& in, const BKernel& k) { return correlateAlongRows(in, k, Window::plainC); }
BImage<float> correlateColumns(const BImage<float>& in, const BKernel& k) {
  return correlateAlongColumns(in, k, Window::plainC);
}
BImage<float> correlateRowsOdd(const BImage<float>& in, const BKernel& k) { return correlateAlongRows(in, k, Window::oddC); }
BImage<float> correlateColumnsOdd(const BImage<float>& in, const BKernel& k) {
  return correlateAlongColumns(in, k, Window::oddC);
}
BImage<float> correlateRowsEven(const BImage<float>& in, const BKernel& k) {
  return correlateAlongRows(in, k, Window::evenC);
}
BImage<float> correlateColumnsEven(const BImage<float>& in, const BKernel& k) {
  return correlateAlongColumns(in, k, Window::evenC);
}

BImage<float> filterRowsSame(const BImage<float>& in, const BKernel& kernel) {
  if (in.count() == 0) return in;
  return correlateRows(in.enlargeImage(before(kernel), after(kernel), 0, 0), kernel);
}

BImage<float> filterColumnsSame(const BImage<float>& in, const BKernel& kernel) {
  if (in.count() == 0) return in;
  return correlateColumns(in.enlargeImage(0, 0, before(kernel), after(kernel)), kernel);
}

BImage<float> filter2D(const BImage<float>& in, const BKernel& kx, const BKernel& ky) {
  return separable(in, kx, ky, Window::plainC, Window::plainC);
}
BImage<float> filter2DOddOdd(const BImage<float>& in, const BKernel& kx, const BKernel& ky) {
  return separable(in, kx, ky, Window::oddC, Window::oddC);
}
BImage<float> filter2DEvenOdd(const BImage<float>& in, const BKernel& kx, const BKernel& ky) {
  return separable(in, kx, ky, Window::evenC, Window::oddC);
}
BImage<float> filter2DEvenEven(const BImage<float>& in, const BKernel& kx, const BKernel& ky) {
  return separable(in, kx, ky, Window::evenC, Window::evenC);
}

BKernel trimKernel(const BKernel& kernel, float eps) {
  BKernel k = kernel;
  while (k.length() >= 3 && std::fabs(k[0]) < eps && std::fabs(k[k.length() - 1]) < eps) k = k.get(1, k.length() - 2);
  return k;
}

BKernel BSeparableFilter::makeKernel(int order, float sigma, int size) {
  if (order < 0) {
    const float one = 1.0f;
    return BKernel(&one, 1);
  }
  BKernel kernel(size);
  if (kernel.length() == 0) return kernel;
  float* k = kernel.data();
  const float c = sigma * sigma, twoC = 2.0f * c;
  const int h = size / 2;
  float sum = 0.0f;
  for (int i = 0; i < size; ++i) {
    const float x = static_cast<float>(i - h);
    const float xx = x * x;
    const float g = static_cast<float>(std::exp(static_cast<double>(-std::min(xx / twoC, 37.0f))));
    sum = sum + g;
    switch (order) {
      case 1: k[i] = g * x / c; break;
      case 2: k[i] = g * -((xx / c - 1.0f) / c); break;
      case 3: k[i] = g * x * x / twoC; break;
      default: k[i] = g;
    }
  }
  scaleFloatArray(k, size, 1.0f / (sum + 0.00001f));
  return kernel;
}

void BSeparableFilter::init(int orderX, int orderY, float sigmaX, float sigmaY, int size, float eps, int filterCode) {
  struct Override {
    int kind, orderX, orderY;  // orders < -1 keep the given ones
  };
  constexpr int keepC = -2;
  Override o{filterCode, keepC, keepC};
  switch (filterCode) {
    case 2: o = {1, keepC, keepC}; break;
    case 3: o = {2, 1, 1}; break;
    case 4: o = {3, 1, 1}; break;
    case 5: o = {4, 0, 1}; break;
    case 6: o = {4, 1, 1}; break;
    case 7: o = {5, 1, 1}; break;
    case 8: o = {5, 0, 1}; break;
    case 9: o = {5, 0, 0}; break;
    case 10: case 12: case 13: case 14: case 15: o = {6, 0, 3}; break;
    case 16: o = {7, keepC, keepC}; break;
    case 17: o = {8, keepC, keepC}; break;
    default: break;
  }
  kindM = o.kind;
  if (o.orderX != keepC) orderX = o.orderX;
  if (o.orderY != keepC) orderY = o.orderY;
  kernelXM = trimKernel(makeKernel(orderX, sigmaX, size), eps);
  kernelYM = trimKernel(makeKernel(orderY, sigmaY, size), eps);
  if (orderY == 1 && orderX == 1)
    symmetryM = 1;
  else if (orderY == 1 && orderX == 0)
    symmetryM = 2;
  else if ((orderY == 2 && orderX == 0) || (orderY == 0 && orderX == 2))
    symmetryM = 3;
  else
    symmetryM = 0;
}

// (Ry(a) * Cy(b) - E * E) / (1 + a * a + b * b)^2 with E = Ry(b).
BImage<float> BSeparableFilter::curvature(const BImage<float>& a, const BImage<float>& b) const {
  const BImage<float> e = filterRowsSame(b, kernelYM);
  BImage<float> denominator = ones(a.width(), a.height());
  denominator += a * a + b * b;
  return (filterRowsSame(a, kernelYM) * filterColumnsSame(b, kernelYM) - e * e) / (denominator * denominator);
}

BImage<float> BSeparableFilter::separablePass(const BImage<float>& image) const {
  switch (symmetryM) {
    case 1: return filter2DOddOdd(image, kernelXM, kernelYM);
    case 2: return filter2DEvenOdd(image, kernelXM, kernelYM);
    case 3: return filter2DEvenEven(image, kernelXM, kernelYM);
    default: return filter2D(image, kernelXM, kernelYM);
  }
}

BImage<float> BSeparableFilter::apply(const BImage<float>& image) const {
  const auto rx = [this](const BImage<float>& i) { return filterRowsSame(i, kernelXM); };
  const auto cy = [this](const BImage<float>& i) { return filterColumnsSame(i, kernelYM); };
  switch (kindM) {
    case 1: return rx(image) + cy(image);
    case 2: {
      const BImage<float> g = rx(cy(image));
      return rx(image) * cy(image) - g * g;
    }
    case 3: {
      const BImage<float> g = rx(cy(image));
      return rx(rx(image)) * cy(cy(image)) - g * g;
    }
    case 4: return curvature(filterRowsSame(image, kernelYM), cy(image));
    case 5: return curvature(filterRowsSame(filterColumnsSame(image, kernelXM), kernelYM), cy(rx(image)));
    case 6: return filterColumnsSame(filterRowsSame(image, kernelYM), kernelXM) - cy(rx(image));
    case 7: return rx(image);
    case 8: return cy(image);
    default: return separablePass(image);
  }
}

}  // namespace RD
