#include "wizard77/RidgeFilter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#if defined(__SSE4_1__)
#include <immintrin.h>
#endif

#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/FixedDivisor.h"
#include "wizard77/OrientationPyramid.h"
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
  explicit KernelSet(const CWork& codex) {
    for (std::int32_t k = 0; k < kKernels; ++k) {
      const DirectionalKernel& kernel = codex.Kernel(k);
      if (kernel.divisor == 0) continue;
      if (kernel.divisor < 0 || kernel.divisor > kLargestDivisor)
        throw ExtractionError(-1, "stage 16: kernel divisor " + std::to_string(kernel.divisor));
      weights_[count_] = kernel.weights;
      divisors_[count_] = FixedDivisor(static_cast<std::uint32_t>(kernel.divisor));
      fourAtOnce_ = fourAtOnce_ && kernel.divisor >= 2;
      ++count_;
    }
  }

  // LeastResponse of the n pixels from p on (all off the level's border)
  // into out; plain: one pixel at a time.
  void LeastResponses(const std::uint8_t* p, std::int32_t w, std::int32_t n, std::uint8_t* out, bool plain) const {
    std::int32_t x = 0;
#if defined(__SSE4_1__)
    if (fourAtOnce_ && !plain)
      for (; x + 4 <= n; x += 4) LeastFour(p + x, w, out + x);
#endif
    for (; x < n; ++x) out[x] = LeastResponse(p + x, w);
  }

  // The least rounded kernel response over the 3 x 3 window at p, clamped
  // to a byte; sums stay below 9 x 32 x 255 in magnitude.
  std::uint8_t LeastResponse(const std::uint8_t* p, std::int32_t w) const {
    const std::array<std::int32_t, 9> window{p[-w - 1], p[-w], p[-w + 1], p[-1], p[0], p[1], p[w - 1], p[w], p[w + 1]};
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
  bool fourAtOnce_ = true;  // every magic within 32 bits

#if defined(__SSE4_1__)
  // LeastResponse of the four pixels from p, a pixel per 32-bit lane: the
  // sums as above, the rounded quotients by 32 x 32-bit products.
  void LeastFour(const std::uint8_t* p, std::int32_t w, std::uint8_t* out) const {
    const std::array<std::ptrdiff_t, 9> offsets{-w - 1, -w, -w + 1, -1, 0, 1, w - 1, w, w + 1};
    __m128i window[9];
    for (std::size_t j = 0; j < offsets.size(); ++j) {
      std::int32_t four;
      std::memcpy(&four, p + offsets[j], sizeof four);
      window[j] = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
    }
    __m128i least = _mm_set1_epi32(255);
    for (std::size_t k = 0; k < count_; ++k) {
      __m128i sum = _mm_setzero_si128();
      for (std::size_t j = 0; j < offsets.size(); ++j)
        sum = _mm_add_epi32(sum, _mm_mullo_epi32(window[j], _mm_set1_epi32(weights_[k][j])));
      const __m128i magnitude = _mm_add_epi32(_mm_abs_epi32(sum), _mm_set1_epi32(divisors_[k].Half()));
      const __m128i magic = _mm_set1_epi32(static_cast<std::int32_t>(divisors_[k].Magic()));
      const __m128i even = _mm_srli_epi64(_mm_mul_epu32(magnitude, magic), 32);
      const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(magnitude, 32), magic);
      const __m128i quotient = _mm_blend_epi16(even, odd, 0xCC);
      least = _mm_min_epi32(least, _mm_sign_epi32(quotient, sum));
    }
    // Clamped to 0..255 by the two packs.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(least, least), _mm_setzero_si128());
    const std::int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &four, sizeof four);
  }
