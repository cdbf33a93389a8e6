#include "face/finding/WindowKernels.h"

#include <emmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <array>

namespace Calder {
namespace {

constexpr int32_t kSumX = 3800;       // sum of x (and of y) over the grid
constexpr int32_t kMoment = 5195;     // (400 sum x^2 - (sum x)^2) >> 10
constexpr int64_t kVectorDivisor = 210844;
constexpr int64_t kPortableDivisor = 210843;  // (5195 * 5195) >> 7

// Column and row of each patch position, times 512 so that a high-half
// 16-bit multiply gives (g * x) >> 7.
struct alignas(16) Coordinates {
  int16_t x[kPatchSize];
  int16_t y[kPatchSize];
  int16_t x512[kPatchSize];
  int16_t y512[kPatchSize];
};

constexpr Coordinates MakeCoordinates() {
  Coordinates c{};
  for (int i = 0; i < kPatchSize; ++i) {
    c.x[i] = static_cast<int16_t>(i % kPatchSide);
    c.y[i] = static_cast<int16_t>(i / kPatchSide);
    c.x512[i] = static_cast<int16_t>(c.x[i] * 512);
    c.y512[i] = static_cast<int16_t>(c.y[i] * 512);
  }
  return c;
}

constexpr Coordinates kCoordinates = MakeCoordinates();

struct PlaneSums {
  int32_t s = 0, sx = 0, sy = 0;
};

struct Plane {
  int32_t gx, gy, offset;
};

int32_t Slope(int32_t moment, int32_t s, int64_t divisor) {
  const int64_t centred = (int64_t{400} * moment - int64_t{kSumX} * s) >> 10;
  return static_cast<int32_t>(centred * kMoment / divisor);
}

Plane VectorPlane(const PlaneSums& sums) {
  const int32_t gx = Slope(sums.sx, sums.s, kVectorDivisor);
  const int32_t gy = Slope(sums.sy, sums.s, kVectorDivisor);
  const int32_t offset = static_cast<int32_t>(((sums.s - ((int64_t{gx + gy} * kSumX) >> 7)) * 41) >> 14) - 128;
  return {gx, gy, offset};
}

Plane PortablePlane(const PlaneSums& sums) {
  const int32_t gx = Slope(sums.sx, sums.s, kPortableDivisor);
  const int32_t gy = Slope(sums.sy, sums.s, kPortableDivisor);
  const int64_t rest = sums.s - ((int64_t{gy} * kSumX) >> 7) - ((int64_t{gx} * kSumX) >> 7);
  return {gx, gy, static_cast<int32_t>(rest / 400) - 128};
}

// p - (offset + ((gx x) >> 7) + ((gy y) >> 7)) with the three terms taken as
// 16-bit values and the sum and difference wrapping at 16 bits; then 0..255.
void SubtractPlanePortable(WindowPatch& patch, const Plane& plane) {
  const auto gx = static_cast<int16_t>(plane.gx), gy = static_cast<int16_t>(plane.gy);
  const auto offset = static_cast<int16_t>(plane.offset);
  for (int i = 0; i < kPatchSize; ++i) {
    const auto tx = static_cast<int16_t>((gx * kCoordinates.x[i]) >> 7);
    const auto ty = static_cast<int16_t>((gy * kCoordinates.y[i]) >> 7);
    const auto level = static_cast<int16_t>(offset + tx + ty);
    const auto corrected = static_cast<int16_t>(patch.values[i] - level);
    patch.values[i] = static_cast<int16_t>(std::clamp<int32_t>(corrected, 0, 255));
  }
}

PlaneSums SumsPortable(const WindowPatch& patch) {
  PlaneSums sums;
  for (int i = 0; i < kPatchSize; ++i) {
    sums.s += patch.values[i];
    sums.sx += kCoordinates.x[i] * patch.values[i];
    sums.sy += kCoordinates.y[i] * patch.values[i];
  }
  return sums;
}

void RemoveLightingPlanePortable(WindowPatch& patch) {
  SubtractPlanePortable(patch, PortablePlane(SumsPortable(patch)));
}

// Vector forms. Sums of 32-bit lanes.
__attribute__((target("sse2"))) int32_t HorizontalSumSse2(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}

__attribute__((target("ssse3,sse4.1"))) int32_t HorizontalSumSsse3(__m128i v) {
  v = _mm_hadd_epi32(v, v);
  v = _mm_hadd_epi32(v, v);
  return _mm_cvtsi128_si32(v);
}

struct VectorSums {
  __m128i s, sx, sy;
};

__attribute__((target("sse2"))) VectorSums SumLanesSse2(const WindowPatch& patch) {
  const __m128i ones = _mm_set1_epi16(1);
  __m128i s = _mm_setzero_si128(), sx = s, sy = s;
  for (int i = 0; i < kPatchSize; i += 8) {
    const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(patch.values + i));
    s = _mm_add_epi32(s, _mm_madd_epi16(p, ones));
    sx = _mm_add_epi32(sx, _mm_madd_epi16(p, _mm_load_si128(reinterpret_cast<const __m128i*>(kCoordinates.x + i))));
    sy = _mm_add_epi32(sy, _mm_madd_epi16(p, _mm_load_si128(reinterpret_cast<const __m128i*>(kCoordinates.y + i))));
  }
  return {s, sx, sy};
}

__attribute__((target("sse2"))) void SubtractPlaneSse2(WindowPatch& patch, const Plane& plane) {
  const __m128i gx = _mm_set1_epi16(static_cast<int16_t>(plane.gx));
  const __m128i gy = _mm_set1_epi16(static_cast<int16_t>(plane.gy));
  const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(plane.offset));
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
  for (int i = 0; i < kPatchSize; i += 8) {
    auto* at = reinterpret_cast<__m128i*>(patch.values + i);
    const __m128i tx = _mm_mulhi_epi16(gx, _mm_load_si128(reinterpret_cast<const __m128i*>(kCoordinates.x512 + i)));
    const __m128i ty = _mm_mulhi_epi16(gy, _mm_load_si128(reinterpret_cast<const __m128i*>(kCoordinates.y512 + i)));
    const __m128i level = _mm_add_epi16(_mm_add_epi16(offset, tx), ty);
    const __m128i corrected = _mm_sub_epi16(_mm_load_si128(at), level);
    _mm_store_si128(at, _mm_min_epi16(_mm_max_epi16(corrected, zero), top));
  }
}

