/*
 * Turns the level 3 ridge measurements into a signed contrast plane and filters it with
 * directional kernels from level 3 down to level 1. Each level yields a response, a quality and a
 * smoothed period code, and levels 3 and 2 hand their response and period code, doubled in size,
 * to the next finer level as its input. Levels must therefore run from coarse to fine, and the
 * working planes are released only after the last. The vector routines give the same bytes as the
 * pixel-at-a-time ones, and KernelSet falls back to the latter for leftover pixels or kernels
 * outside the narrow form.
 */
#include "wizard77/RidgeFilter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include <immintrin.h>

#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/FixedDivisor.h"
#include "wizard77/Kernels.h"
#include "wizard77/NarrowDivisor.h"
#include "wizard77/OrientationPyramid.h"
#include "wizard77/RidgeKernels.h"
#include "wizard77/RidgeLines.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/TableTools.h"

namespace wizard77 {

namespace {

constexpr std::int32_t kContrastTailPercent = 2;
constexpr std::int32_t kMarkupContrastLift = 20;
constexpr std::int32_t kBorderKeepPercent = 84;
constexpr std::int32_t kQualityTop = 63;

std::uint8_t* RequireFilterPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "stage 16 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

// The directional kernels with their divisors (2 (w0 + w1 + w2 + w3) + 32,
// 32..288 for weights 0..32) as fixed divisors; a kernel whose divisor is 0
// does not count.
class KernelSet {
 public:
  explicit KernelSet(const CWork& codex) : narrow_(NarrowKernelsOf(codex)) {
    for (std::int32_t k = 0; k < kKernels; ++k) {
      const DirectionalKernel& kernel = codex.Kernel(k);
      if (kernel.divisor == 0) continue;
      if (kernel.divisor < 0 || kernel.divisor > kLargestDivisor)
        throw ExtractionError(kStageFault, "stage 16: kernel divisor " + std::to_string(kernel.divisor));
      // Kernels that count are packed at the front, so an index below count_ is not the kernel's
      // number in the codex.
      weights_[count_] = kernel.weights;
      divisors_[count_] = FixedDivisor(static_cast<std::uint32_t>(kernel.divisor));
      ++count_;
    }
  }

  // LeastResponse of the n pixels from p on (all off the level's border)
  // into out: as many as the table's kernel takes, the rest a pixel at a time.
  void LeastResponses(const KernelTable& kernels, const std::uint8_t* p, std::int32_t w, std::int32_t n,
                      std::uint8_t* out) const {
    // The narrow routine reports how many pixels it wrote, which may be fewer than n, and the loop
    // continues from there.
    const std::int32_t done = narrow_ ? kernels.narrowResponses(*narrow_, p, w, n, out) : 0;
    for (std::int32_t x = done; x < n; ++x) out[x] = LeastResponse(p + x, w);
  }

  // The least rounded kernel response over the 3 x 3 window at p, clamped
  // to a byte; sums stay below 9 x 32 x 255 in magnitude.
  std::uint8_t LeastResponse(const std::uint8_t* p, std::int32_t w) const {
    // The window is in row order, the same order as the nine weights. All eight neighbours are
    // read, so p must not lie on the border.
    const std::array<std::int32_t, 9> window{p[-w - 1], p[-w], p[-w + 1], p[-1], p[0], p[1], p[w - 1], p[w], p[w + 1]};
    // Starting at 255 caps the result from above, and it is also the answer when no kernel counts.
    std::int32_t least = 255;
    for (std::size_t k = 0; k < count_; ++k) {
      std::int32_t sum = 0;
      for (std::size_t j = 0; j < window.size(); ++j) sum += weights_[k][j] * window[j];
      least = std::min(least, divisors_[k].Rounded(sum));
    }
    return static_cast<std::uint8_t>(std::clamp(least, 0, 255));
  }

 private:
  // |sum| + d / 2 stays below 2^32 / d up to here.
  static constexpr std::int32_t kLargestDivisor = 4096;

