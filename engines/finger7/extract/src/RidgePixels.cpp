#include "wizard77/RidgePixels.h"

#include <smmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/FixedDivisor.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/Lanes.h"
#include "wizard77/PeriodProfiles.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RidgeLines.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/TableTools.h"

namespace wizard77 {

namespace {

constexpr std::int32_t kWeightRows = 18;
constexpr std::int32_t kWeightSamples = 10;
constexpr std::int32_t kPasses = 4;
constexpr std::int32_t kRankBand = 2;  // level-1 pixels smoothed by the plain mean
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> kNormaliseCurve{{{0, 30}, {30, 24}, {127, 127}}};
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> kPassCurve{{{16, 0}, {32, 48}, {255, 255}}};

std::uint8_t* RequirePixelPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "stage 18 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

// Per level-1 pixel: the across-ridge samples that weigh, which are the
// first run of positive weights in its line's weight row (at most three),
// with their plane offsets and how far they reach in x and in y.
struct AcrossLine {
  struct Sample {
    std::int32_t x, y, offset, weight;
  };
  std::array<Sample, 3> samples{};
  std::int32_t count = 0, weightSum = 0, reachX = 0, reachY = 0;
  FixedDivisor divisor;  // twice the weight sum, 1 without weights
};

class RidgePixelPass {
 public:
  explicit RidgePixelPass(Codex& codex)
      : codex_(codex),
        w0_(codex.LevelWidth(0)),
        h0_(codex.LevelHeight(0)),
        w1_(codex.LevelWidth(1)),
        h1_(codex.LevelHeight(1)),
        lines0_(codex, 0) {
    orientation_ = RequirePixelPlane(codex, 1, kPlaneSmoothOrientation);
    side_ = RequirePixelPlane(codex, 1, kPlaneCurvatureSide);
    curvature_ = RequirePixelPlane(codex, 1, kPlaneCurvature);
    period_ = RequirePixelPlane(codex, 1, kPlaneRidgePeriod);
    classes_ = RequirePixelPlane(codex, 1, kPlanePixelClass);
    for (std::int32_t row = 0; row < kWeightRows; ++row)
      for (std::int32_t k = 0; k < kWeightSamples; ++k)
        weights_[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)] = AcrossRidgeWeight(row, k);
  }

  void BuildCurves() {
    HistogramTables& tables = codex_.histogram;
    tables.BuildSymmetricCurve(kNormaliseCurve);
    tables.SmoothTable(9);
    normalise_ = tables.table;
    tables.BuildSecondCurve(kPassCurve);
    tables.SmoothSecondTable();
    for (std::int32_t i = 0; i < 256; ++i) passCurve_[static_cast<std::size_t>(i)] = tables.second[static_cast<std::size_t>(i)] * 4;
  }

  void Classify() {
    const std::uint8_t* flags = RequirePixelPlane(codex_, 1, kPlaneBlockFlags);
    const std::uint8_t* type = RequirePixelPlane(codex_, 1, kPlaneIntegralType);
    const std::uint8_t* response = RequirePixelPlane(codex_, 1, kPlaneRidgeResponse);
    std::uint8_t* excess = codex_.AcquireWorkBuffer(1, kPlaneResponseExcess);
    std::uint8_t* passes = codex_.AcquireWorkBuffer(1, kPlaneSmoothingPasses);
    const std::int32_t n = codex_.LevelPixels(1);
    lineOf_.assign(static_cast<std::size_t>(n), 0);
    acrossLines_.assign(1, AcrossLine{});
    acrossIndex_.assign(static_cast<std::size_t>(360 * kRadii), 0);
    std::int32_t largest = 1;
    for (std::int32_t i = 0; i < n; ++i) {
      excess[i] = static_cast<std::uint8_t>(std::max(0, response[i] - 127));
      largest = std::max<std::int32_t>(largest, excess[i]);
    }
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t x = i % w1_, y = i / w1_;
      const bool border = x == 0 || y == 0 || x == w1_ - 1 || y == h1_ - 1;
      passes[i] = 0;
      if (border || (flags[i] & kFlagUndecided) == 0) {
        classes_[i] = kClassUnusable;
        continue;
      }
      classes_[i] = (type[i] & kIntegralBits) != 0 ? kClassNearIntegral : kClassUsable;
      lineOf_[static_cast<std::size_t>(i)] = LineIndex(i);
      passes[i] = static_cast<std::uint8_t>(4 - passCurve_[static_cast<std::size_t>(excess[i] * 255 / largest)] / 255);
    }
  }

