/*
 * Chooses a ridge period from ten plane responses, where plane k stands for period code k + 3 and
 * code 0 means no period. Responses can be damped where a shorter period explains them, picked by
 * plain maximum, or weighted around an expected code and then picked. The weighted pick exists for
 * one pixel and for a 2 x 2 block, both drawing on one weight table built at load time. Ties go to
 * the shortest period in all the picks. The remaining functions judge a chosen code by its
 * neighbouring planes.
 */
#include "finger6/extract/PeriodChoice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include <smmintrin.h>

#include "finger6/extract/FixedPoint.h"

namespace finger6 {
namespace {

constexpr int kPlanes = 10;

bool IsCode(int q) { return q >= 3 && q < 3 + kPlanes; }

// Weight of the shorter period j (only j = 0..3) on plane i.
std::int32_t HarmonicWeight(int i, int j) {
  if (j > 3) {
    return 0;
  }
  if (i - j == 3) {
    return 9;
  }
  return i - j >= 4 ? 16 : 0;
}

}  // namespace

// Takes off 9/24 of a response three planes shorter and 16/24 of one four or more shorter, using
// the largest such share. With r[0] = 240 and r[4] = 200, plane 4 loses 240 * 16 / 24 = 160 and
// keeps 40. Shares come from r, not s, so one suppression doesn't alter the next.
PeriodResponses SuppressHarmonics(const PeriodResponses& r) {
  PeriodResponses s{};
  for (int i = 0; i < kPlanes; ++i) {
    std::int32_t strongest = 0;
    for (int j = 0; j < kPlanes; ++j) {
      strongest = std::max(strongest, r[j] * HarmonicWeight(i, j));
    }
    s[i] = std::max(0, r[i] - strongest / 24);
  }
  return s;
}

int PickPeriod(const PeriodResponses& s) {
  int best = -1;
  for (int k = 0; k < kPlanes; ++k) {
    // The strict comparison keeps the shorter period on a tie.
    if (s[k] > 0 && (best < 0 || s[k] > s[best])) {
      best = k;
    }
  }
  return best < 0 ? 0 : best + 3;
}

// Equal neighbours still count as a peak, and the first and last planes are compared with their
// one neighbour.
bool IsLocalPeak(const PeriodResponses& r, int q) {
  if (!IsCode(q)) {
    return false;
  }
  const int i = q - 3;
  if (i < kPlanes - 1 && r[i] < r[i + 1]) {
    return false;
  }
  return !(i >= 1 && r[i] < r[i - 1]);
}

namespace {

// The cosine weight of plane k around period code q, by q and k; two zeros
// after each row for whole 16-byte loads. Made at load time (the trig
// tables are made on first use), so the per-pixel picks test no guard.
using WeightRow = std::array<std::int32_t, kPlanes + 2>;
const std::array<WeightRow, kPlanes> kPeriodWeights = [] {
  std::array<WeightRow, kPlanes> t{};
  for (int code = 3; code < 3 + kPlanes; ++code)
    for (int k = 0; k < kPlanes; ++k) {
      // The angle grows by 240 / (code + 1) degrees per plane, so long periods tolerate wider
      // differences. For code 7, one plane away gives m = 30, eased by its sine to g = 15; three
      // planes away reaches 90, where the weight is 0.
      const std::int32_t m = std::min(std::abs((k + 3 - code) * 240 / (code + 1)), 90);
      const std::int32_t g = Round13(static_cast<std::int64_t>(m) * Sin8192(m));
      t[std::size_t(code - 3)][std::size_t(k)] = Cos8192(g);
    }
  return t;
}();
const std::array<WeightRow, kPlanes>& PeriodWeights() { return kPeriodWeights; }

}  // namespace

PeriodResponses PeriodWeighted(const PeriodResponses& r, int q) {
  PeriodResponses s{};
  if (!IsCode(q)) {
    return s;
  }
  const auto& weight = PeriodWeights()[std::size_t(q - 3)];
  for (int k = 0; k < kPlanes; ++k) {
    s[k] = Round13(static_cast<std::int64_t>(r[k]) * weight[std::size_t(k)]);
  }
  return s;
}

// Gives the same code as PickPeriod on the result of PeriodWeighted, without storing the weighted
// responses.
int PickWeightedPeriod(const PeriodResponses& r, int q) {
  if (!IsCode(q)) {
    return 0;
  }
  const WeightRow& weight = PeriodWeights()[std::size_t(q - 3)];
  auto load = [](const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i r0 = load(r.data()), r1 = load(r.data() + 4);
  // Loads just the last two responses and zeroes the upper lanes, so nothing past the ten is read.
  const __m128i r2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.data() + 8));
  // Below 2^18 in magnitude the products and their rounding fit 32 bits.
  const __m128i low = _mm_set1_epi32(-(1 << 18)), high = _mm_set1_epi32(1 << 18);
  // Both bounds are exclusive: 2^18 times a weight of 8192 would already be 2^31.
  auto inRange = [&](__m128i v) { return _mm_and_si128(_mm_cmpgt_epi32(v, low), _mm_cmpgt_epi32(high, v)); };
  const __m128i ranged = _mm_and_si128(_mm_and_si128(inRange(r0), inRange(r1)), inRange(r2));
  // One lane out of range sends the whole pixel through 64-bit products; the zero padding always
  // passes.
  if (_mm_movemask_epi8(ranged) != 0xFFFF) {
    int best = -1;
    std::int32_t strongest = 0;
    for (int k = 0; k < kPlanes; ++k) {
      const std::int32_t s = Round13(static_cast<std::int64_t>(r[k]) * weight[std::size_t(k)]);
      if (s > strongest) {
        best = k;
        strongest = s;
      }
    }
    return best < 0 ? 0 : best + 3;
  }
  // Round13 of each product; the padding lanes give 0.
  auto rounded = [&](__m128i rv, int k) {
    const __m128i product = _mm_mullo_epi32(rv, load(weight.data() + k));
    return _mm_sign_epi32(_mm_srli_epi32(_mm_add_epi32(_mm_abs_epi32(product), _mm_set1_epi32(4096)), 13), product);
  };
  const __m128i s0 = rounded(r0, 0), s1 = rounded(r1, 4), s2 = rounded(r2, 8);
  __m128i top = _mm_max_epi32(_mm_max_epi32(s0, s1), s2);
  // Swapping halves, then neighbours, spreads the maximum to all four lanes, as the comparison in
  // at needs.
  top = _mm_max_epi32(top, _mm_shuffle_epi32(top, 0x4E));
  top = _mm_max_epi32(top, _mm_shuffle_epi32(top, 0xB1));
  if (_mm_cvtsi128_si32(top) <= 0) {
    return 0;
  }
  auto at = [&](__m128i s) { return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(s, top))); };
  // Bit k stands for plane k, so the lowest set bit is the shortest of equal maxima. Padding lanes
  // can't match, as top is positive here.
  const int first = at(s0) | at(s1) << 4 | at(s2) << 8;
  return std::countr_zero(static_cast<unsigned>(first)) + 3;
}

