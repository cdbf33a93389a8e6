#include "rd/BKernels.h"

#include <cpuid.h>
#include <emmintrin.h>
#include <pmmintrin.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

namespace RD {

namespace {

struct CpuFeatures {
  unsigned ecx = 0;
  unsigned edx = 0;
  CpuFeatures() {
    unsigned eax = 0, ebx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) ecx = edx = 0;
  }
};

// Read once: the processor does not change under a running process.
const CpuFeatures& features() {
  static const CpuFeatures featuresS;
  return featuresS;
}

bool edxBit(int bit) { return (features().edx >> bit) & 1u; }
bool ecxBit(int bit) { return (features().ecx >> bit) & 1u; }

// Number of elements the vector path handles: whole groups of four.
int vectorCount(int n) { return hasSSE2() && n > 0 ? n / 4 * 4 : 0; }

// Element-wise kernel: packed operation on groups, then the scalar tail.
template <class Packed, class Scalar>
void elementwise(float* out, const float* a, const float* b, int n, Packed packed, Scalar scalar) {
  const int v = vectorCount(n);
  for (int i = 0; i < v; i += 4) {
    const __m128 bv = b ? _mm_loadu_ps(b + i) : _mm_setzero_ps();
    _mm_storeu_ps(out + i, packed(_mm_loadu_ps(a + i), bv));
  }
  for (int i = v; i < n; ++i) out[i] = scalar(a[i], b ? b[i] : 0.0f);
}

template <class Scalar>
void scalarOnly(float* out, const float* a, const float* b, int n, Scalar scalar) {
  for (int i = 0; i < n; ++i) out[i] = scalar(a[i], b ? b[i] : 0.0f);
}

constexpr int32_t invalidIntC = std::numeric_limits<int32_t>::min();

// Truncation toward zero with the vector instruction's answer for NaN and
// values outside int32.
int32_t truncateFloatToInt(float v) {
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return invalidIntC;
  return static_cast<int32_t>(v);
}

template <class Out, class Store>
void convertFloats(Out* out, const float* in, int n, float factor, Store store) {
  const int v = vectorCount(n);
  const __m128 f = _mm_set1_ps(factor);
  for (int i = 0; i < v; i += 4) {
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(in + i), f)));
    for (int k = 0; k < 4; ++k) out[i + k] = store(lanes[k]);
  }
  for (int i = v; i < n; ++i) out[i] = store(truncateFloatToInt(in[i] * factor));
}

}  // namespace

bool hasMMX() { return edxBit(23); }
bool hasSSE2() { return edxBit(26); }
bool hasSSE3() { return ecxBit(0); }
bool hasSSE41() { return ecxBit(19); }
bool hasSSE42() { return ecxBit(20); }
bool hasPOPCNT() { return ecxBit(23); }

void addFloatArrayInPlace(float* dst, const float* src, int n) { addFloatArrays(dst, dst, src, n); }

void addFloatArrays(float* out, const float* a, const float* b, int n) {
  elementwise(out, a, b, n, [](__m128 x, __m128 y) { return _mm_add_ps(x, y); },
              [](float x, float y) { return x + y; });
}

void subtractFloatArrays(float* out, const float* a, const float* b, int n) {
  scalarOnly(out, a, b, n, [](float x, float y) { return x - y; });
}

void subtractFloatValue(float* p, int n, float value) {
  const __m128 vv = _mm_set1_ps(value);
  elementwise(p, p, nullptr, n, [vv](__m128 x, __m128) { return _mm_sub_ps(x, vv); },
              [value](float x, float) { return x - value; });
}

void multiplyFloatArrays(float* out, const float* a, const float* b, int n) {
  elementwise(out, a, b, n, [](__m128 x, __m128 y) { return _mm_mul_ps(x, y); },
              [](float x, float y) { return x * y; });
}

void divideFloatArrays(float* out, const float* a, const float* b, int n) {
  scalarOnly(out, a, b, n, [](float x, float y) { return x / y; });
}

void divideFloatArrayInPlace(float* dst, const float* src, int n) {
  elementwise(dst, dst, src, n, [](__m128 x, __m128 y) { return _mm_div_ps(x, y); },
              [](float x, float y) { return x / y; });
}

void scaleFloatArray(float* p, int n, float s) { scaleFloatArrayTo(p, p, n, s); }

void scaleFloatArrayTo(float* out, const float* in, int n, float s) {
  const __m128 sv = _mm_set1_ps(s);
  elementwise(out, in, nullptr, n, [sv](__m128 x, __m128) { return _mm_mul_ps(sv, x); },
              [s](float x, float) { return s * x; });
}

void addScaledDifference(float* dst, const float* a, const float* b, float s, int n) {
  const __m128 sv = _mm_set1_ps(s);
  const int v = vectorCount(n);
  for (int i = 0; i < v; i += 4) {
    const __m128 d = _mm_sub_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
    _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_mul_ps(sv, d)));
  }
  for (int i = v; i < n; ++i) {
    const float d = a[i] - b[i];
    const float sd = s * d;
    dst[i] = dst[i] + sd;
  }
}