#endif
};

}  // namespace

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
  const std::int32_t tail = UpperTailLevel(tables.table.data(), kContrastTailPercent);
  const std::int32_t m0 = tail + (codex.markupContrast ? kMarkupContrastLift : 1);
  tables.BuildCurve(kPixelWeightCurve);
  tables.SmoothTable(kPixelWeightSmoothing);
  std::uint8_t* contrast = codex.AcquireWorkBuffer(3, kPlaneSignedContrast);
  std::uint8_t* code = codex.AcquireWorkBuffer(3, kPlaneWorkingPeriodCode);
  for (std::int32_t i = 0; i < blocks; ++i) {
    const std::int32_t amplitude = tables.table[static_cast<std::size_t>(std::clamp(strength[i] * 255 / m0, 0, 255))] * m0 / 255;
    const std::int32_t angle = std::clamp(RoundedQuotient(15 * spread[i] + 11 * disagreement[i], 12), 0, 180);
    const std::int32_t signedContrast = Round8192(std::int64_t{amplitude} * Cos8192(angle)) / 2;
    contrast[i] = static_cast<std::uint8_t>(std::clamp(signedContrast + 127, 0, 255));
    code[i] = static_cast<std::uint8_t>(std::clamp(PeriodCode(period[i]), 0, 255));
  }
}

void FilterRidgeLevel(Codex& codex, std::int32_t level, bool plain) {
  const std::uint8_t* contrast = RequireFilterPlane(codex, level, kPlaneSignedContrast);
  const std::uint8_t* code = RequireFilterPlane(codex, level, kPlaneWorkingPeriodCode);
  std::uint8_t* response = codex.AcquireWorkBuffer(level, kPlaneRidgeResponse);
  std::uint8_t* quality = codex.AcquireWorkBuffer(level, kPlaneRidgeQuality);
  std::uint8_t* periodCode = codex.AcquireWorkBuffer(level, kPlanePeriodCode);
  const std::int32_t w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  const KernelSet kernels(codex);
  for (std::int32_t y = 1; y < h - 1; ++y)
    if (w > 2) kernels.LeastResponses(contrast + y * w + 1, w, w - 2, response + y * w + 1, plain);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        response[i] = static_cast<std::uint8_t>(127 + (contrast[i] - 127) * kBorderKeepPercent / 100);
        periodCode[i] = code[i];
      } else {
        const std::uint8_t* c = code + i;
        const std::int32_t sum = c[-w - 1] + c[-w] + c[-w + 1] + c[-1] + c[1] + c[w - 1] + c[w] + c[w + 1];
        periodCode[i] = static_cast<std::uint8_t>((sum + 4) >> 3);
      }
      quality[i] = static_cast<std::uint8_t>(std::max(0, response[i] - 127) * kQualityTop / 127);
    }
  if (level <= 1) return;
  std::uint8_t* fineContrast = codex.AcquireWorkBuffer(level - 1, kPlaneSignedContrast);
  std::uint8_t* fineCode = codex.AcquireWorkBuffer(level - 1, kPlaneWorkingPeriodCode);
  const std::int32_t fw = codex.LevelWidth(level - 1), fh = codex.LevelHeight(level - 1);
  for (std::int32_t y = 0; y < fh; ++y)
    for (std::int32_t x = 0; x < fw; ++x) {
      const std::int32_t c = (y >> 1) * w + (x >> 1);
      fineContrast[y * fw + x] = response[c];
      fineCode[y * fw + x] = periodCode[c];
    }
}

void DirectionalRidgeFilter(Codex& codex) {
  if (codex.FindWorkBuffer(3, kPlanePeriodSpread) == nullptr) EstimateRidgePeriod(codex);
  codex.BeginStage(kStageRidgeFilter);
  for (const std::int32_t key : {3, 4}) std::fill_n(codex.AcquireWorkBuffer(0, key), codex.LevelPixels(0), 255);
  for (const std::int32_t key : {5, 6}) std::fill_n(codex.AcquireWorkBuffer(0, key), codex.LevelPixels(0), 127);
  BuildSignedContrast(codex);
  for (std::int32_t level = 3; level >= 1; --level) FilterRidgeLevel(codex, level);
  for (std::int32_t level = 3; level >= 1; --level) {
    codex.ReleaseWorkBuffer(level, kPlaneWorkingPeriodCode);
    codex.ReleaseWorkBuffer(level, kPlaneSignedContrast);
  }
}

}  // namespace wizard77