  std::array<std::array<std::int32_t, 9>, kKernels> weights_{};
  std::array<FixedDivisor, kKernels> divisors_{};
  std::size_t count_ = 0;
  std::optional<NarrowKernels> narrow_;
};

// The window's pair sums of eight pixels from p as (low, high) 16-bit
// pairs: terms[0..2] of pixels 0..3, terms[3..5] of pixels 4..7.
void NarrowTermsOfEight(const std::uint8_t* p, std::int32_t w, __m128i (&terms)[6]) {
  // Eight bytes are loaded and no more, so the last block of a row does not read beyond the
  // right-hand neighbour of its last pixel.
  const auto row = [p](std::ptrdiff_t offset) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + offset)));
  };
  // Pixels opposite each other across the centre are added first, which is valid because
  // NarrowKernelsOf accepts only weights that are equal at opposite places. A pair sum is at most
  // 510 and fits a signed 16-bit lane.
  const __m128i across = _mm_add_epi16(row(-1), row(1)), falling = _mm_add_epi16(row(-w - 1), row(w + 1));
  const __m128i down = _mm_add_epi16(row(-w), row(w)), rising = _mm_add_epi16(row(-w + 1), row(w - 1));
  const __m128i centre = row(0), one = _mm_set1_epi16(1);
  terms[0] = _mm_unpacklo_epi16(across, falling);
  terms[1] = _mm_unpacklo_epi16(down, rising);
  terms[2] = _mm_unpacklo_epi16(centre, one);
  terms[3] = _mm_unpackhi_epi16(across, falling);
  terms[4] = _mm_unpackhi_epi16(down, rising);
  terms[5] = _mm_unpackhi_epi16(centre, one);
}

// Gives LeastResponse for eight pixels at once. Each kernel's sum, with half the divisor added for
// rounding, is halved and then divided by half the divisor. For divisor 32 and sum 1000 that is
// 1016 / 2 = 508 and 508 / 16 = 31, the same as 1000 / 32 rounded. Negative sums become 0 early,
// as the final clamp would make them.
void NarrowEight(const NarrowKernels& kernels, const std::uint8_t* p, std::int32_t w, std::uint8_t* out) {
  __m128i terms[6];
  NarrowTermsOfEight(p, w, terms);
  __m128i least = _mm_set1_epi16(255);
  for (std::size_t k = 0; k < static_cast<std::size_t>(kernels.count); ++k) {
    // Both 16-bit weights of a pair are repeated in every 32-bit lane, so one multiply-add weights
    // two pair sums and adds them.
    const __m128i a = _mm_set1_epi32(kernels.pairWeights[k][0]), b = _mm_set1_epi32(kernels.pairWeights[k][1]);
    const __m128i c = _mm_set1_epi32(kernels.pairWeights[k][2]);
    const auto halved = [&](std::size_t at) {  // max(sum + h, 0) / 2 of four pixels
      const __m128i n = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(terms[at], a), _mm_madd_epi16(terms[at + 1], b)),
                                      _mm_madd_epi16(terms[at + 2], c));
      return _mm_srli_epi32(_mm_max_epi32(n, _mm_setzero_si128()), 1);
    };
    // The cap is 256 times half the divisor, so a capped value divides to 256 and still loses to
    // the starting 255. Capping keeps the dividend in the range for which the magic number was
    // made.
    const __m128i n = _mm_min_epu16(_mm_packus_epi32(halved(0), halved(3)), _mm_set1_epi16(static_cast<std::int16_t>(kernels.caps[k])));
    // The high half of the product, shifted right, is the quotient by half the divisor, so no
    // division is needed.
    const __m128i q = _mm_srl_epi16(_mm_mulhi_epu16(n, _mm_set1_epi16(static_cast<std::int16_t>(kernels.magics[k]))),
                                    _mm_cvtsi32_si128(kernels.shifts[k]));
    least = _mm_min_epu16(least, q);
  }
  // The lanes hold at most 255, so packing to bytes changes no value, and exactly eight bytes are
  // written.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(least, least));
}

