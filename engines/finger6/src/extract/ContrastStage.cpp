/*
 * Turns the top pyramid level's response, uncertainty, disagreement and period planes into
 * contrast, quality and ridge distance planes for level 3 down to the lowest level asked for.
 * TopRidgeContrast writes the first ridge plane, in which 127 is neutral. DirectionalContrast then
 * takes the least of twelve directional means at each level and hands the result to the level
 * below, where it is smoothed again. The kernels are built once and shared, as scalars for
 * ApplyDirectionalKernel and packed into vectors for LeastDirectionalSmoothing, and the two forms
 * have to agree. RunContrastStage fixes the order and keeps the scratch planes until the descent
 * has ended.
 */
#include "finger6/extract/ContrastStage.h"

#include <algorithm>

#include <smmintrin.h>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ReliabilityStage.h"

namespace finger6 {
namespace {

constexpr int kContrastTop = 3;

// Kernel k smooths along the axis at 15 k degrees: a neighbour weighs by the cosine of the angle
// between its own axis and that one.
std::array<DirectionalKernel, 12> BuildDirectionalKernels() {
  static constexpr int kAxis[8] = {0, 45, 90, 135, 0, 45, 90, 135};  // of neighbours 0..7
  std::array<DirectionalKernel, 12> kernels{};
  for (int k = 0; k < 12; ++k) {
    DirectionalKernel& kernel = kernels[std::size_t(k)];
    kernel.sum = 0;
    for (int n = 0; n < 9; ++n) {
      // The centre, n = 8, has no axis and keeps the full weight of 32 in every kernel.
      std::int32_t w = 32;
      if (n < 8) {
        // Axes repeat after 180 degrees, so the difference is folded into 0..90, where no cosine
        // is negative: kernel 11 (165 degrees) against axis 0 gives 165, folded to 15.
        std::int32_t d = std::abs(15 * k - kAxis[n]);
        if (d >= 90) d = 180 - d;
        w = ScaledCosine(d, 32);
      }
      kernel.weight[std::size_t(n)] = w;
      kernel.sum += w;
    }
  }
  return kernels;
}

std::uint8_t Byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Contrast above the neutral 127 maps to 0..63 and anything at or below it to 0: 190 gives 63 * 63
// / 127 = 31, and 255 gives 63.
std::uint8_t ContrastMeasure(std::int32_t contrast) { return static_cast<std::uint8_t>(std::max(contrast - 127, 0) * 63 / 127); }

}  // namespace

const std::array<DirectionalKernel, 12>& DirectionalKernels() {
  static const std::array<DirectionalKernel, 12> kernels = BuildDirectionalKernels();
  return kernels;
}

Neighbourhood GatherNeighbourhood(const std::uint8_t* b, int w, int x, int y) {
  Neighbourhood v{};
  for (int n = 0; n < 9; ++n) v[std::size_t(n)] = b[(y + kNeighbourDy[n]) * w + x + kNeighbourDx[n]];
  return v;
}

// The mean of the eight neighbours without the centre; the + 4 rounds to the nearest integer.
std::int32_t NeighbourhoodMean(const std::uint8_t* b, int w, int x, int y) {
  const Neighbourhood v = GatherNeighbourhood(b, w, x, y);
  std::int32_t sum = 0;
  for (int n = 0; n < 8; ++n) sum += v[std::size_t(n)];
  return (sum + 4) >> 3;
}

std::int32_t ApplyDirectionalKernel(const Neighbourhood& values, const DirectionalKernel& k) {
  std::int32_t s = 0;
  for (int n = 0; n < 9; ++n) s += k.weight[std::size_t(n)] * values[std::size_t(n)];
  const std::int32_t sum = k.sum == 0 ? 1 : k.sum;
  // Integer division truncates towards zero, so half the divisor is added or subtracted by sign to
  // round halves away from zero: with sum 10, 25 gives 3 and -25 gives -3.
  return s >= 1 ? (s + sum / 2) / sum : (s - sum / 2) / sum;
}

namespace {

// The twelve kernels four to a vector, tap by tap, with the halves and
// multipliers of their sums (see SmallDivisor).
struct KernelVectors {
  __m128i weights[3][9];
  __m128i halves[3], multipliers[3];
};

const KernelVectors& DirectionalKernelVectors() {
  static const KernelVectors vectors = [] {
    KernelVectors v{};
    const auto& kernels = DirectionalKernels();
    for (std::size_t j = 0; j < 3; ++j) {
      auto lane = [&](auto value) {
        return _mm_setr_epi32(value(kernels[4 * j]), value(kernels[4 * j + 1]), value(kernels[4 * j + 2]),
                              value(kernels[4 * j + 3]));
      };
      for (std::size_t n = 0; n < 9; ++n) v.weights[j][n] = lane([&](const DirectionalKernel& k) { return k.weight[n]; });
      v.halves[j] = lane([](const DirectionalKernel& k) { return k.sum / 2; });
      v.multipliers[j] = lane([](const DirectionalKernel& k) {
        // The quotient is later read as the high 32 bits of dividend x multiplier: for sum 3 the
        // multiplier is 1431655766, and a dividend of 7 yields 2. For sum 2 the value passes the
        // signed range, which does no harm because _mm_mul_epu32 reads the lanes as unsigned.
        return std::int32_t((std::uint64_t(1) << 32) / std::uint64_t(k.sum) + 1);
      });
    }
    return v;
  }();
  return vectors;
}

// Every kernel sum is 2..SmallDivisor::kMaxDivisor, so its multiplier fits
// 32 bits, no weight is negative, and opposite neighbours (n, n + 4) weigh
// the same, so they are added before the multiplication: checked once.
bool KernelsDivideByVectors() {
  static const bool ok = [] {
    for (const DirectionalKernel& k : DirectionalKernels()) {
      if (k.sum < 2 || k.sum > SmallDivisor::kMaxDivisor) return false;
      for (std::int32_t w : k.weight)
        if (w < 0) return false;
      for (std::size_t n = 0; n < 4; ++n)
        if (k.weight[n] != k.weight[n + 4]) return false;
    }
    return true;
  }();
  return ok;
}

}  // namespace

std::int32_t LeastDirectionalSmoothing(const Neighbourhood& values) {
  // Bytes (0..255) take the vectors: sums below 256 x 1023 < 2^21 - 512, so
  // (s + sum / 2) / sum is exact as a multiplication. Anything else takes
  // ApplyDirectionalKernel one kernel at a time.
  const bool bytes = std::all_of(values.begin(), values.end(), [](std::int32_t v) { return v >= 0 && v <= 255; });
  if (!bytes || !KernelsDivideByVectors()) {
    std::int32_t least = 255;
    for (const DirectionalKernel& k : DirectionalKernels()) least = std::min(least, ApplyDirectionalKernel(values, k));
    return least;
  }
  const KernelVectors& kv = DirectionalKernelVectors();
  // Opposite neighbours share a weight, so adding them first leaves five multiplications per
  // vector instead of nine. This holds only while KernelsDivideByVectors has confirmed the
  // symmetry.
  const __m128i taps[5] = {_mm_set1_epi32(values[0] + values[4]), _mm_set1_epi32(values[1] + values[5]),
                           _mm_set1_epi32(values[2] + values[6]), _mm_set1_epi32(values[3] + values[7]),
                           _mm_set1_epi32(values[8])};
  __m128i least = _mm_set1_epi32(255);
  for (std::size_t j = 0; j < 3; ++j) {
    __m128i sum = _mm_mullo_epi32(kv.weights[j][8], taps[4]);
    for (std::size_t n = 0; n < 4; ++n) {
      sum = _mm_add_epi32(sum, _mm_mullo_epi32(kv.weights[j][n], taps[n]));
    }
    const __m128i dividend = _mm_add_epi32(sum, kv.halves[j]);
    // Lanes 0 and 2, then 1 and 3, as 64-bit products; the high halves are the quotients.
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(dividend, kv.multipliers[j]), 32);
    // _mm_mul_epu32 reads only lanes 0 and 2, so lanes 1 and 3 of both factors are shifted down
    // into their places.
    const __m128i odd =
        _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(dividend, 32), _mm_srli_epi64(kv.multipliers[j], 32)), 32);
    // The odd quotients move back up to lanes 1 and 3, beside the even ones.
    const __m128i quotient = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    least = _mm_min_epi32(least, quotient);
  }
  // Swapping the 64-bit halves and then the neighbouring lanes brings the least of the four values
  // into lane 0, the one that is returned.
  least = _mm_min_epi32(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
  least = _mm_min_epi32(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(least);
}

namespace {

// Takes the key before the level, the reverse of AcquireWorkBuffer; both are integers, so a
// swapped call would still compile.
std::uint8_t* AcquireContrastBuffer(Codex& codex, int key, int lv) {
  std::uint8_t* b = codex.AcquireWorkBuffer(lv, key);
  if (b == nullptr) codex.Fail(kNoMemory);
  return b;
}

// The later stages' level-0 planes, reset.
void ResetLevelZeroPlanes(Codex& codex) {
  const Level& g0 = codex.level(0);
  for (int key : {WorkKey::LabelPlane, WorkKey::Skeleton, WorkKey::FilteredImage, WorkKey::SmoothedImage}) {
    std::uint8_t* b = codex.AcquireOverwrittenBuffer(0, key);
    if (b == nullptr) codex.Fail(kNoMemory);
    // The start value hangs on the number of the key, 255 below 5 and 127 from there on, so
    // renumbering WorkKey would change what these planes hold.
    std::fill_n(b, g0.pixels, key < 5 ? 255 : 127);
  }
}

// Planes indexed by level; an entry stays null until its level is acquired. The codex hands out
// the memory, and this struct only borrows it.
struct ContrastPlanes {
  std::array<std::uint8_t*, kLevels> ridge{}, eighths{}, contrast{}, quality{}, distance{};
};

// The top level's ridge contrast from the strongest response on the
// response curve, lowered by the period uncertainty and the disagreement,
// and its period in eighths.
void TopRidgeContrast(Codex& codex, ContrastPlanes& p) {
  const Level& g3 = codex.level(kContrastTop);
  ToneCurve& tone = codex.tone;
  // The table first counts the strongest responses and later holds the response curve, so the
  // percentile has to be taken before CurveFromPoints replaces the counts.
  tone.tableA.fill(0);
  const std::uint8_t* strongest = codex.FindWorkBuffer(kContrastTop, WorkKey::StrongestResponse);
  const std::uint8_t* disagreement = codex.FindWorkBuffer(kContrastTop, WorkKey::Disagreement);
  const std::uint8_t* uncertainty = codex.FindWorkBuffer(kContrastTop, WorkKey::PeriodUncertainty);
  const std::uint8_t* period = codex.FindWorkBuffer(kContrastTop, WorkKey::RidgePeriod);
  for (int i = 0; i < g3.pixels; ++i) ++tone.tableA[strongest[i]];
  // The + 1 keeps peak, a divisor below, from being zero when the percentile is 0.
  const std::int32_t peak = tone.UpperPercentile(2) + 1;
  static constexpr std::array<CurvePoint, 3> kPoints{{{9, 0}, {60, 90}, {255, 255}}};
  tone.CurveFromPoints(kPoints);
  tone.SmoothCurve(7);

  p.ridge[kContrastTop] = AcquireContrastBuffer(codex, WorkKey::ScratchA, kContrastTop);
  p.eighths[kContrastTop] = AcquireContrastBuffer(codex, WorkKey::ScratchB, kContrastTop);
  codex.RunImagePass(kContrastTop, [&](int x, int y, bool) {
    const int i = y * g3.width + x;
    // The curve works on a 0..255 scale, so the response is stretched by peak, looked up and
    // scaled back. Responses above peak share the last entry.
    const std::int32_t u = std::clamp(std::int32_t(strongest[i]) * 255 / peak, 0, 255);
    const std::int32_t c = tone.tableA[std::size_t(u)] * peak / 255;
    // Both penalties combine into one angle in degrees, rounded: uncertainty 20 and disagreement
    // 30 give 300 + 330 = 630, and 636 / 12 = 53.
    const std::int32_t sum = 15 * uncertainty[i] + 11 * disagreement[i];
    const std::int32_t angle = std::clamp(sum >= 1 ? (sum + 6) / 12 : (sum - 6) / 12, 0, 180);
    // The cosine of that angle scales the contrast around 127: c = 100 gives 177 at angle 0, 127
    // at 90 and 77 at 180.
    p.ridge[kContrastTop][i] = Byte(Round13(std::int64_t(c) * Cos8192(angle)) / 2 + 127);
    // Stored as eighths above a period of 3, so the means taken on the way down keep fractions: a
    // period of 10 becomes 56. A byte holds periods 3..34.
    p.eighths[kContrastTop][i] = static_cast<std::uint8_t>((period[i] - 3) * 8);
  });
}

// Each level from the top down to the lowest: the least directional
// smoothing of the ridge contrast, its contrast measure and the mean
// period, carried to the level below.
void DirectionalContrast(Codex& codex, int lowest, ContrastPlanes& p) {
  for (int lv = kContrastTop; lv >= lowest; --lv) {
    const int w = codex.level(lv).width;
    const int fw = codex.level(lv - 1).width;
    p.contrast[lv] = AcquireContrastBuffer(codex, WorkKey::Contrast, lv);
    p.quality[lv] = AcquireContrastBuffer(codex, WorkKey::Quality, lv);
    p.distance[lv] = AcquireContrastBuffer(codex, WorkKey::RidgeDistance, lv);
    // At the lowest level nothing is handed on: fineRidge and fineEighths are null there and must
    // not be written.
    const bool carry = lv - 1 >= lowest;
    if (carry) {
      p.ridge[lv - 1] = AcquireContrastBuffer(codex, WorkKey::ScratchA, lv - 1);
      p.eighths[lv - 1] = AcquireContrastBuffer(codex, WorkKey::ScratchB, lv - 1);
    }
    std::uint8_t *ridge = p.ridge[lv], *eighths = p.eighths[lv], *contrast = p.contrast[lv], *quality = p.quality[lv],
                 *distance = p.distance[lv], *fineRidge = p.ridge[lv - 1], *fineEighths = p.eighths[lv - 1];
    // The block callback writes its 2 x 2 fine pixels itself (a loop of two
    // bytes becomes calls that cost more than the stores).
    codex.RunBlockPass(
        1, lv, lv - 1,
        [&](int x, int y, bool inside) {
          const int i = y * w + x;
          std::int32_t least = 255;
          // The 3 x 3 kernels need a full neighbourhood. Border pixels instead move towards 127,
          // keeping 84 percent of their distance (227 becomes 211), and their period passes
          // through unsmoothed.
          if (inside) {
            const Neighbourhood v = GatherNeighbourhood(ridge, w, x, y);
            least = LeastDirectionalSmoothing(v);
            distance[i] = static_cast<std::uint8_t>(NeighbourhoodMean(eighths, w, x, y));
          } else {
            least = (ridge[i] - 127) * 84 / 100 + 127;
            distance[i] = eighths[i];
          }
          contrast[i] = Byte(least);
          // Measured on the clamped byte, so it has to follow the store into contrast.
          quality[i] = ContrastMeasure(contrast[i]);
          if (carry) {
            const auto f = codex.FineBlockStart(lv, lv - 1, x, y);
            for (int j = 0; j < 2; ++j) {
              const int at = (f.y + j) * fw + f.x;
              // The level below starts from this smoothed contrast, not from the raw ridge plane,
              // so the smoothing builds up on the way down.
              fineRidge[at] = fineRidge[at + 1] = contrast[i];
              fineEighths[at] = fineEighths[at + 1] = distance[i];
            }
          }
          return false;
        },
        [](int, int, bool) {}, [](int, int, bool) {});
  }
}

}  // namespace

void RunContrastStage(Codex& codex, int lowest) {
  if (codex.FindWorkBuffer(kContrastTop, WorkKey::PeriodUncertainty) == nullptr) {
    RunPeriodStage(codex, 1);
  }
  codex.RequireWorkBuffers(kContrastTop, {WorkKey::StrongestResponse, WorkKey::Disagreement, WorkKey::RidgePeriod});
  // DirectionalContrast looks up level lv - 1 even when it carries nothing, so the descent may not
  // go below level 1; a request for 0 is treated as 1.
  lowest = std::clamp(lowest, 1, kContrastTop);
  codex.BeginStage(StageStamp::Contrast);
  const Level& g3 = codex.level(kContrastTop);
  codex.window = Window{0, 0, g3.width - 1, g3.height - 1};
  ResetLevelZeroPlanes(codex);
  ContrastPlanes p;
  TopRidgeContrast(codex, p);
  DirectionalContrast(codex, lowest, p);
  // Each level's scratch planes are filled from the level above, so they are released after the
  // whole descent. Contrast, quality and distance stay with the codex.
  for (int lv = kContrastTop; lv >= lowest; --lv) {
    codex.ReleaseWorkBuffer(lv, WorkKey::ScratchA);
    codex.ReleaseWorkBuffer(lv, WorkKey::ScratchB);
  }
}

}  // namespace finger6
