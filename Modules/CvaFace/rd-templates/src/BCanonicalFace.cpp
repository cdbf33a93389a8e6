#include "rd/BCanonicalFace.h"

#include "rd/BError.h"
#include "rd/BShear.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

namespace RD {

namespace {

constexpr int maxWorkFloatsC = 250000;

// Truncation toward zero; NaN and values beyond int32 give INT32_MIN.
int truncate(float v) {
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

struct Pair {
  int low, high;
  float lowWeight, highWeight;
};

// Interpolation partners along one axis for position v inside pixel g.
Pair partners(float v, int g, float scale) {
  if (truncate(v - scale) < g) {
    const float frac = v - static_cast<float>(g);
    return {g - 1, g, 1.0f - frac, frac};
  }
  return {g, g, 0.5f, 0.5f};
}

// Sum of `count` samples starting at `from` spaced by stride; 0 past the end.
template <class T>
float sample(const T* line, int length, int stride, int index) {
  return index < length ? static_cast<float>(line[static_cast<int64_t>(index) * stride]) : 0.0f;
}

template <class T>
void resampleByWeights(const T* line, int length, int stride, const std::vector<float>& weights,
                       const std::vector<int>& counts, float* out, int outStride, float factor) {
  int pos = 0;
  for (size_t k = 0; k < counts.size(); ++k) {
    float v = (1.0f - weights[k]) * sample(line, length, stride, pos);
    for (int i = 0; i < counts[k]; ++i) v = v + sample(line, length, stride, ++pos);
    ++pos;
    v = v + weights[k + 1] * sample(line, length, stride, pos);
    out[static_cast<int64_t>(k) * outStride] = v * factor;
  }
}

}  // namespace

float BFaceLocation::eyeDistance() const { return (right - left).length(); }

std::ostream& operator<<(std::ostream& out, const BFaceLocation& face) { return out << face.left << ' ' << face.right; }

float BFaceLocation::rollAngle() const {
  const float d = eyeDistance();
  return static_cast<float>(std::asin(static_cast<double>(static_cast<float>(right.y - left.y) / d)));
}

namespace {

template <class T>
void warpGrid(const T* src, int srcWidth, int srcHeight, float* out, int outWidth,
                          int outHeight, float x0, float y0, float scale, float angle, float fill) {
  const float c = static_cast<float>(scale * std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(scale * std::sin(static_cast<double>(angle)));
  for (int j = 0; j < outHeight; ++j) {
    const float fj = static_cast<float>(j);
    float x = x0 - fj * s + 2.0f;
    float y = y0 + fj * c + 1.0f;
    for (int i = 0; i < outWidth; ++i, x = x + c, y = y + s) {
      const int g = truncate(x), h = truncate(y);
      float& target = out[static_cast<int64_t>(j) * outWidth + i];
      if (g >= 1 && g < srcWidth && h >= 1 && h < srcHeight) {
        const Pair px = partners(x, g, scale), py = partners(y, h, scale);
        const auto p = [&](int xx, int yy) { return static_cast<float>(src[static_cast<int64_t>(yy) * srcWidth + xx]); };
        target = px.lowWeight * py.lowWeight * p(px.low, py.low) + px.highWeight * py.lowWeight * p(px.high, py.low) +
                 px.lowWeight * py.highWeight * p(px.low, py.high) +
                 px.highWeight * py.highWeight * p(px.high, py.high);
      } else if (!(fill < 0.0f)) {
        target = fill;
      } else {
        const int cx = g == std::numeric_limits<int>::min() ? 0 : std::clamp(g, 0, srcWidth - 1);
        const int cy = h == std::numeric_limits<int>::min() ? 0 : std::clamp(h, 0, srcHeight - 1);
        target = static_cast<float>(src[static_cast<int64_t>(cy) * srcWidth + cx]);
      }
    }
  }
}

}  // namespace

void warpImageRotateScale(const unsigned char* src, int srcWidth, int srcHeight, float* out, int outWidth,
                          int outHeight, float x0, float y0, float scale, float angle, float fill) {
  warpGrid(src, srcWidth, srcHeight, out, outWidth, outHeight, x0, y0, scale, angle, fill);
}

void warpImageRotateScale(const float* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight,
                          float x0, float y0, float scale, float angle, float fill) {
  warpGrid(src, srcWidth, srcHeight, out, outWidth, outHeight, x0, y0, scale, angle, fill);
}

namespace {

struct SamplingGrid {
  BPointF origin;
  float scale, angle;
};

// The grid that maps the target left eye onto the source left eye.
SamplingGrid canonicalGrid(const BPoint& targetLeftEye, float targetEyeDistance, const BFaceLocation& face,
                           const char* tooClose = "Eye dist to small in makeCanonicalImage()\n") {
  const float d = face.eyeDistance();
  if (d < 3.0f) throw tooClose;
  const float scale = d / targetEyeDistance, a = face.rollAngle();
  BPointF q(static_cast<float>(targetLeftEye.x) * scale, static_cast<float>(targetLeftEye.y) * scale);
  q.rotate(-a);
  return {BPointF(static_cast<float>(face.left.x), static_cast<float>(face.left.y)) - q, scale, a};
}

}  // namespace

void makeCanonicalImage(const unsigned char* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight,
                        const BPoint& targetLeftEye, float targetEyeDistance, const BFaceLocation& face) {
  const SamplingGrid g = canonicalGrid(targetLeftEye, targetEyeDistance, face);
  warpImageRotateScale(src, srcWidth, srcHeight, out, outWidth, outHeight, g.origin.x(), g.origin.y(), g.scale,
                       g.angle, 0.0f);
}

template <class T>
void canonicalT(const T* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight,
                const int* targetLeftEye, int targetEyeDistance, const BFaceLocation& face, float fill) {
  const SamplingGrid g = canonicalGrid(BPoint(targetLeftEye[0], targetLeftEye[1]),
                                       static_cast<float>(targetEyeDistance), face,
                                       "Eye dist to small in makeCanonicalImageT()\n");
  warpImageRotateScale(src, srcWidth, srcHeight, out, outWidth, outHeight, g.origin.x(), g.origin.y(), g.scale,
                       g.angle, fill);
}

void makeCanonicalImageT(const unsigned char* src, int srcWidth, int srcHeight, float* out, int outWidth,
                         int outHeight, const int* targetLeftEye, int targetEyeDistance, const BFaceLocation& face,
                         float fill) {
  canonicalT(src, srcWidth, srcHeight, out, outWidth, outHeight, targetLeftEye, targetEyeDistance, face, fill);
}

void makeCanonicalImageT(const float* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight,
                         const int* targetLeftEye, int targetEyeDistance, const BFaceLocation& face, float fill) {
  canonicalT(src, srcWidth, srcHeight, out, outWidth, outHeight, targetLeftEye, targetEyeDistance, face, fill);
}

void makeCanonicalImage(const BImage<float>& source, BImage<float>& target, const int* targetLeftEye,
                        int targetEyeDistance, const BFaceLocation& face, float fill) {
  makeCanonicalImageT(source.data(), source.width(), source.height(), target.data(), target.width(), target.height(),
                      targetLeftEye, targetEyeDistance, face, fill);
}

void makeCanonicalColorImage(const unsigned char* src, int srcWidth, int srcHeight, float* out, int outWidth,
                             int outHeight, const BPoint& targetLeftEye, float targetEyeDistance,
                             const BFaceLocation& face) {
  const SamplingGrid g = canonicalGrid(targetLeftEye, targetEyeDistance, face);
  sampleRotatedGrid(src, srcWidth, srcHeight, out, outWidth, outHeight, g.origin.x(), g.origin.y(), g.scale, g.angle);
}

CanonicalSourceRect canonicalSourceRect(int width, int height, int margin, int eyeRow, int eyeDistance,
                                        const BFaceLocation& face, int srcWidth, int srcHeight) {
  const float e = static_cast<float>(eyeDistance);
  const float ux = static_cast<float>(face.right.x - face.left.x) / e;
  const float uy = static_cast<float>(face.right.y - face.left.y) / e;
  const float a = face.rollAngle();
  const float c = static_cast<float>(std::cos(static_cast<double>(a)));
  const float s = static_cast<float>(std::sin(static_cast<double>(a)));
  const float tanA = static_cast<float>(std::tan(static_cast<double>(a)));
  const float scale = face.eyeDistance() / e;
  const float m = static_cast<float>(margin), r = static_cast<float>(eyeRow);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float lx = static_cast<float>(face.left.x), ly = static_cast<float>(face.left.y);

  const float x1 = lx - m * ux + r * uy, y1 = ly - m * uy - r * ux;
  const float x2 = x1 + w * ux, y2 = y1 + w * uy;
  const float x3 = x1 - h * uy, y3 = y1 + h * ux;
  const float x4 = x2 - h * uy, y4 = y2 + h * ux;
  CanonicalSourceRect rect{};
  rect.xMin = std::min(x1, x3);
  rect.yMin = std::min(y1, y2);
  rect.xMax = std::max(x2, x4);
  rect.yMax = std::max(y3, y4);
  if (rect.yMin < 0.0f) {
    if (a > 0.0f)
      rect.xMax = rect.xMax + tanA * y2;
    else
      rect.xMin = rect.xMin - tanA * y1;
  }
  if (rect.xMin < 0.0f) {
    if (a > 0.0f)
      rect.yMin = rect.yMin - tanA * x1;
    else
      rect.yMax = rect.yMax + tanA * x3;
  }
  rect.xMin = std::max(rect.xMin, 0.0f);
  rect.yMin = std::max(rect.yMin, 0.0f);
  rect.xMax = std::min(rect.xMax, static_cast<float>(srcWidth));
  rect.yMax = std::min(rect.yMax, static_cast<float>(srcHeight));

  const auto xTurned = [c, s](float x, float y) { return c * x + s * y; };
  const auto yTurned = [c, s](float x, float y) { return c * y - s * x; };
  if (a >= 0.0f) {
    rect.dy = yTurned(x1, y1) - yTurned(rect.xMax, rect.yMin);
    rect.dx = xTurned(x1, y1) - xTurned(rect.xMin, rect.yMin);
  } else {
    rect.dy = yTurned(x1, y1) - yTurned(rect.xMin, rect.yMin);
    rect.dx = xTurned(x1, y1) - xTurned(rect.xMin, rect.yMax);
  }
  rect.dy = rect.dy / scale;
  rect.dx = rect.dx / scale;
  rect.x1 = x1;
  rect.y1 = y1;
  return rect;
}

void areaWeights(std::vector<float>& weights, std::vector<int>& counts, int n, int count, float scale, float offset) {
  weights.clear();
  counts.clear();
  weights.reserve(static_cast<size_t>(std::max(count, 0)) + 3);
  counts.reserve(static_cast<size_t>(std::max(count, 0)) + 3);
  weights.push_back(offset);
  float rest = scale - (1.0f - offset);
  --n;
  while (count > 0 && n > 0) {
    int k = 0;
    while (rest > 1.0f && n > 1) {
      rest = rest - 1.0f;
      ++k;
      --n;
    }
    counts.push_back(k);
    weights.push_back(rest);
    rest = rest + scale - 1.0f;
    --count;
    --n;
  }
}

namespace {

template <class T>
void shrinkArea(const T* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight, float scale,
                float xMin, float yMin) {
  if (scale < 1.0f) return;
  const int gx = static_cast<int>(xMin), gy = static_cast<int>(yMin);
  const float fx = xMin - static_cast<float>(gx), fy = yMin - static_cast<float>(gy);
  const int rows = std::min(static_cast<int>(scale * static_cast<float>(outHeight) + fy + 1.0f), srcHeight - gy);
  const int columns = std::min(static_cast<int>(scale * static_cast<float>(outWidth) + fx + 1.0f), srcWidth - gx);
  std::fill_n(out, static_cast<size_t>(outWidth) * outHeight, 0.0f);
  if (rows <= 0 || columns <= 0) return;
  std::vector<float> weights;
  std::vector<int> counts;
  std::vector<float> temp(static_cast<size_t>(rows) * outWidth, 0.0f);
  areaWeights(weights, counts, columns, outWidth, scale, fx);
  for (int y = 0; y < rows; ++y)
    resampleByWeights(src + static_cast<int64_t>(gy + y) * srcWidth + gx, columns, 1, weights, counts,
                      temp.data() + static_cast<size_t>(y) * outWidth, 1, 1.0f);
  areaWeights(weights, counts, rows, outHeight, scale, fy);
  const float factor = 1.0f / (scale * scale);
  for (int x = 0; x < outWidth; ++x)
    resampleByWeights(temp.data() + x, rows, outWidth, weights, counts, out + x, outWidth, factor);
}

}  // namespace

void shrinkRegion(const unsigned char* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight,
                  float scale, float xMin, float yMin) {
  shrinkArea(src, srcWidth, srcHeight, out, outWidth, outHeight, scale, xMin, yMin);
}

void shrinkFloatImage(const float* src, int srcWidth, int srcHeight, float* out, int outWidth, int outHeight) {
  if (outWidth <= 0 || outHeight <= 0) return;
  const float scale = std::min(static_cast<float>(srcHeight) / static_cast<float>(outHeight),
                               static_cast<float>(srcWidth) / static_cast<float>(outWidth));
  shrinkArea(src, srcWidth, srcHeight, out, outWidth, outHeight, scale, 0.0f, 0.0f);
}

void makeCanonicalImageFast(const BImage<uchar>& source, BImage<float>& output, int eyeDistance, int eyeRow,
                            const BFaceLocation& face, float* workBuffer) {
  const int outW = output.width(), outH = output.height();
  const int m = (outW - eyeDistance) / 2;
  if (m < 0 || eyeRow < 0 || m > outW / 2 || eyeRow > outH) throw "Wrong dimensions in makeCanonicalImage()\n";
  const int e = outW - 2 * m;
  const float d = face.eyeDistance();
  if (d < 3.0f) throw "Eye dist to small in makeCanonicalImage()\n";
  const float scale = d / static_cast<float>(e), a = face.rollAngle();
  const CanonicalSourceRect rect =
      canonicalSourceRect(outW, outH, m, eyeRow, e, face, source.width(), source.height());
  if (scale < 1.0f) {
    // The sampler reads one source pixel right of its start position (its
    // bilinear value at (X - 1, Y - 1) from X = x0 + 2, Y = y0 + 1); start one
    // pixel left so that the eyes land where the shrinking path puts them.
    warpImageRotateScale(source.data(), source.width(), source.height(), output.data(), outW, outH, rect.x1 - 1.0f,
                         rect.y1, scale, a, 0.0f);
    return;
  }
  const int w = truncate((rect.xMax - rect.xMin) / scale), h = truncate((rect.yMax - rect.yMin) / scale);
  if (w <= 0 || h <= 0) throw "Invalid eye positions  for makeCanonicalImage()\n";
  const int64_t area = int64_t{w} * h;
  std::vector<float> own;
  float* intermediate = workBuffer;
  if (workBuffer) {
    if (area > maxWorkFloatsC) {
      std::fprintf(stderr, "%lld %d %d %d\n ", static_cast<long long>(area), maxWorkFloatsC, w, h);
      throw "Not enough memory in makeCanonicalImageFast \n";
    }
  } else {
    if (area > std::numeric_limits<int32_t>::max()) throw allocTextC;
    own.resize(static_cast<size_t>(area));
    intermediate = own.data();
  }
  shrinkRegion(source.data(), source.width(), source.height(), intermediate, w, h, scale, rect.xMin, rect.yMin);
  rotateByShears(intermediate, w, h, output.data(), outW, outH, a, rect.dx, rect.dy);
}

void makeCanonicalImageFast(const BImage<uchar>& source, BImage<uchar>& output, int eyeDistance, int eyeRow,
                            const BFaceLocation& face) {
  BImage<float> canonical(output.width(), output.height());
  makeCanonicalImageFast(source, canonical, eyeDistance, eyeRow, face);
  output = BImage<uchar>::fromFloat(canonical);
}

}  // namespace RD