__attribute__((target("avx2"))) inline __m256i WidenedSixteen(const std::uint8_t* at) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// max(sum + h, 0) / 2 from three (low, high) term pairs and their weights.
__attribute__((target("avx2"))) inline __m256i HalvedSums(const __m256i* terms, __m256i a, __m256i b, __m256i c) {
  const __m256i n = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(terms[0], a), _mm256_madd_epi16(terms[1], b)),
                                     _mm256_madd_epi16(terms[2], c));
  return _mm256_srli_epi32(_mm256_max_epi32(n, _mm256_setzero_si256()), 1);
}

// NarrowEight for sixteen pixels: the same lanes, two halves to a register
// (unpacking and packing stay within each half, so the pixel order holds).
__attribute__((target("avx2"))) void NarrowSixteen(const NarrowKernels& kernels, const std::uint8_t* p, std::int32_t w,
                                                   std::uint8_t* out) {
  const __m256i across = _mm256_add_epi16(WidenedSixteen(p - 1), WidenedSixteen(p + 1));
  const __m256i falling = _mm256_add_epi16(WidenedSixteen(p - w - 1), WidenedSixteen(p + w + 1));
  const __m256i down = _mm256_add_epi16(WidenedSixteen(p - w), WidenedSixteen(p + w));
  const __m256i rising = _mm256_add_epi16(WidenedSixteen(p - w + 1), WidenedSixteen(p + w - 1));
  const __m256i centre = WidenedSixteen(p), one = _mm256_set1_epi16(1);
  // Unpacking works within each 128-bit half: terms[0..2] hold pixels 0..3 and 8..11, and
  // terms[3..5] hold pixels 4..7 and 12..15. Packing the two groups together below restores the
  // order 0..15.
  const __m256i terms[6] = {_mm256_unpacklo_epi16(across, falling), _mm256_unpacklo_epi16(down, rising),
                            _mm256_unpacklo_epi16(centre, one),    _mm256_unpackhi_epi16(across, falling),
                            _mm256_unpackhi_epi16(down, rising),   _mm256_unpackhi_epi16(centre, one)};
  __m256i least = _mm256_set1_epi16(255);
  for (std::size_t k = 0; k < static_cast<std::size_t>(kernels.count); ++k) {
    const __m256i a = _mm256_set1_epi32(kernels.pairWeights[k][0]), b = _mm256_set1_epi32(kernels.pairWeights[k][1]);
    const __m256i c = _mm256_set1_epi32(kernels.pairWeights[k][2]);
    const __m256i n = _mm256_min_epu16(_mm256_packus_epi32(HalvedSums(terms, a, b, c), HalvedSums(terms + 3, a, b, c)),
                                       _mm256_set1_epi16(static_cast<std::int16_t>(kernels.caps[k])));
    const __m256i q = _mm256_srl_epi16(_mm256_mulhi_epu16(n, _mm256_set1_epi16(static_cast<std::int16_t>(kernels.magics[k]))),
                                       _mm_cvtsi32_si128(kernels.shifts[k]));
    least = _mm256_min_epu16(least, q);
  }
  // The halves are packed as two separate 128-bit registers, because a 256-bit pack would
  // interleave them.
  const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

// The planes of one level of FilterRidgeLevel.
struct LevelPlanes {
  // The contrast and code planes are the level's input and the other three its output. Each plane
  // has w * h bytes, with row y starting at y * w.
  const std::uint8_t* contrast;
  const std::uint8_t* code;
  std::uint8_t* response;
  std::uint8_t* quality;
  std::uint8_t* periodCode;
  std::int32_t w, h;
};

// Border pixels lack a full window, so they keep 84 percent of their distance from the zero level
// 127: 227 becomes 211 and 27 becomes 43. The result stays within 21..234, so the cast loses
// nothing.
std::uint8_t BorderResponse(std::uint8_t contrast) {
  return static_cast<std::uint8_t>(127 + (contrast - 127) * kBorderKeepPercent / 100);
}

// Responses up to 127 have quality 0. Above that the scale rises to 63: 190 gives 63 * 63 / 127 =
// 31, and 255 gives 128 * 63 / 127 = 63.
std::uint8_t Quality(std::uint8_t response) {
  return static_cast<std::uint8_t>(std::max(0, response - 127) * kQualityTop / 127);
}

// Averages the eight neighbours without the pixel itself. Adding 4 before the shift rounds, so a
// sum of 100 gives 13, and the largest sum, 2040, gives 255.
std::uint8_t NeighbourCode(const std::uint8_t* c, std::int32_t w) {
  const std::int32_t sum = c[-w - 1] + c[-w] + c[-w + 1] + c[-1] + c[1] + c[w - 1] + c[w] + c[w + 1];
  return static_cast<std::uint8_t>((sum + 4) >> 3);
}

// The border's responses and codes, the inner period codes and every
// quality, a pixel at a time.
void PlainBorderCodesAndQuality(const LevelPlanes& p) {
  // The inner responses must already be in place, since the quality of every pixel is computed
  // from its response here.
  for (std::int32_t y = 0; y < p.h; ++y)
    for (std::int32_t x = 0; x < p.w; ++x) {
      const std::int32_t i = y * p.w + x;
      if (x == 0 || y == 0 || x == p.w - 1 || y == p.h - 1) {
        p.response[i] = BorderResponse(p.contrast[i]);
        p.periodCode[i] = p.code[i];
      } else {
        p.periodCode[i] = NeighbourCode(p.code + i, p.w);
      }
      p.quality[i] = Quality(p.response[i]);
    }
}

// NeighbourCode of the eight pixels from c as 16-bit lanes.
__m128i NeighbourCodesOfEight(const std::uint8_t* c, std::int32_t w) {
  const auto row = [c](std::ptrdiff_t offset) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + offset)));
  };
  const __m128i above = _mm_add_epi16(_mm_add_epi16(row(-w - 1), row(-w)), row(-w + 1));
  const __m128i below = _mm_add_epi16(_mm_add_epi16(row(w - 1), row(w)), row(w + 1));
  const __m128i sides = _mm_add_epi16(row(-1), row(1));
  // Eight bytes plus the rounding 4 come to at most 2044, well within a 16-bit lane.
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(above, below), _mm_add_epi16(sides, _mm_set1_epi16(4)));
  return _mm_srli_epi16(sum, 3);
}

