#include "rd/BSeparableFilter.h"

#include <algorithm>
#include <cmath>

namespace RD {

namespace {

// The three ways a window is weighted: plain, antisymmetric, symmetric.
enum class Window { plainC, oddC, evenC };

// Weighted sum of k samples spaced `stride` apart, accumulated from t = 0.
float windowSum(const float* in, int stride, const float* kernel, int k, Window window) {
  float sum = 0.0f;
  if (window == Window::plainC || k % 2 == 0) {
    for (int t = 0; t < k; ++t) sum = sum + in[t * stride] * kernel[t];
    return sum;
  }
  const int half = k / 2;
  for (int t = 0; t < half; ++t) {
    const float a = in[t * stride], b = in[(k - 1 - t) * stride];
    const float pair = window == Window::oddC ? a - b : a + b;
    sum = sum + pair * kernel[t];
  }
  if (window == Window::evenC) sum = sum + in[half * stride] * kernel[half];
  return sum;
}

BImage<float> correlateAlongRows(const BImage<float>& in, const BKernel& kernel, Window window) {
  const int k = kernel.length(), w = in.width() - k + 1, h = in.height();
  BImage<float> out(w, h);
  if (out.count() == 0) return out;
  float* o = out.data();
  for (int y = 0; y < h; ++y) {
    const float* row = in.data() + y * in.width();
    for (int x = 0; x < w; ++x) o[x + y * w] = windowSum(row + x, 1, kernel.data(), k, window);
  }
  return out;
}

BImage<float> correlateAlongColumns(const BImage<float>& in, const BKernel& kernel, Window window) {
  const int k = kernel.length(), w = in.width(), h = in.height() - k + 1;
  BImage<float> out(w, h);
  if (out.count() == 0) return out;
  float* o = out.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) o[x + y * w] = windowSum(in.data() + x + y * w, w, kernel.data(), k, window);
  return out;
}

int before(const BKernel& kernel) { return kernel.length() / 2; }
int after(const BKernel& kernel) { return kernel.length() - kernel.length() / 2 - 1; }

BImage<float> separable(const BImage<float>& in, const BKernel& kernelX, const BKernel& kernelY, Window rows,
                        Window columns) {
  if (in.count() == 0) return in;
  const BImage<float> enlarged = in.enlargeImage(before(kernelX), after(kernelX), before(kernelY), after(kernelY));
  return correlateAlongColumns(correlateAlongRows(enlarged, kernelX, rows), kernelY, columns);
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