void shiftScaleFloatArray(float* p, int n, const float* offset, const float* scale) {
  const float o = *offset, s = *scale;
  const __m128 ov = _mm_set1_ps(o), sv = _mm_set1_ps(s);
  elementwise(p, p, nullptr, n, [ov, sv](__m128 x, __m128) { return _mm_mul_ps(_mm_sub_ps(x, ov), sv); },
              [o, s](float x, float) {
                const float d = x - o;
                return d * s;
              });
}

void sqrtClampFloatArray(float* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = p[i] > 0.0f ? std::sqrt(p[i]) : 0.0f;
}

float sumFloatArray(const float* a, int n) {
  const int v = vectorCount(n);
  float total = 0.0f;
  if (v > 0) {
    __m128 acc = _mm_setzero_ps();
    for (int i = 0; i < v; i += 4) acc = _mm_add_ps(acc, _mm_loadu_ps(a + i));
    alignas(16) float lane[4];
    _mm_store_ps(lane, acc);
    total = (lane[0] + lane[2]) + (lane[1] + lane[3]);
  }
  for (int i = v; i < n; ++i) total = total + a[i];
  return total;
}

float dotProductFloat(const float* a, const float* b, int n) {
  const int v = vectorCount(n);
  float total = 0.0f;
  if (v > 0) {
    __m128 acc = _mm_setzero_ps();
    for (int i = 0; i < v; i += 4) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
    alignas(16) float lane[4];
    _mm_store_ps(lane, acc);
    const float even = lane[0] + lane[2];
    const float odd = lane[1] + lane[3];
    total = even + odd;
  }
  for (int i = v; i < n; ++i) {
    const float product = a[i] * b[i];
    total = total + product;
  }
  return total;
}

void multiplyComplexArrays(float* out, const float* a, const float* b, int n) {
  int done = 0;
  if (hasSSE3() && n > 0) {
    for (; done + 2 <= n; done += 2) {
      const __m128 av = _mm_loadu_ps(a + 2 * done);
      const __m128 bv = _mm_loadu_ps(b + 2 * done);
      const __m128 realParts = _mm_mul_ps(av, _mm_moveldup_ps(bv));  // (ar br, ai br)
      const __m128 swapped = _mm_shuffle_ps(av, av, _MM_SHUFFLE(2, 3, 0, 1));
      const __m128 imagParts = _mm_mul_ps(swapped, _mm_movehdup_ps(bv));  // (ai bi, ar bi)
      _mm_storeu_ps(out + 2 * done, _mm_addsub_ps(realParts, imagParts));
    }
  }
  for (int k = done; k < n; ++k) {
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    const float rr = ar * br, ii = ai * bi, ir = ai * br, ri = ar * bi;
    out[2 * k] = rr - ii;
    out[2 * k + 1] = ir + ri;
  }
}

float sumAbsDiffBytes(const unsigned char* a, const unsigned char* b, int n) {
  int done = 0;
  uint32_t packedTotal = 0;
  if (hasMMX() && n > 0) {
    for (; done + 8 <= n; done += 8) {
      const __m128i av = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + done));
      const __m128i bv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + done));
      packedTotal += static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_sad_epu8(av, bv)));
    }
  }
  float total = static_cast<float>(packedTotal);
  for (int i = done; i < n; ++i) total = total + static_cast<float>(std::abs(a[i] - b[i]));
  return total;
}

void minMaxFloat(const float* values, int n, float* minOut, float* maxOut) {
  float lo = n > 0 ? values[0] : 0.0f, hi = lo;
  for (int i = 0; i < n; ++i) {
    const float v = values[i];
    if (std::isnan(v)) {
      lo = hi = v;
      break;
    }
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  *minOut = lo;
  *maxOut = hi;
}

void normalizeFloatArray(float* values, int n, float range) {
  float lo = 0.0f, hi = 0.0f;
  minMaxFloat(values, n, &lo, &hi);
  const float extent = hi - lo;
  if (extent <= 0.0f || std::isnan(lo) || std::isnan(hi)) {
    for (int i = 0; i < n; ++i) values[i] = 0.0f;
    if (!(extent <= 0.0f))
      std::cerr << "Warning : Can't normalize nan (min: " << " " << lo << ";max: " << hi << ")\n";
    return;
  }
  const float scale = range / extent;
  shiftScaleFloatArray(values, n, &lo, &scale);
}

void floatsToBytes(unsigned char* out, const float* in, int n) {
  convertFloats(out, in, n, 1.0f, [](int32_t v) { return static_cast<unsigned char>(v & 0xff); });
}

void floatsToFixed8(uint16_t* out, const float* in, int n) {
  convertFloats(out, in, n, 256.0f, [](int32_t v) { return static_cast<uint16_t>(v & 0xffff); });
}

void roundFloatsToInts(int32_t* out, const float* in, int n) {
  convertFloats(out, in, n, 1.0f, [](int32_t v) { return v; });
}

void bytesToFloats(const unsigned char* src, int n, float* dst) {
  for (int i = 0; i < n; ++i) dst[i] = src[i];
}

}  // namespace RD
