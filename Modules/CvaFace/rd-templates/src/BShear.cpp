#include "rd/BShear.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace RD {

namespace {

// Neighbour and weight along one axis: the neighbour before the pixel takes
// 1 - (v - i) when v lies less than one step past the pixel's start; else the
// pixel stands in for its neighbour with weight 0.5.
struct AxisWeight {
  int neighbour;
  float weight;
};

AxisWeight axisWeight(float v, int i, float step) {
  if (static_cast<int>(v - step) < i) return {i - 1, 1.0f - (v - static_cast<float>(i))};
  return {i, 0.5f};
}

}  // namespace

void sampleRotatedGrid(const unsigned char* data, int width, int height, float* out, int columns, int rows, float x0,
                       float y0, float step, float angle) {
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  const float dx = c * step, dy = s * step;
  for (int n = 0; n < rows; ++n) {
    const float fn = static_cast<float>(n);
    float x = x0 - fn * dy + 2.0f;
    float y = y0 + fn * dx + 1.0f;
    for (int col = 0; col < columns; ++col, x = x + dx, y = y + dy, out += 3) {
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);
      if (!(x > -2147483648.0f && x < 2147483648.0f && y > -2147483648.0f && y < 2147483648.0f) || ix < 1 ||
          ix >= width || iy < 1 || iy >= height) {
        out[0] = out[1] = out[2] = 0.0f;
        continue;
      }
      const AxisWeight h = axisWeight(x, ix, step), v = axisWeight(y, iy, step);
      const float kx = h.weight, ky = v.weight, kxy = kx * ky;
      const float wl = kx - kxy, wu = ky - kxy, wp = 1.0f - kx - wu;
      const unsigned char* p = data + 3 * (iy * width + ix);
      const unsigned char* pl = data + 3 * (iy * width + h.neighbour);
      const unsigned char* pu = data + 3 * (v.neighbour * width + ix);
      const unsigned char* pd = data + 3 * (v.neighbour * width + h.neighbour);
      for (int ch = 0; ch < 3; ++ch)
        out[ch] = kxy * pd[ch] + wl * pl[ch] + wu * pu[ch] + wp * p[ch];
    }
  }
}

void shearLine(const float* src, int srcLen, int dstLen, float shift, int stride, float* dst) {
  if (dstLen <= 0) return;
  std::vector<float> line(static_cast<size_t>(dstLen), 0.0f);
  const bool finite = shift > -1e9f && shift < 1e9f;
  if (srcLen >= 2 && finite) {
    const int n = static_cast<int>(shift);
    const float f = std::fabs(shift - static_cast<float>(n)), w = 1.0f - f;
    const int start = n < 0 ? -n : 0;
    const auto at = [&](int k) { return src[static_cast<int64_t>(start + k) * stride]; };
    const auto put = [&](int p, float v) {
      if (p >= 0 && p < dstLen) line[static_cast<size_t>(p)] = v;
    };
    int end = std::min(n - 1 + srcLen, dstLen);
    int k = 0;
    if (f == 0.0f) {
      for (int p = std::max(n, 0); p < end; ++p, ++k) put(p, at(k));
    } else if (shift > 0.0f) {
      put(n, w * at(0));
      for (int p = n + 1; p < end; ++p, ++k) put(p, f * at(k) + w * at(k + 1));
      if (end < dstLen) put(end, f * at(k));
    } else {
      if (end < dstLen) --end;
      for (int p = 0; p < end; ++p, ++k) put(p, w * at(k) + f * at(k + 1));
      if (end < dstLen && end >= 0) put(end, w * at(k));
    }
  }
  for (int p = 0; p < dstLen; ++p) dst[static_cast<int64_t>(p) * stride] = line[static_cast<size_t>(p)];
}

void rotateByShears(const float* src, int width, int height, float* dst, int dstWidth, int dstHeight, float angle,
                    float offsetX, float offsetY) {
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float t = s / (c + 1.0f), m = std::fabs(t);
  const float h = static_cast<float>(height);
  const int w1 = static_cast<int>(h * m + 1.0f) + width;
  std::vector<float> b1(static_cast<size_t>(height) * w1), b2(static_cast<size_t>(dstHeight) * w1);
  for (int i = 0; i < height; ++i) {
    const float it = static_cast<float>(i) * t;
    const float shift = t >= 0.0f ? it : (h - 1.0f) * m + it;
    shearLine(src + static_cast<int64_t>(i) * width, width, w1, shift, 1, b1.data() + static_cast<size_t>(i) * w1);
  }
  const float a = t >= 0.0f ? static_cast<float>(width - 1) * s : t * (s * -h);
  for (int x = 0; x < w1; ++x) {
    const float shift = a - static_cast<float>(x) * s - offsetY;
    shearLine(b1.data() + x, height, dstHeight, shift, w1, b2.data() + x);
  }
  for (int j = 0; j < dstHeight; ++j) {
    const float fj = static_cast<float>(j);
    const float shift = t >= 0.0f ? t * (offsetY + fj - a) - offsetX : t * (offsetY + fj) - t * h * c - offsetX;
    shearLine(b2.data() + static_cast<size_t>(j) * w1, w1, dstWidth, shift, 1, dst + static_cast<int64_t>(j) * dstWidth);
  }
}

void rotateImage(BImage<float> source, BImage<float>& destination, float angle, float offsetX, float offsetY) {
  rotateByShears(std::as_const(source).data(), source.width(), source.height(), destination.data(), destination.width(),
                 destination.height(), angle, offsetX, offsetY);
}

}  // namespace RD
