#include "recognition/CoreMatcher.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

namespace RD {
namespace {

__m128i load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// One row of W bytes: 16-byte pieces, then an 8-byte and a 4-byte piece.
template <int W>
__m128i rowSad(const uint8_t* a, const uint8_t* b) {
  static_assert(W % 4 == 0);
  __m128i sum = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= W; x += 16)
    sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x))));
  if constexpr (W % 16 >= 8) {
    sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + x))));
    x += 8;
  }
  if constexpr (W % 8 == 4) sum = _mm_add_epi64(sum, _mm_sad_epu8(load4(a + x), load4(b + x)));
  return sum;
}

template <int W>
int64_t fixedSad(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int rows) {
  __m128i sum = _mm_setzero_si128();
  for (int r = 0; r < rows; ++r, a += strideA, b += strideB) sum = _mm_add_epi64(sum, rowSad<W>(a, b));
  return _mm_cvtsi128_si64(sum) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum));
}

std::array<uint8_t, 65536> makeTwoBitTable() {
  std::array<uint8_t, 65536> table{};
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      int d = 0;
      for (int k = 0; k < 4; ++k) d += std::abs(((a >> (2 * k)) & 3) - ((b >> (2 * k)) & 3));
      table[a * 256 + b] = static_cast<uint8_t>(d);
    }
  return table;
}

}  // namespace

const uint8_t* twoBitDistanceTable() {
  static const std::array<uint8_t, 65536> table = makeTwoBitTable();
  return table.data();
}

int64_t plainSumAbsDiff(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int w, int rows) {
  int64_t sum = 0;
  for (int r = 0; r < rows; ++r, a += strideA, b += strideB)
    for (int x = 0; x < w; ++x) sum += std::abs(int{a[x]} - int{b[x]});
  return sum;
}

int64_t blockSumAbsDiff(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int w, int rows) {
  switch (w) {
    case 8: return fixedSad<8>(a, strideA, b, strideB, rows);
    case 12: return fixedSad<12>(a, strideA, b, strideB, rows);
    case 16: return fixedSad<16>(a, strideA, b, strideB, rows);
    case 20: return fixedSad<20>(a, strideA, b, strideB, rows);
    case 24: return fixedSad<24>(a, strideA, b, strideB, rows);
    case 32: return fixedSad<32>(a, strideA, b, strideB, rows);
    case 48: return fixedSad<48>(a, strideA, b, strideB, rows);
    default: return plainSumAbsDiff(a, strideA, b, strideB, w, rows);
  }
}

template <int W>
int32_t CoreMatcherFixed<W>::sumAbsDiff(const uint8_t* probe, const uint8_t* gallery, int probeStride,
                                        int galleryStride, int rows) const {
  return static_cast<int32_t>(fixedSad<W>(probe, probeStride, gallery, galleryStride, rows));
}

template <int W>
int32_t CoreMatcher2bit<W>::sumAbsDiff(const uint8_t* probe, const uint8_t* gallery, int probeStride, int,
                                       int rows) const {
  const uint8_t* table = twoBitDistanceTable();
  int32_t sum = 0;
  for (int r = 0; r < rows; ++r, probe += probeStride, gallery += W / 4)
    for (int j = 0; j < W / 4; ++j) sum += table[probe[4 * j] * 256 + gallery[j]];
  return sum;
}

int32_t CoreMatcher_Std::sumAbsDiff(const uint8_t* probe, const uint8_t* gallery, int probeStride, int galleryStride,
                                    int rows) const {
  return static_cast<int32_t>(plainSumAbsDiff(probe, probeStride, gallery, galleryStride, width, rows));
}

template class CoreMatcherFixed<8>;
template class CoreMatcherFixed<12>;
template class CoreMatcherFixed<16>;
template class CoreMatcherFixed<20>;
template class CoreMatcherFixed<24>;
template class CoreMatcherFixed<32>;
template class CoreMatcher2bit<8>;
template class CoreMatcher2bit<12>;
template class CoreMatcher2bit<16>;
template class CoreMatcher2bit<24>;

}  // namespace RD