// Quality of sixteen responses: (r - 127 saturated at 0) 63 / 127 by a
// 16-bit high multiply (the product stays below 128 x 64).
__m128i QualitiesOfSixteen(__m128i response) {
  // The divisor is built once, for dividends up to 128 * 63 = 8064, which is the largest product
  // that can occur below.
  static const NarrowDivisor divisor = *NarrowDivisor::For(127, 128 * kQualityTop);
  const __m128i t = _mm_subs_epu8(response, _mm_set1_epi8(127));
  const __m128i magic = _mm_set1_epi16(static_cast<std::int16_t>(divisor.Magic()));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<std::int32_t>(divisor.Shift()));
  const __m128i top = _mm_set1_epi16(kQualityTop);
  const __m128i lo = _mm_srl_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_cvtepu8_epi16(t), top), magic), shift);
  const __m128i hi =
      _mm_srl_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, _mm_setzero_si128()), top), magic), shift);
  return _mm_packus_epi16(lo, hi);
}

// PlainBorderCodesAndQuality for row y, eight codes and sixteen qualities
// at a time.
void BorderCodesAndQualityOfRow(const LevelPlanes& p, std::int32_t y) {
  const std::int32_t w = p.w, row = y * w;
  // The first and last rows are border throughout, so their codes are copied unchanged.
  if (y == 0 || y == p.h - 1) {
    for (std::int32_t x = 0; x < w; ++x) p.response[row + x] = BorderResponse(p.contrast[row + x]);
    std::memcpy(p.periodCode + row, p.code + row, static_cast<std::size_t>(w));
  } else {
    // In a level one pixel wide both columns are the same pixel, which is then simply written
    // twice.
    for (const std::int32_t x : {0, w - 1}) {
      p.response[row + x] = BorderResponse(p.contrast[row + x]);
      p.periodCode[row + x] = p.code[row + x];
    }
    std::int32_t x = 1;
    // The bound w - 1 keeps the block off the right border column. That column is read as a
    // neighbour but must keep its own code.
    for (; x + 16 <= w - 1; x += 16) {
      const __m128i codes = _mm_packus_epi16(NeighbourCodesOfEight(p.code + row + x, w), NeighbourCodesOfEight(p.code + row + x + 8, w));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p.periodCode + row + x), codes);
    }
    for (; x < w - 1; ++x) p.periodCode[row + x] = NeighbourCode(p.code + row + x, w);
  }
  // Quality comes last and covers the whole row, border columns included, so the responses written
  // above must be complete.
  std::int32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.response + row + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p.quality + row + x), QualitiesOfSixteen(r));
  }
  for (; x < w; ++x) p.quality[row + x] = Quality(p.response[row + x]);
}

