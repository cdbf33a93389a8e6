// WeightedRank of the windows of four 2 x 2 blocks at once, sixteen pixels
// in byte lanes (block q's pixel (dx, dy) in lane 4 q + 2 dy + dx).
// Threads: pure functions, safe from several threads at once.
#pragma once

#include <smmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/common/VectorLanes.h"
#include "wizard77/RidgeLines.h"

namespace wizard77 {

using RankBytes = platform::lanes::ByteLanes;

// Sample j of four blocks: the 2 x 2 bytes at each of `at` (rows w apart).
inline RankBytes FourBlockBytes(const std::array<const std::uint8_t*, 4>& at, std::int32_t w) {
  __m128i v = _mm_setzero_si128();
  const auto pair = [](const std::uint8_t* p) {
    std::uint16_t two;
    std::memcpy(&two, p, 2);
    return two;
  };
  v = _mm_insert_epi16(v, pair(at[0]), 0), v = _mm_insert_epi16(v, pair(at[0] + w), 1);
  v = _mm_insert_epi16(v, pair(at[1]), 2), v = _mm_insert_epi16(v, pair(at[1] + w), 3);
  v = _mm_insert_epi16(v, pair(at[2]), 4), v = _mm_insert_epi16(v, pair(at[2] + w), 5);
  v = _mm_insert_epi16(v, pair(at[3]), 6), v = _mm_insert_epi16(v, pair(at[3] + w), 7);
  return reinterpret_cast<RankBytes>(v);
}

namespace detail {

inline void OrderBytes(__m128i& high, __m128i& low) {
  const __m128i a = high;
  high = _mm_max_epu8(a, low);
  low = _mm_min_epu8(a, low);
}

}  // namespace detail

// (s0 + s1 + 2 s2 + 2 s3 + 4 s4 + 2 s5 + 2 s6 + s7 + s8 + 8) >> 4 of the
// nine samples of each byte lane sorted in descending order, by
// WeightedRank's network.
inline RankBytes RankNineBytes(const std::array<RankBytes, 9>& samples) {
  using detail::OrderBytes, detail::SortNineDescending;
  const auto m = [&](std::size_t j) { return reinterpret_cast<__m128i>(samples[j]); };
  __m128i s0 = m(0), s1 = m(1), s2 = m(2), s3 = m(3), s4 = m(4), s5 = m(5), s6 = m(6), s7 = m(7), s8 = m(8);
  SortNineDescending(s0, s1, s2, s3, s4, s5, s6, s7, s8, [](__m128i& high, __m128i& low) { OrderBytes(high, low); });
  // The weighted sum in 16-bit lanes (at most 16 * 255 + 8), half by half.
  const auto weigh = [&](auto widen) {
    const __m128i ones = _mm_add_epi16(_mm_add_epi16(widen(s0), widen(s1)), _mm_add_epi16(widen(s7), widen(s8)));
    const __m128i twos = _mm_add_epi16(_mm_add_epi16(widen(s2), widen(s3)), _mm_add_epi16(widen(s5), widen(s6)));
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(ones, _mm_slli_epi16(twos, 1)), _mm_slli_epi16(widen(s4), 2));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(8)), 4);
  };
  const __m128i low = weigh([](__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); });
  const __m128i high = weigh([](__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); });
  return reinterpret_cast<RankBytes>(_mm_packus_epi16(low, high));
}

}  // namespace wizard77
