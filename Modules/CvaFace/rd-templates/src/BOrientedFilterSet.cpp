#include "rd/BOrientedFilterSet.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "rd/BRunningSums.h"

namespace RD {

namespace {

constexpr int tableSizeC = 1025;

struct TrigTables {
  float sinCoarse[tableSizeC];
  float cosCoarse[tableSizeC];
  float sinFine[tableSizeC];
  float cosFine[tableSizeC];

  TrigTables() {
    const double twoPi = 6.283185307179586;
    for (int i = 0; i < tableSizeC; ++i) {
      sinCoarse[i] = static_cast<float>(std::sin(twoPi * i / 1024));
      cosCoarse[i] = static_cast<float>(std::cos(twoPi * i / 1024));
      sinFine[i] = static_cast<float>(std::sin(twoPi * i / 1048576));
      cosFine[i] = static_cast<float>(std::cos(twoPi * i / 1048576));
    }
  }
};

struct SqrtTable {
  uint16_t mantissa[256];

  SqrtTable() {
    for (int i = 0; i < 128; ++i) {
      mantissa[i] = topMantissaBits(std::sqrt(1.0f + i / 128.0f));
      mantissa[128 + i] = topMantissaBits(std::sqrt(2.0f + i / 64.0f));
    }
  }
  static uint16_t topMantissaBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return static_cast<uint16_t>((bits >> 16) & 0x7f);
  }
};

// Built on first use; static initialisation runs once even with many threads.
const TrigTables& trigTables() {
  static const TrigTables tables;
  return tables;
}

const SqrtTable& sqrtTable() {
  static const SqrtTable table;
  return table;
}

int32_t truncateDoubleToInt(double v) {
  if (!(v >= -2147483648.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

float fastAtan2(float y, float x) {
  const float d = std::fabs(y) + 1e-10f;
  const float r = x >= 0.0f ? 0.7853982f - 0.7853982f * (x - d) / (x + d) : 2.3561945f - 0.7853982f * (x + d) / (d - x);
  return y < 0.0f ? -r : r;
}

void fastSinCos(float angle, float* sine, float* cosine) {
  const TrigTables& t = trigTables();
  const int32_t a = truncateDoubleToInt(angle * 166886.05360752725);
  const int hi = (a >> 10) & 1023, lo = a & 1023;
  *sine = t.sinCoarse[hi] * t.cosFine[lo] + t.cosCoarse[hi] * t.sinFine[lo];
  *cosine = t.cosCoarse[hi] * t.cosFine[lo] - t.sinCoarse[hi] * t.sinFine[lo];
}

float fastSqrt(float x) {
  const SqrtTable& table = sqrtTable();
  if (x == 0.0f) return 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int e = static_cast<int>((bits >> 23) & 0xff) - 127;
  const int index = static_cast<int>((bits >> 16) & 0x7f) + ((e & 1) ? 128 : 0);
  const uint32_t result = static_cast<uint32_t>((e >> 1) + 127) << 23 | uint32_t{table.mantissa[index]} << 16;
  float out;
  std::memcpy(&out, &result, sizeof out);
  return out;
}

void steerSecondDerivative(const float* xx, const float* xy, const float* yy, const float* angles, float* out,
                           int width, int height) {
  const int64_t n = int64_t{width} * height;
  for (int64_t i = 0; i < n; ++i) {
    float s, c;
    fastSinCos(angles[i], &s, &c);
    const float a = s * s * xx[i], b = 2.0f * s * c * xy[i], d = c * c * yy[i];
    out[i] = -(a - b + d);
  }
}

BOrientedFilterSet::BOrientedFilterSet(float sigma, int size) : normScaleM(4), secondParameterM(6) {
  build(sigma, size);
}

BOrientedFilterSet::BOrientedFilterSet(float sigma, int normScale, int secondParameter, int size)
    : normScaleM(normScale), secondParameterM(secondParameter) {
  build(sigma, size);
}

BOrientedFilterSet::BOrientedFilterSet(const BOrientedFilterSet& other)
    : filterXXM(other.filterXXM),
      filterYYM(other.filterYYM),
      filterXYM(other.filterXYM),
      normScaleM(other.normScaleM),
      secondParameterM(other.secondParameterM) {}

BOrientedFilterSet& BOrientedFilterSet::operator=(const BOrientedFilterSet& other) {
  filterXXM = other.filterXXM;
  filterYYM = other.filterYYM;
  filterXYM = other.filterXYM;
  normScaleM = other.normScaleM;
  secondParameterM = other.secondParameterM;
  return *this;
}

void BOrientedFilterSet::build(float sigma, int size) {
  filterXXM.init(2, 0, sigma, sigma, size, 0.001f, 0);
  filterYYM.init(0, 2, sigma, sigma, size, 0.001f, 0);
  filterXYM.init(1, 1, sigma, sigma, size, 0.001f, 0);
  filterXXM.kernelX() = filterXXM.kernelX() * -1.0f;
  filterYYM.kernelY() = filterYYM.kernelY() * -1.0f;
}

void BOrientedFilterSet::localNormalize(BImage<float>& image, int scale) {
  const int n = static_cast<int>(std::floor(static_cast<float>(scale * 0.757)));
  const int window = 2 * n + 1;
  const float d = static_cast<float>(std::exp(2.7725887298583984));
  const float minimum = 64.0f / (d * static_cast<float>(window) / 15.0f * 64.0f / 128.0f);
  runningMeanVariance(image, meanImageM, deviationImageM, window, window, true);
  float* deviation = deviationImageM.data();
  sqrtClampFloatArray(deviation, deviationImageM.count());
  const float* mean = meanImageM.data();
  float* p = image.data();
  for (int i = 0; i < image.count(); ++i) {
    if (deviation[i] < minimum) deviation[i] = minimum;
    p[i] = (p[i] - mean[i]) * 64.0f / deviation[i] + 127.0f;
  }
}

std::vector<BImage<float>> BOrientedFilterSet::apply(BImage<float>& image, bool withAngle) {
  localNormalize(image, normScaleM);
  const BImage<float> xx = filterXXM.apply(image), xy = filterXYM.apply(image), yy = filterYYM.apply(image);
  const int w = image.width(), h = image.height();
  BImage<float> angle(w, h), response(w, h);
  float* theta = angle.data();
  for (int i = 0; i < angle.count(); ++i) {
    const float a = xx.data()[i], b = xy.data()[i], c = yy.data()[i];
    const float p = (a * a - c * c) * 0.5f, s = (a + c) * b * -1.0f;
    theta[i] = (fastAtan2(s, p) - 3.1415927f) * -0.5f;
  }
  steerSecondDerivative(xx.data(), xy.data(), yy.data(), angle.data(), response.data(), w, h);
  std::vector<BImage<float>> result;
  if (withAngle) result.push_back(angle);
  result.push_back(response);
  return result;
}

}  // namespace RD