__attribute__((target("sse2"))) void RemoveLightingPlaneSse2(WindowPatch& patch) {
  const VectorSums v = SumLanesSse2(patch);
  const PlaneSums sums{HorizontalSumSse2(v.s), HorizontalSumSse2(v.sx), HorizontalSumSse2(v.sy)};
  SubtractPlaneSse2(patch, VectorPlane(sums));
}

__attribute__((target("ssse3,sse4.1"))) void RemoveLightingPlaneSsse3(WindowPatch& patch) {
  const VectorSums v = SumLanesSse2(patch);
  const PlaneSums sums{HorizontalSumSsse3(v.s), HorizontalSumSsse3(v.sx), HorizontalSumSsse3(v.sy)};
  SubtractPlaneSse2(patch, VectorPlane(sums));
}

// Equalisation: lut[i] = ((cum[i] * 41780) >> 16) - 127, clamped to -127..127.
using Histogram = std::array<uint16_t, 256>;

Histogram CountValues(const WindowPatch& patch) {
  alignas(16) Histogram counts{};
  for (int16_t v : patch.values) ++counts[static_cast<uint8_t>(v)];
  return counts;
}

void EqualizePatchPortable(WindowPatch& patch) {
  const Histogram counts = CountValues(patch);
  int16_t lut[256];
  int32_t cum = 0;
  for (int i = 0; i < 256; ++i) {
    cum += counts[i];
    lut[i] = static_cast<int16_t>(std::clamp(((cum * 41780) >> 16) - 127, -127, 127));
  }
  for (int16_t& v : patch.values) v = lut[static_cast<uint8_t>(v)];
}

__attribute__((target("sse2"))) void EqualizePatchSse2(WindowPatch& patch) {
  alignas(16) Histogram counts = CountValues(patch);
  alignas(16) int16_t lut[256];
  __m128i carry = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(41780));
  const __m128i bias = _mm_set1_epi16(127), low = _mm_set1_epi16(-127);
  for (int i = 0; i < 256; i += 8) {
    __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(counts.data() + i));
    // Running sums inside the eight counters, then the total so far.
    c = _mm_adds_epu16(c, _mm_slli_si128(c, 2));
    c = _mm_adds_epu16(c, _mm_slli_si128(c, 4));
    c = _mm_adds_epu16(c, _mm_slli_si128(c, 8));
    c = _mm_adds_epu16(c, carry);
    carry = _mm_shufflehi_epi16(c, _MM_SHUFFLE(3, 3, 3, 3));  // the last counter in every lane
    carry = _mm_unpackhi_epi64(carry, carry);
    const __m128i scaled = _mm_sub_epi16(_mm_mulhi_epu16(c, factor), bias);
    _mm_store_si128(reinterpret_cast<__m128i*>(lut + i), _mm_max_epi16(_mm_min_epi16(scaled, bias), low));
  }
  for (int16_t& v : patch.values) v = lut[static_cast<uint8_t>(v)];
}

int32_t PatchSsdPortable(const WindowPatch& a, const WindowPatch& b) {
  uint32_t sum = 0;
  for (int i = 0; i < kPatchSize; ++i) {
    const auto d = static_cast<int16_t>(a.values[i] - b.values[i]);
    sum += static_cast<uint32_t>(d * d);
  }
  return static_cast<int32_t>(sum);
}

__attribute__((target("sse2"))) __m128i SquaredDifferenceLanes(const WindowPatch& a, const WindowPatch& b) {
  __m128i sum = _mm_setzero_si128();
  for (int i = 0; i < kPatchSize; i += 8) {
    const __m128i d = _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(a.values + i)),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(b.values + i)));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(d, d));
  }
  return sum;
}

__attribute__((target("sse2"))) int32_t PatchSsdSse2(const WindowPatch& a, const WindowPatch& b) {
  return HorizontalSumSse2(SquaredDifferenceLanes(a, b));
}

__attribute__((target("ssse3,sse4.1"))) int32_t PatchSsdSsse3(const WindowPatch& a, const WindowPatch& b) {
  return HorizontalSumSsse3(SquaredDifferenceLanes(a, b));
}

}  // namespace

void RemoveLightingPlane(WindowPatch& patch, int32_t level) {
  if (level == 4) RemoveLightingPlaneSsse3(patch);
  else if (level == 2) RemoveLightingPlaneSse2(patch);
  else RemoveLightingPlanePortable(patch);
}

void EqualizePatch(WindowPatch& patch, int32_t level) {
  if (level == 2 || level == 4) EqualizePatchSse2(patch);
  else EqualizePatchPortable(patch);
}

int32_t PatchSsd(const WindowPatch& a, const WindowPatch& b, int32_t level) {
  if (level == 4) return PatchSsdSsse3(a, b);
  if (level == 2) return PatchSsdSse2(a, b);
  return PatchSsdPortable(a, b);
}

}  // namespace Calder