  // Up to four passes of normalisation and smoothing.
  void Smooth() {
    const std::uint8_t* image = RequirePixelPlane(codex_, 0, kPlaneFiltered);
    std::uint8_t* normalised = codex_.AcquireWorkBuffer(0, kPlaneNormalised);
    std::uint8_t* smooth = codex_.AcquireWorkBuffer(0, kPlaneNormalisedSmooth);
    const std::uint8_t* passes = codex_.FindWorkBuffer(1, kPlaneSmoothingPasses);
    for (std::int32_t pass = 0; pass < kPasses; ++pass) {
      const std::uint8_t* source = pass == 0 ? image : smooth;
      ForActiveContrasts(source, [&](std::int32_t i1, std::int32_t i, std::int32_t contrast) {
        normalised[i] = classes_[i1] == kClassUnusable ? 127
                                                       : static_cast<std::uint8_t>(normalise_[static_cast<std::size_t>(127 + contrast / 2)]);
      });
      for (std::int32_t y1 = 0; y1 < h1_; ++y1)
        for (std::int32_t x1 = 0; x1 < w1_; ++x1)
          if (!(classes_[y1 * w1_ + x1] & kClassFinished)) SmoothBlock(normalised, smooth, y1 * w1_ + x1, x1, y1);
      bool unfinished = false;
      for (std::int32_t i1 = 0; i1 < codex_.LevelPixels(1); ++i1) {
        if (classes_[i1] & kClassFinished) continue;
        if (classes_[i1] == kClassUnusable || pass >= passes[i1]) classes_[i1] |= kClassFinished;
        else unfinished = true;
      }
      if (!unfinished) break;
    }
  }

  void Cut() {
    const std::uint8_t* smooth = RequirePixelPlane(codex_, 0, kPlaneNormalisedSmooth);
    std::uint8_t* ridges = codex_.AcquireWorkBuffer(0, kPlaneRidgePixels);
    std::uint8_t* copy = codex_.AcquireWorkBuffer(0, kPlaneRidgePixelsCopy);
    for (std::int32_t i1 = 0; i1 < codex_.LevelPixels(1); ++i1) classes_[i1] &= static_cast<std::uint8_t>(~kClassFinished);
    ForActiveContrasts(smooth, [&](std::int32_t i1, std::int32_t i, std::int32_t contrast) {
      ridges[i] = classes_[i1] == kClassUnusable ? kUnusablePixel : contrast < 0 ? kRidgePixel : kValleyPixel;
      copy[i] = ridges[i];
    });
  }

 private:
  // Calls f(level-1 index, level-0 index, contrast on plane) for the
  // level-0 pixels under every unfinished level-1 pixel; the contrast of an
  // unusable pixel is not computed (0). A whole block inside the image with
  // its samples takes the four pixels' sums by its line's offsets alone.
  template <typename F>
  void ForActiveContrasts(const std::uint8_t* plane, F&& f) {
    for (std::int32_t y1 = 0; y1 < h1_; ++y1)
      for (std::int32_t x1 = 0; x1 < w1_; ++x1) {
        const std::int32_t i1 = y1 * w1_ + x1;
        if (classes_[i1] & kClassFinished) continue;
        const std::int32_t x0 = 2 * x1, y0 = 2 * y1;
        const bool usable = classes_[i1] != kClassUnusable;
        const AcrossLine& line = acrossLines_[static_cast<std::size_t>(lineOf_[static_cast<std::size_t>(i1)])];
        if (x0 >= line.reachX && y0 >= line.reachY && x0 + 1 + line.reachX < w0_ && y0 + 1 + line.reachY < h0_) {
          const std::int32_t i = y0 * w0_ + x0;
          f(i1, i, usable ? InsideContrast(plane, line, i) : 0);
          f(i1, i + 1, usable ? InsideContrast(plane, line, i + 1) : 0);
          f(i1, i + w0_, usable ? InsideContrast(plane, line, i + w0_) : 0);
          f(i1, i + w0_ + 1, usable ? InsideContrast(plane, line, i + w0_ + 1) : 0);
          continue;
        }
        for (std::int32_t y = y0; y < std::min(h0_, y0 + 2); ++y)
          for (std::int32_t x = x0; x < std::min(w0_, x0 + 2); ++x)
            f(i1, y * w0_ + x, usable ? Contrast(plane, i1, x, y) : 0);
      }
  }