// The fine row of n pixels whose pixel x is coarse[x >> 1].
void DoubleRow(const std::uint8_t* coarse, std::int32_t n, std::uint8_t* fine) {
  std::int32_t x = 0;
  // Sixteen coarse bytes make 32 fine ones: interleaving v with itself writes each byte twice.
  // Fine pixels 4 and 5 both take coarse pixel 2.
  for (; x + 32 <= n; x += 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coarse + x / 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fine + x), _mm_unpacklo_epi8(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fine + x + 16), _mm_unpackhi_epi8(v, v));
  }
  for (; x < n; ++x) fine[x] = coarse[x >> 1];
}

}  // namespace

// Rewrites the kernels for the 16-bit routines, or returns nothing if a single counted kernel does
// not fit, so the set is never split between the two methods. A kernel fits when its weights are
// symmetric about the centre and within -32..32, and its divisor is even and from 2 to 510.
std::optional<NarrowKernels> NarrowKernelsOf(const CWork& codex) {
  NarrowKernels narrow;
  const auto pair = [](std::int32_t low, std::int32_t high) {
    // The mask keeps the sign bits of a negative low weight out of the high half: low -1 and high
    // 2 give 0x0002FFFF.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(high) << 16 | (static_cast<std::uint32_t>(low) & 0xFFFFu));
  };
  for (std::int32_t index = 0; index < kKernels; ++index) {
    const DirectionalKernel& kernel = codex.Kernel(index);
    if (kernel.divisor == 0) continue;
    const std::array<std::int32_t, 9>& k = kernel.weights;  // NW N NE / W C E / SW S SE
    for (std::size_t j = 0; j < 9; ++j)
      if (k[j] != k[8 - j] || k[j] < -32 || k[j] > 32) return std::nullopt;
    const std::int32_t half = kernel.divisor / 2;
    if (kernel.divisor % 2 != 0 || half < 1 || half > 255) return std::nullopt;
    // With half at most 255 the cap is at most 65280, which still fits 16 bits.
    const auto cap = static_cast<std::uint16_t>(256 * half);
    const std::optional<NarrowDivisor> divisor = NarrowDivisor::For(static_cast<std::uint32_t>(half), cap);
    if (!divisor) return std::nullopt;
    const auto at = static_cast<std::size_t>(narrow.count++);
    // The order must match the terms: W with NW, N with NE, then the centre with half, which is
    // multiplied by the constant 1 and so adds the rounding.
    narrow.pairWeights[at] = {pair(k[3], k[0]), pair(k[1], k[2]), pair(k[4], half)};
    narrow.caps[at] = cap;
    narrow.magics[at] = divisor->Magic();
    narrow.shifts[at] = static_cast<std::int32_t>(divisor->Shift());
  }
  return narrow;
}