// Codes come in row order for the pixels at, at + 1, at + width and at + width + 1. REQUIRES: all
// four lie inside the planes.
std::array<int, 4> PickWeightedPeriodBlock(const std::array<const std::uint8_t*, 10>& planes, int at, int width, int q) {
  std::array<int, 4> codes{};
  if (!IsCode(q)) {
    return codes;
  }
  const WeightRow& weight = PeriodWeights()[std::size_t(q - 3)];
  auto pair16 = [](const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return std::int32_t(v);
  };
  // Lanes: the four pixels. Bytes times weights of at most 8192 fit 32 bits.
  __m128i top = _mm_setzero_si128(), best = _mm_set1_epi32(-1);
  for (int k = 0; k < kPlanes; ++k) {
    const std::uint8_t* p = planes[std::size_t(k)] + at;
    const __m128i r = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(pair16(p) | pair16(p + width) << 16));
    const __m128i product = _mm_mullo_epi32(r, _mm_set1_epi32(weight[std::size_t(k)]));
    const __m128i s =
        _mm_sign_epi32(_mm_srli_epi32(_mm_add_epi32(_mm_abs_epi32(product), _mm_set1_epi32(4096)), 13), product);
    // The first largest positive value.
    const __m128i larger = _mm_cmpgt_epi32(s, top);
    // Must follow the comparison above, which needs the maximum of the earlier planes.
    top = _mm_max_epi32(top, s);
    best = _mm_blendv_epi8(best, _mm_set1_epi32(k + 3), larger);
  }
  // Lanes that never saw a positive value still hold -1 and become 0.
  best = _mm_max_epi32(best, _mm_setzero_si128());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(codes.data()), best);
  return codes;
}

// 0 for a sharp peak up to 90 for a flat or unusable one. The window widens plane by plane on both
// sides, and the window with the best contrast counts. Equal responses give d = 0 and so 90; a
// lone 9 among zeros gives 116 * 9 / 10 = 104 and so 0.
std::int32_t PeriodUncertainty(const PeriodResponses& r, int q) {
  if (!IsCode(q)) {
    return 90;
  }
  const int i = q - 3;
  const std::int64_t p = r[i];
  std::int64_t d = 0, n = 0, best = 0;
  for (int w = 1; w <= q - 1; ++w) {
    for (int j : {i - w, i + w}) {
      if (j >= 0 && j < kPlanes) {
        d += p - r[j];
        // The added 1 keeps the divisor positive when the response itself is 0.
        n += p + 1;
      }
    }
    if (n > 0) {
      best = std::max(best, 116 * d / n);
    }
  }
  return best >= 91 ? 0 : static_cast<std::int32_t>(90 - best);
}

}  // namespace finger6