  // Contrast of pixel i whose samples all lie inside: sums of at most
  // 3 * 2 * 16 * 255, so the divisor's quotient is exact. The samples past
  // the count have weight and offset 0 and add nothing.
  static std::int32_t InsideContrast(const std::uint8_t* plane, const AcrossLine& line, std::int32_t i) {
    std::uint32_t m = 0;
    for (const AcrossLine::Sample& s : line.samples)
      m += static_cast<std::uint32_t>(s.weight) * (plane[i - s.offset] + plane[i + s.offset]);
    return plane[i] - static_cast<std::int32_t>(line.divisor.Quotient(m + static_cast<std::uint32_t>(line.divisor.Half())));
  }

  bool InsideImage(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < w0_ && y < h0_; }

  // The line of a level-1 pixel depends only on its angle and period: each
  // pair's line is made once and shared.
  std::int32_t LineIndex(std::int32_t i1) {
    const std::int32_t period = std::clamp<std::int32_t>(period_[i1], 1, kRadii - 2);
    const std::int32_t angle = NormaliseAngle360(side_[i1] == 0 ? orientation_[i1] - 90 : orientation_[i1] + 90);
    std::int32_t& index = acrossIndex_[static_cast<std::size_t>(angle * kRadii + period)];
    if (index == 0) {
      acrossLines_.push_back(LineAt(angle, period));
      index = static_cast<std::int32_t>(acrossLines_.size() - 1);
    }
    return index;
  }

  AcrossLine LineAt(std::int32_t angle, std::int32_t period) {
    const std::vector<LineStep>& steps = lines0_.At(angle, period + 1);
    std::vector<std::int32_t>& distance = distance_;
    distance.clear();
    for (const LineStep& s : steps) distance.push_back(codex_.Distance(std::min(std::abs(s.x), kDistanceSide - 1), std::min(std::abs(s.y), kDistanceSide - 1)));
    const auto& weights = weights_[static_cast<std::size_t>(AcrossRidgeRow(distance.data(), static_cast<std::int32_t>(distance.size()), period))];
    AcrossLine line;
    const std::size_t samples = std::min<std::size_t>(kWeightSamples, steps.size());
    for (std::size_t k = 0; k < samples; ++k) {
      if (weights[k] == 0) {
        if (line.count > 0) break;
        continue;
      }
      if (line.count == static_cast<std::int32_t>(line.samples.size()))
        codex_.Fail(-1, "stage 18: more than three weighted samples across the ridge");
      const LineStep& s = steps[k];
      line.samples[static_cast<std::size_t>(line.count++)] = {s.x, s.y, s.y * w0_ + s.x, weights[k]};
      line.weightSum += weights[k];
      line.reachX = std::max(line.reachX, std::abs(s.x));
      line.reachY = std::max(line.reachY, std::abs(s.y));
    }
    line.divisor = FixedDivisor(line.weightSum == 0 ? 1u : 2 * static_cast<std::uint32_t>(line.weightSum));
    return line;
  }

  // K: the value less the weighted mean of the point-symmetric samples
  // across the ridge; samples outside the image do not count.
  std::int32_t Contrast(const std::uint8_t* plane, std::int32_t i1, std::int32_t x0, std::int32_t y0) {
    const AcrossLine& line = acrossLines_[static_cast<std::size_t>(lineOf_[static_cast<std::size_t>(i1)])];
    const std::int32_t i = y0 * w0_ + x0;
    if (x0 >= line.reachX && y0 >= line.reachY && x0 + line.reachX < w0_ && y0 + line.reachY < h0_)
      return InsideContrast(plane, line, i);
    std::int64_t m = 0, d = 0;
    for (std::int32_t k = 0; k < line.count; ++k) {
      const AcrossLine::Sample& s = line.samples[static_cast<std::size_t>(k)];
      for (const std::int32_t sign : {-1, 1}) {
        const std::int32_t x = x0 + sign * s.x, y = y0 + sign * s.y;
        if (!InsideImage(x, y)) continue;
        m += std::int64_t{s.weight} * plane[y * w0_ + x];
        d += s.weight;
      }
    }
    return plane[i] - RoundedQuotient(m, d == 0 ? 1 : d);
  }