// Handles whole blocks of eight and returns the count written; up to seven pixels are left to the
// caller.
std::int32_t NarrowResponsesSse41(const NarrowKernels& kernels, const std::uint8_t* p, std::int32_t w, std::int32_t n,
                                  std::uint8_t* out) {
  std::int32_t x = 0;
  for (; x + 8 <= n; x += 8) NarrowEight(kernels, p + x, w, out + x);
  return x;
}

// May only be called on a processor with AVX2. For n = 30 it does 16 pixels here and 8 in the
// SSE4.1 routine, and returns 24.
__attribute__((target("avx2"))) std::int32_t NarrowResponsesAvx2(const NarrowKernels& kernels, const std::uint8_t* p,
                                                                  std::int32_t w, std::int32_t n, std::uint8_t* out) {
  std::int32_t x = 0;
  for (; x + 16 <= n; x += 16) NarrowSixteen(kernels, p + x, w, out + x);
  return x + NarrowResponsesSse41(kernels, p + x, w, n - x, out + x);
}

// Steps of an eighth of a period leave room for fractions when codes are averaged. A period one
// above the shortest has code 8.
std::int32_t PeriodCode(std::int32_t period) { return (period - kShortestPeriod) * 8; }

void BuildSignedContrast(Codex& codex) {
  const std::uint8_t* strength = RequireFilterPlane(codex, 3, kPlanePeriodStrength);
  const std::uint8_t* disagreement = RequireFilterPlane(codex, 3, kPlaneDisagreement);
  const std::uint8_t* spread = RequireFilterPlane(codex, 3, kPlanePeriodSpread);
  const std::uint8_t* period = RequireFilterPlane(codex, 3, kPlaneRidgePeriod);
  const std::int32_t blocks = codex.LevelPixels(3);
  HistogramTables& tables = codex.histogram;
  tables.Clear();
  for (std::int32_t i = 0; i < blocks; ++i) ++tables.table[strength[i]];
  // The tail level has to be read while the table still holds the histogram; after BuildCurve the
  // same table serves as the amplitude curve.
  const std::int32_t tail = UpperTailLevel(tables.table.data(), kContrastTailPercent);
  // The added 1 or 20 also keeps m0 above zero for the divisions below when the tail level is 0.
  const std::int32_t m0 = tail + (codex.markupContrast ? kMarkupContrastLift : 1);
  tables.BuildCurve(kPixelWeightCurve);
  tables.SmoothTable(kPixelWeightSmoothing);
  std::uint8_t* contrast = codex.AcquireWorkBuffer(3, kPlaneSignedContrast);
  std::uint8_t* code = codex.AcquireWorkBuffer(3, kPlaneWorkingPeriodCode);
  for (std::int32_t i = 0; i < blocks; ++i) {
    // The strength is scaled so that m0 falls on entry 255, mapped through the curve and scaled
    // back. With m0 = 101, strength 50 reads entry 50 * 255 / 101 = 126, and strengths from 101 up
    // share entry 255.
    const std::int32_t amplitude = tables.table[static_cast<std::size_t>(std::clamp(strength[i] * 255 / m0, 0, 255))] * m0 / 255;
    // Spread weighs more than disagreement: spread 8 and disagreement 12 give (120 + 132) / 12 =
    // 21.
    const std::int32_t angle = std::clamp(RoundedQuotient(15 * spread[i] + 11 * disagreement[i], 12), 0, 180);
    // The cosine shrinks the amplitude as the angle grows and can turn it negative. At angle 0 an
    // amplitude of 200 is kept whole and is stored as 200 / 2 + 127 = 227.
    const std::int32_t signedContrast = Round8192(std::int64_t{amplitude} * Cos8192(angle)) / 2;
    contrast[i] = static_cast<std::uint8_t>(std::clamp(signedContrast + 127, 0, 255));
    // Periods below the shortest clamp to 0, and those 32 or more above it clamp to 255.
    code[i] = static_cast<std::uint8_t>(std::clamp(PeriodCode(period[i]), 0, 255));
  }
}

