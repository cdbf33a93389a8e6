// The across-ridge contrast of the four level-0 pixels of a 2 x 2 block in
// one set of lanes (lane 2 dy + dx), for ridge pixels whose samples all lie
// inside the plane.
// Threads: pure functions and immutable values, safe from several threads at once.
#pragma once

#include <smmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "wizard77/BlockRank.h"
#include "wizard77/Lanes.h"

namespace wizard77 {

// floor(n / d) in lanes for 0 <= n < 256 d, d in 1..128: with
// M = ceil(2^22 / d) = (2^22 + e) / d, n M / 2^22 exceeds n / d by
// n e / (d 2^22) < 256 d / 2^22 <= 1 / d, so the floor is exact, and n M
// stays below 2^31.
class ByteMeanDivisor {
 public:
  ByteMeanDivisor() : ByteMeanDivisor(1) {}
  explicit ByteMeanDivisor(std::int32_t d) : magic_(((std::int32_t{1} << 22) + d - 1) / d), half_(d / 2) {}
  Lanes Quotient(Lanes n) const { return (n * magic_) >> 22; }
  std::int32_t Half() const { return half_; }

 private:
  std::int32_t magic_;
  std::int32_t half_;
};

// The four bytes of the 2 x 2 block at `at` (rows w apart), one to a lane.
inline Lanes BlockBytes(const std::uint8_t* at, std::int32_t w) {
  std::uint16_t bottom;
  std::memcpy(&bottom, at + w, 2);
  const __m128i four = _mm_insert_epi16(_mm_loadu_si16(at), bottom, 1);
  return reinterpret_cast<Lanes>(_mm_cvtepu8_epi32(four));
}

// The across-ridge samples of one line: the plane offsets of sample k
// (taken at +offset and -offset) and their weights, the first `count` used.
struct AcrossSamples {
  std::int32_t offset[3]{}, weight[3]{};
  std::int32_t count = 0;
  ByteMeanDivisor divisor;  // twice the weight sum (three weights of at most 16), 1 without weights
};

// v - (sum of w (p[+o] + p[-o]) + d / 2) / d per pixel of the block at `at`.
inline Lanes BlockContrasts(const std::uint8_t* at, std::int32_t w, const AcrossSamples& line) {
  Lanes m = Lanes{} + line.divisor.Half();
  for (std::int32_t k = 0; k < line.count; ++k)
    m += line.weight[k] * (BlockBytes(at - line.offset[k], w) + BlockBytes(at + line.offset[k], w));
  return BlockBytes(at, w) - line.divisor.Quotient(m);
}

// BlockContrasts of four blocks at once (block q at at[q], with its line
// lines[q]), result q. The weighted sums run in 16-bit lanes, block q's
// pixels in lanes 4 q + 2 dy + dx: three weights of at most 16 keep them
// below 2 * 48 * 255 + 48. A line's unused samples have weight 0 and
// offset 0.
inline std::array<Lanes, 4> FourBlockContrasts(const std::array<const std::uint8_t*, 4>& at, std::int32_t w,
                                               const std::array<const AcrossSamples*, 4>& lines) {
  std::int32_t count = 0;
  for (const AcrossSamples* line : lines) count = line->count > count ? line->count : count;
  __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();  // blocks 0 and 1, 2 and 3
  for (std::int32_t k = 0; k < count; ++k) {
    const std::array<std::int32_t, 4> o{lines[0]->offset[k], lines[1]->offset[k], lines[2]->offset[k], lines[3]->offset[k]};
    const __m128i plus = reinterpret_cast<__m128i>(FourBlockBytes({at[0] + o[0], at[1] + o[1], at[2] + o[2], at[3] + o[3]}, w));
    const __m128i minus = reinterpret_cast<__m128i>(FourBlockBytes({at[0] - o[0], at[1] - o[1], at[2] - o[2], at[3] - o[3]}, w));
    const auto weight = [&](std::size_t q) { return static_cast<short>(lines[q]->weight[k]); };
    const __m128i wLow = _mm_unpacklo_epi64(_mm_set1_epi16(weight(0)), _mm_set1_epi16(weight(1)));
    const __m128i wHigh = _mm_unpacklo_epi64(_mm_set1_epi16(weight(2)), _mm_set1_epi16(weight(3)));
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairLow = _mm_add_epi16(_mm_unpacklo_epi8(plus, zero), _mm_unpacklo_epi8(minus, zero));
    const __m128i pairHigh = _mm_add_epi16(_mm_unpackhi_epi8(plus, zero), _mm_unpackhi_epi8(minus, zero));
    low = _mm_add_epi16(low, _mm_mullo_epi16(pairLow, wLow));
    high = _mm_add_epi16(high, _mm_mullo_epi16(pairHigh, wHigh));
  }
  const __m128i centre = reinterpret_cast<__m128i>(FourBlockBytes(at, w));
  const auto widen16 = [](__m128i v) { return reinterpret_cast<Lanes>(_mm_cvtepu16_epi32(v)); };
  const auto widen8 = [](__m128i v) { return reinterpret_cast<Lanes>(_mm_cvtepu8_epi32(v)); };
  const std::array<Lanes, 4> sums{widen16(low), widen16(_mm_srli_si128(low, 8)), widen16(high), widen16(_mm_srli_si128(high, 8))};
  const std::array<Lanes, 4> values{widen8(centre), widen8(_mm_srli_si128(centre, 4)), widen8(_mm_srli_si128(centre, 8)),
                                    widen8(_mm_srli_si128(centre, 12))};
  std::array<Lanes, 4> contrasts{};
  for (std::size_t q = 0; q < 4; ++q) contrasts[q] = values[q] - lines[q]->divisor.Quotient(sums[q] + lines[q]->divisor.Half());
  return contrasts;
}

}  // namespace wizard77