  // SmoothedValue of the level-0 pixels under level-1 pixel (x1, y1) into
  // out. The four share their window: when all of them lie inside the image
  // with their whole window, they are ranked side by side (lane 2 dy + dx).
  void SmoothBlock(const std::uint8_t* plane, std::uint8_t* out, std::int32_t i1, std::int32_t x1, std::int32_t y1) {
    std::array<std::int32_t, 9> offsets{};
    bool together = classes_[i1] != kClassUnusable && 2 * x1 + 1 < w0_ && 2 * y1 + 1 < h0_;
    if (together && classes_[i1] == kClassNearIntegral) {
      std::size_t n = 0;
      for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx) offsets[n++] = dy * w0_ + dx;
    } else if (together) {
      const auto [firstAngle, secondAngle] = RidgeHalfLineAngles(orientation_[i1], side_[i1], curvature_[i1]);
      together = x1 >= kRankBand && y1 >= kRankBand && x1 < w1_ - kRankBand && y1 < h1_ - kRankBand;
      const std::vector<LineStep>& first = lines0_.At(firstAngle, kRidgeHalfLineLength);
      const std::vector<LineStep>& second = lines0_.At(secondAngle, kRidgeHalfLineLength);
      // The four pixels' steps stay inside when the block does by their
      // reach; else each pixel is tested.
      const HalfLineReach a = HalfLineReachOf(firstAngle, first), b = HalfLineReachOf(secondAngle, second);
      const std::int32_t reachX = std::max(a.x, b.x), reachY = std::max(a.y, b.y);
      const bool blockInside =
          2 * x1 >= reachX && 2 * y1 >= reachY && 2 * x1 + 1 + reachX < w0_ && 2 * y1 + 1 + reachY < h0_;
      for (std::int32_t l = 0; l < 4 && together && !blockInside; ++l) {
        const std::int32_t x0 = 2 * x1 + (l & 1), y0 = 2 * y1 + (l >> 1);
        together = FourStepsInside(first, x0, y0) && FourStepsInside(second, x0, y0);
      }
      for (std::size_t k = 0; k < 4 && together; ++k) {
        offsets[1 + k] = first[k].y * w0_ + first[k].x;
        offsets[5 + k] = second[k].y * w0_ + second[k].x;
      }
    }
    if (!together) {
      for (std::int32_t y0 = 2 * y1; y0 < std::min(h0_, 2 * y1 + 2); ++y0)
        for (std::int32_t x0 = 2 * x1; x0 < std::min(w0_, 2 * x1 + 2); ++x0)
          out[y0 * w0_ + x0] = SmoothedValue(plane, i1, x0, y0);
      return;
    }
    // Sample j of the four pixels: two bytes of the block's top row and two
    // of its bottom row.
    std::array<Lanes, 9> s{};
    const std::uint8_t* c = plane + 2 * y1 * w0_ + 2 * x1;
    for (std::size_t j = 0; j < 9; ++j) {
      std::uint16_t top, bottom;
      std::memcpy(&top, c + offsets[j], 2);
      std::memcpy(&bottom, c + w0_ + offsets[j], 2);
      const __m128i four = _mm_cvtsi32_si128(static_cast<int>(top | std::uint32_t{bottom} << 16));
      s[j] = reinterpret_cast<Lanes>(_mm_cvtepu8_epi32(four));
    }
    const Lanes ranked = detail::RankNine(s);
    for (std::int32_t l = 0; l < 4; ++l)
      out[(2 * y1 + (l >> 1)) * w0_ + 2 * x1 + (l & 1)] = static_cast<std::uint8_t>(ranked[l]);
  }

  std::uint8_t SmoothedValue(const std::uint8_t* plane, std::int32_t i1, std::int32_t x0, std::int32_t y0) {
    const std::int32_t i = y0 * w0_ + x0;
    if (classes_[i1] == kClassUnusable) return plane[i];
    if (classes_[i1] == kClassNearIntegral) {
      std::array<std::int32_t, 9> s{};
      std::size_t n = 0;
      for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx) s[n++] = plane[i + dy * w0_ + dx];
      return WeightedRank(s);
    }
    const auto [firstAngle, secondAngle] = RidgeHalfLineAngles(orientation_[i1], side_[i1], curvature_[i1]);
    const std::int32_t x1 = i1 % w1_, y1 = i1 / w1_;
    const bool band = x1 < kRankBand || y1 < kRankBand || x1 >= w1_ - kRankBand || y1 >= h1_ - kRankBand;
    const std::vector<LineStep>& first = lines0_.At(firstAngle, kRidgeHalfLineLength);
    const std::vector<LineStep>& second = lines0_.At(secondAngle, kRidgeHalfLineLength);
    if (!band && FourStepsInside(first, x0, y0) && FourStepsInside(second, x0, y0)) {
      std::array<std::int32_t, 9> s{};
      s[0] = plane[i];
      for (std::size_t k = 0; k < 4; ++k) {
        s[1 + k] = plane[i + first[k].y * w0_ + first[k].x];
        s[5 + k] = plane[i + second[k].y * w0_ + second[k].x];
      }
      return WeightedRank(s);
    }
    // Near the edge: the mean of the centre and the half-lines of half a
    // period, each up to its first sample outside the image.
    const std::int32_t length = period_[i1] / 2 + 1;
    std::int64_t sum = plane[i];
    std::int32_t count = 1;
    for (const std::int32_t angle : {firstAngle, secondAngle})
      for (const LineStep& s : lines0_.At(angle, length)) {
        if (!InsideImage(x0 + s.x, y0 + s.y)) break;
        sum += plane[(y0 + s.y) * w0_ + x0 + s.x];
        ++count;
      }
    return static_cast<std::uint8_t>(RoundedQuotient(sum, count));
  }

  // How far the first four steps of a half-line reach in x and in y, kept
  // per angle.
  struct HalfLineReach {
    std::int32_t x = -1, y = -1;
  };
  HalfLineReach HalfLineReachOf(std::int32_t angle, const std::vector<LineStep>& line) {
    HalfLineReach& reach = halfLineReach_[static_cast<std::size_t>(NormaliseAngle360(angle))];
    if (reach.x < 0) {
      reach = {0, 0};
      for (std::size_t k = 0; k < 4; ++k) {
        reach.x = std::max(reach.x, std::abs(line[k].x));
        reach.y = std::max(reach.y, std::abs(line[k].y));
      }
    }
    return reach;
  }

  bool FourStepsInside(const std::vector<LineStep>& line, std::int32_t x0, std::int32_t y0) const {
    for (std::size_t k = 0; k < 4; ++k)
      if (!InsideImage(x0 + line[k].x, y0 + line[k].y)) return false;
    return true;
  }

  Codex& codex_;
  std::int32_t w0_, h0_, w1_, h1_;
  LineOffsets lines0_;
  const std::uint8_t* orientation_ = nullptr;
  const std::uint8_t* side_ = nullptr;
  const std::uint8_t* curvature_ = nullptr;
  const std::uint8_t* period_ = nullptr;
  std::uint8_t* classes_ = nullptr;
  std::vector<AcrossLine> acrossLines_;     // the lines in use; 0 is the empty line
  std::vector<std::int32_t> acrossIndex_;   // by angle * kRadii + period: its line, 0 until made
  std::vector<std::int32_t> lineOf_;        // per level-1 pixel: its line
  std::vector<std::int32_t> distance_;  // LineAt's step distances, kept between pixels
  std::array<std::array<std::int32_t, kWeightSamples>, kWeightRows> weights_{};  // AcrossRidgeWeight by row, sample
  std::array<HalfLineReach, 360> halfLineReach_{};  // by angle, x < 0 until made
  std::array<std::int32_t, 256> normalise_{};
  std::array<std::int32_t, 256> passCurve_{};
};

}  // namespace

