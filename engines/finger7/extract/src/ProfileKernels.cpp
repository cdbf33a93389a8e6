// The x86-64-v2 (SSE4.1) kernels of the period profiles and the ridge
// period: 2 x 2 means of a row pair, gradient roots and the suppressed
// profiles of sixteen blocks. Each gives the bytes of the stage's own
// pixel-at-a-time form for the pixels it takes.
// Threads: pure functions of their arguments, safe from several threads at once.
#include <smmintrin.h>

#include <cstddef>
#include <cstdint>

#include "finger7/AngleRoot.h"
#include "wizard77/NarrowDivisor.h"
#include "wizard77/PeriodProfiles.h"
#include "wizard77/RidgePeriod.h"

namespace wizard77 {

namespace {

// SuppressHarmonics and StrongestPeriod of sixteen blocks from `at`, a
// block to a byte lane: the running maximum of the shorter periods, the
// weighted harmonic in 16-bit lanes and its 24th by a high multiply; the
// strongest by a running comparison (a later period only when larger).
void SuppressSixteen(const std::uint8_t* const* profiles, std::uint8_t* const* suppressed, std::size_t at,
                     std::uint8_t* period, std::uint8_t* strength) {
  static const NarrowDivisor twentyFourth = *NarrowDivisor::For(24, 16 * 255);
  const __m128i magic = _mm_set1_epi16(static_cast<std::int16_t>(twentyFourth.Magic()));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<std::int32_t>(twentyFourth.Shift()));
  const __m128i zero = _mm_setzero_si128();
  __m128i v[kProfilePeriods], largest[kProfilePeriods];
  for (std::size_t k = 0; k < static_cast<std::size_t>(kProfilePeriods); ++k) {
    v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(profiles[k] + at));
    largest[k] = k == 0 ? v[0] : _mm_max_epu8(largest[k - 1], v[k]);
  }
  __m128i best = zero, chosen = zero;
  for (std::int32_t k = 0; k < kProfilePeriods; ++k) {
    const std::int32_t p = k + kShortestPeriod, half = p / 2 - kShortestPeriod, near = (p + 1) / 2 - kShortestPeriod;
    const auto harmonic = [&](__m128i (*widen)(__m128i)) {  // strongest / 24 as 16-bit lanes
      __m128i strongest = half >= 0 ? _mm_slli_epi16(widen(largest[half]), 4) : zero;
      if (p % 2 == 1 && near >= 0 && near < k) strongest = _mm_max_epi16(strongest, _mm_mullo_epi16(widen(v[near]), _mm_set1_epi16(9)));
      return _mm_srl_epi16(_mm_mulhi_epu16(strongest, magic), shift);
    };
    const __m128i drop = _mm_packus_epi16(harmonic([](__m128i x) { return _mm_cvtepu8_epi16(x); }),
                                          harmonic([](__m128i x) { return _mm_unpackhi_epi8(x, _mm_setzero_si128()); }));
    const __m128i s = _mm_subs_epu8(v[k], drop);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(suppressed[static_cast<std::size_t>(k)] + at), s);
    const __m128i larger = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_max_epu8(best, s), best), _mm_set1_epi8(-1));
    chosen = _mm_blendv_epi8(chosen, _mm_set1_epi8(static_cast<char>(p)), larger);
    best = _mm_max_epu8(best, s);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(period), chosen);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(strength), best);
}

}  // namespace

std::int32_t MeansDownSse41(const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t fw, std::uint8_t* coarse,
                            std::int32_t w) {
  std::int32_t x = 0;
  const __m128i ones = _mm_set1_epi8(1), two = _mm_set1_epi16(2);
  for (; 2 * x + 32 <= fw && x + 16 <= w; x += 16) {
    // Eight means from the sixteen columns from 2 x + at.
    const auto means = [&](std::int32_t at) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * x + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * x + at));
      const __m128i sum = _mm_add_epi16(_mm_maddubs_epi16(t, ones), _mm_maddubs_epi16(b, ones));
      return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coarse + x), _mm_packus_epi16(means(0), means(16)));
  }
  return x;
}

std::size_t ProfileRootsSse41(const std::int16_t* gx, const std::int16_t* gy, std::int16_t* out, std::size_t n) {
  // Squares within the root table: their rounded roots are those of the
  // float roots (a root is never within 1/2040 of a half, far above the
  // float's error). The larger ones by IntSqrt after.
  const __m128i top = _mm_set1_epi32(finger7::detail::kRootTableSize - 1);
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gx + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gy + k));
    const __m128i low = _mm_unpacklo_epi16(x, y), high = _mm_unpackhi_epi16(x, y);
    const __m128i squares[2] = {_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)};
    const auto root = [](__m128i a) { return _mm_cvtps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(a))); };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(root(squares[0]), root(squares[1])));
    const __m128i past = _mm_packs_epi32(_mm_cmpgt_epi32(squares[0], top), _mm_cmpgt_epi32(squares[1], top));
    for (std::uint32_t lanes = static_cast<std::uint32_t>(_mm_movemask_epi8(past)) & 0x5555u; lanes != 0;
         lanes &= lanes - 1) {
      const std::size_t j = k + static_cast<std::size_t>(__builtin_ctz(lanes)) / 2;
      out[j] = static_cast<std::int16_t>(finger7::IntSqrt(gx[j] * gx[j] + gy[j] * gy[j]));
    }
  }
  return k;
}

std::int32_t SuppressPeriodsSse41(const std::uint8_t* const* profiles, std::uint8_t* const* suppressed,
                                  std::int32_t blocks, std::uint8_t* period, std::uint8_t* strength) {
  std::int32_t i = 0;
  for (; i + 16 <= blocks; i += 16)
    SuppressSixteen(profiles, suppressed, static_cast<std::size_t>(i), period + i, strength + i);
  return i;
}

}  // namespace wizard77