// Needs this level's signed contrast and working period code, made by BuildSignedContrast for
// level 3 and by the call for the level above otherwise.
void FilterRidgeLevel(Codex& codex, std::int32_t level) {
  const KernelTable& table = ActiveKernels();
  const bool plain = !table.rowLoops;
  const std::uint8_t* contrast = RequireFilterPlane(codex, level, kPlaneSignedContrast);
  const std::uint8_t* code = RequireFilterPlane(codex, level, kPlaneWorkingPeriodCode);
  const LevelPlanes planes{contrast,
                           code,
                           codex.AcquireWorkBuffer(level, kPlaneRidgeResponse),
                           codex.AcquireWorkBuffer(level, kPlaneRidgeQuality),
                           codex.AcquireWorkBuffer(level, kPlanePeriodCode),
                           codex.LevelWidth(level),
                           codex.LevelHeight(level)};
  const std::int32_t w = planes.w, h = planes.h;
  const KernelSet kernels(codex);
  // Inner pixels go first, because the border pass below also derives the quality from these
  // responses. A level at most two pixels wide has none.
  for (std::int32_t y = 1; y < h - 1; ++y)
    if (w > 2) kernels.LeastResponses(table, contrast + y * w + 1, w, w - 2, planes.response + y * w + 1);
  if (plain)
    PlainBorderCodesAndQuality(planes);
  else
    for (std::int32_t y = 0; y < h; ++y) BorderCodesAndQualityOfRow(planes, y);
  // Level 1 is the finest level filtered, so it prepares no input for another.
  if (level <= 1) return;
  std::uint8_t* fineContrast = codex.AcquireWorkBuffer(level - 1, kPlaneSignedContrast);
  std::uint8_t* fineCode = codex.AcquireWorkBuffer(level - 1, kPlaneWorkingPeriodCode);
  const std::int32_t fw = codex.LevelWidth(level - 1), fh = codex.LevelHeight(level - 1);
  for (std::int32_t y = 0; y < fh; ++y) {
    // Each coarse pixel covers a 2 x 2 block of fine ones, so the coarse level must be at least
    // half as wide and high as the fine one, rounded up.
    const std::int32_t c = (y >> 1) * w;
    if (plain) {
      for (std::int32_t x = 0; x < fw; ++x) {
        fineContrast[y * fw + x] = planes.response[c + (x >> 1)];
        fineCode[y * fw + x] = planes.periodCode[c + (x >> 1)];
      }
    } else if (y % 2 == 1) {  // the same coarse row as the row above
      std::memcpy(fineContrast + y * fw, fineContrast + (y - 1) * fw, static_cast<std::size_t>(fw));
      std::memcpy(fineCode + y * fw, fineCode + (y - 1) * fw, static_cast<std::size_t>(fw));
    } else {
      DoubleRow(planes.response + c, fw, fineContrast + y * fw);
      DoubleRow(planes.periodCode + c, fw, fineCode + y * fw);
    }
  }
}

void DirectionalRidgeFilter(Codex& codex) {
  // The level 3 planes that BuildSignedContrast requires have to exist first, so the period
  // estimate is run here if its spread plane is absent.
  if (codex.FindWorkBuffer(3, kPlanePeriodSpread) == nullptr) EstimateRidgePeriod(codex);
  codex.BeginStage(kStageRidgeFilter);
  // The ridge-pixel planes, taken here so that their slots stay the same; the
  // ridge-pixel stage writes every byte of them before any stage reads one.
  for (const std::int32_t key : {3, 4, 5, 6}) codex.AcquireWorkBuffer(0, key);
  BuildSignedContrast(codex);
  for (std::int32_t level = 3; level >= 1; --level) FilterRidgeLevel(codex, level);
  // Response, quality and period code planes stay in the codex as the result; only the filter's
  // input planes are given back.
  for (std::int32_t level = 3; level >= 1; --level) {
    codex.ReleaseWorkBuffer(level, kPlaneWorkingPeriodCode);
    codex.ReleaseWorkBuffer(level, kPlaneSignedContrast);
  }
}

}  // namespace wizard77