std::int32_t AcrossRidgeWeight(std::int32_t row, std::int32_t sample) {
  if (row < 2 || row >= kWeightRows || sample < 0 || sample >= kWeightSamples) return 0;
  if (row % 2 == 0) {
    const std::int32_t m = (row - 2) / 2;
    if (sample == m) return 16;
    return sample == m - 1 || sample == m + 1 ? m : 0;
  }
  const std::int32_t m = (row - 3) / 2;
  return sample == m || sample == m + 1 ? 16 : 0;
}

std::int32_t AcrossRidgeRow(const std::int32_t* distance, std::int32_t samples, std::int32_t period) {
  std::int32_t last = 0;
  for (std::int32_t k = 1; k < samples; ++k)
    if (distance[k] <= period) last = k;
  return last == 0 ? 0 : std::min(last + 1, kWeightRows - 1);
}

void BinariseRidgePixels(Codex& codex) {
  if (codex.FindWorkBuffer(1, kPlanePixelClass) == nullptr) BinariseRidges(codex);
  codex.BeginStage(kStageRidgePixels);
  RidgePixelPass pass(codex);
  pass.BuildCurves();
  pass.Classify();
  pass.Smooth();
  pass.Cut();
  codex.ReleaseWorkBuffer(1, kPlaneResponseExcess);
}

}  // namespace wizard77
