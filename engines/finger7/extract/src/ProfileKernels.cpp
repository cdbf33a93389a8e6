// The x86-64-v2 (SSE4.1) kernels of the period profiles: 2 x 2 means of a
// row pair and gradient roots. Each gives the bytes of the stage's own
// pixel-at-a-time form for the pixels it takes.
// Threads: pure functions of their arguments, safe from several threads at once.
#include <smmintrin.h>

#include <cstddef>
#include <cstdint>

#include "finger7/AngleRoot.h"
#include "wizard77/PeriodProfiles.h"

namespace wizard77 {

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

}  // namespace wizard77
