// The x86-64-v2 (SSE4.1) kernels of the orientation stages: the steered
// 3 x 3 smoothing, the fourth-largest byte of an 8 x 8 block, gradient
// roots and doubled rows. Each gives the bytes of its portable form.
// Threads: pure functions of their arguments, safe from several threads at once.
#include <smmintrin.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/OrientationField.h"

namespace wizard77 {

namespace {

// (32 centre + w0 s0 + w1 s1 + w2 s2 + w3 s3 + half) * magic >> 32 of four
// pixels, whose entries are e and pair sums (s0, s1) and (s2, s3) are the
// 16-bit pairs of s01 and s23; every sum is at most 2^17, so positive.
__m128i SteeredFour(const __m128i e[4], __m128i s01, __m128i s23, __m128i centre) {
  const __m128i lowPairs = _mm_unpacklo_epi32(e[0], e[1]), highPairs = _mm_unpacklo_epi32(e[2], e[3]);
  const __m128i lowDivisors = _mm_unpackhi_epi32(e[0], e[1]), highDivisors = _mm_unpackhi_epi32(e[2], e[3]);
  const __m128i w01 = _mm_unpacklo_epi64(lowPairs, highPairs), w23 = _mm_unpackhi_epi64(lowPairs, highPairs);
  const __m128i magic = _mm_unpacklo_epi64(lowDivisors, highDivisors), half = _mm_unpackhi_epi64(lowDivisors, highDivisors);
  const __m128i m = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(s01, w01), _mm_madd_epi16(s23, w23)), _mm_slli_epi32(centre, 5));
  const __m128i n = _mm_add_epi32(m, half);
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(n, magic), 32);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(n, 32), _mm_srli_epi64(magic, 32));
  return _mm_blend_epi16(even, odd, 0xCC);
}

void SteeredEight(const SteeredLanes* table, const std::uint8_t* orientation, const std::uint8_t* p, std::ptrdiff_t stride,
                  std::int16_t* out) {
  const auto at = [p](std::ptrdiff_t offset) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + offset)));
  };
  const __m128i s0 = _mm_add_epi16(at(1), at(-1)), s1 = _mm_add_epi16(at(stride + 1), at(-stride - 1));
  const __m128i s2 = _mm_add_epi16(at(stride), at(-stride)), s3 = _mm_add_epi16(at(stride - 1), at(1 - stride));
  const __m128i centre = at(0);
  __m128i e[8];
  for (std::size_t k = 0; k < 8; ++k) e[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(&table[orientation[k]]));
  const __m128i low = SteeredFour(e, _mm_unpacklo_epi16(s0, s1), _mm_unpacklo_epi16(s2, s3), _mm_cvtepu16_epi32(centre));
  const __m128i high = SteeredFour(e + 4, _mm_unpackhi_epi16(s0, s1), _mm_unpackhi_epi16(s2, s3),
                                   _mm_cvtepu16_epi32(_mm_srli_si128(centre, 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(low, high));
}

// The larger of each lane pair into high, the smaller into low.
void OrderLanes(__m128i& high, __m128i& low) {
  const __m128i a = high;
  high = _mm_max_epu8(a, low);
  low = _mm_min_epu8(a, low);
}

// Four descending lists (lane by lane, v[0] the largest) merged with the
// lists `shift` lanes on: the four largest of both, again descending. The
// larger of a[i] and b[3 - i] are the four largest, in a bitonic order.
template <int shift>
void MergeLanes(__m128i v[4]) {
  __m128i c[4];
  for (std::size_t i = 0; i < 4; ++i) c[i] = _mm_max_epu8(v[i], _mm_srli_si128(v[3 - i], shift));
  OrderLanes(c[0], c[2]), OrderLanes(c[1], c[3]);
  OrderLanes(c[0], c[1]), OrderLanes(c[2], c[3]);
  std::copy(c, c + 4, v);
}

constexpr std::uint32_t kLastTableSquare = finger7::detail::kRootTableSize - 1;

}  // namespace

void SteeredSmoothRowSse41(const std::uint8_t* orientation, const std::uint8_t* p, std::int32_t stride,
                           std::int16_t* out, std::size_t n) {
  const SteeredLanes* table = SteeredLaneTable().data();
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) SteeredEight(table, orientation + k, p + k, stride, out + k);
  for (; k < n; ++k) out[k] = static_cast<std::int16_t>(SteeredSmooth3x3(orientation[k], p + k, stride));
}

std::uint8_t FourthLargestOf8x8Sse41(const std::uint8_t* p, std::ptrdiff_t stride) {
  __m128i v[4];
  for (std::size_t k = 0; k < 4; ++k) {
    const std::uint8_t* row = p + static_cast<std::ptrdiff_t>(2 * k) * stride;
    v[k] = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + stride)));
  }
  OrderLanes(v[0], v[1]), OrderLanes(v[2], v[3]);
  OrderLanes(v[0], v[2]), OrderLanes(v[1], v[3]);
  OrderLanes(v[1], v[2]);
  MergeLanes<8>(v), MergeLanes<4>(v), MergeLanes<2>(v), MergeLanes<1>(v);
  return static_cast<std::uint8_t>(_mm_cvtsi128_si32(v[3]));
}

void DoubleBytesSse41(const std::uint8_t* in, std::uint8_t* out, std::int32_t n) {
  std::int32_t f = 0;
  for (; f + 32 <= n; f += 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + f / 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + f), _mm_unpacklo_epi8(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + f + 16), _mm_unpackhi_epi8(v, v));
  }
  for (; f < n; ++f) out[f] = in[f / 2];
}


void GradientRootsSse41(const std::int16_t* gx, const std::int16_t* gy, std::uint8_t* out, std::size_t n,
                        std::size_t* beyond, std::int32_t shift) {
  // Squares within the root table: their rounded roots are those of the
  // float roots (a root is never within 1/2040 of a half, far above the
  // float's error), without a branch. The larger ones listed and rooted
  // after.
  std::size_t large = 0, k = 0;
  const __m128i top = _mm_set1_epi32(static_cast<std::int32_t>(kLastTableSquare ^ 0x80000000u)), sign = _mm_set1_epi32(INT32_MIN);
  for (; k + 8 <= n; k += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gx + k)), y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gy + k));
    const __m128i low = _mm_unpacklo_epi16(x, y), high = _mm_unpackhi_epi16(x, y);
    const __m128i squares[2] = {_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)};
    __m128i roots[2];
    std::uint32_t past = 0;
    for (std::size_t h = 0; h < 2; ++h) {
      roots[h] = _mm_srli_epi32(_mm_cvtps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(squares[h]))), shift);
      // Unsigned: a wrapped (negative) square lies past the table too.
      past |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_xor_si128(squares[h], sign), top)))) << (4 * h);
    }
    const __m128i words = _mm_packs_epi32(roots[0], roots[1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(words, words));
    for (; past != 0; past &= past - 1) beyond[large++] = k + static_cast<std::size_t>(__builtin_ctz(past));
  }
  for (; k < n; ++k) beyond[large++] = k;
  for (std::size_t j = 0; j < large; ++j) out[beyond[j]] = GradientRootByte(gx[beyond[j]], gy[beyond[j]], shift);
}


}  // namespace wizard77
