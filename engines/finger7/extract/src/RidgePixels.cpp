#include "wizard77/RidgePixels.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/VectorLanes.h"
#include "wizard77/BlockContrast.h"
#include "wizard77/BlockRank.h"
#include "wizard77/ByteExtremes.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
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

// The across-ridge samples of a line that weigh, which are the first run of
// positive weights in its weight row (at most three), with their steps, how
// far they reach in x and in y, and the same as plane offsets for whole
// blocks.
struct AcrossLine {
  struct Sample {
    std::int32_t x, y, weight;
  };
  std::array<Sample, 3> samples{};
  std::int32_t count = 0, reachX = 0, reachY = 0;
  AcrossSamples lanes;
};

// A usable level-1 pixel: its level-0 block's first index, its line, its
// smoothing window (-1: smoothed per pixel), its passes, and whether the
// samples of all four pixels lie inside the image.
struct UsableBlock {
  std::int32_t i1, x1, y1, at, line, window, passes;
  bool contrastInside;
};

// A run of unusable level-1 pixels in one row: the level-0 pixels under it,
// `length` from `at` on in `rows` rows.
struct UnusableRun {
  std::int32_t at, length, rows;
};

// The response excess over 127 of n pixels into excess, with its largest
// value and the largest period, sixteen pixels at a time.
std::pair<std::int32_t, std::int32_t> ResponseExcess(const std::uint8_t* response, const std::uint8_t* period, std::int32_t n,
                                                     std::uint8_t* excess) {
  using namespace platform::lanes;
  ByteLanes largest{}, longest{};
  std::int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const ByteLanes e = excessBytes(loadBytes(response + i), 127);
    storeBytes(excess + i, e);
    largest = maxBytes(largest, e);
    longest = maxBytes(longest, loadBytes(period + i));
  }
  std::int32_t most = LargestByte(largest), far = LargestByte(longest);
  for (; i < n; ++i) {
    excess[i] = static_cast<std::uint8_t>(std::max(0, response[i] - 127));
    most = std::max<std::int32_t>(most, excess[i]);
    far = std::max<std::int32_t>(far, period[i]);
  }
  return {most, far};
}

// A made line or window by its key, with how far its samples reach, so that
// a block's test needs no second lookup.
struct Slot {
  std::int32_t index = 0;  // 0 until made
  std::int16_t reachX = 0, reachY = 0;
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
    for (std::int32_t c = -255; c <= 255; ++c)
      normalise_[static_cast<std::size_t>(c + 255)] = static_cast<std::uint8_t>(tables.table[static_cast<std::size_t>(127 + c / 2)]);
    tables.BuildSecondCurve(kPassCurve);
    tables.SmoothSecondTable();
    for (std::int32_t i = 0; i < 256; ++i) passCurve_[static_cast<std::size_t>(i)] = tables.second[static_cast<std::size_t>(i)] * 4;
  }

  // Classes, pass counts, the usable blocks and the unusable runs.
  void Classify() {
    const std::uint8_t* flags = RequirePixelPlane(codex_, 1, kPlaneBlockFlags);
    const std::uint8_t* type = RequirePixelPlane(codex_, 1, kPlaneIntegralType);
    const std::uint8_t* response = RequirePixelPlane(codex_, 1, kPlaneRidgeResponse);
    std::uint8_t* excess = codex_.AcquireWorkBuffer(1, kPlaneResponseExcess);
    std::uint8_t* passes = codex_.AcquireWorkBuffer(1, kPlaneSmoothingPasses);
    const std::int32_t n = codex_.LevelPixels(1);
    const auto [largestExcess, longestPeriod] = ResponseExcess(response, period_, n, excess);
    const std::int32_t largest = std::max(1, largestExcess), longest = std::max(1, longestPeriod);
    std::array<std::uint8_t, 256> passesOf{};  // by excess
    for (std::int32_t e = 0; e <= largest; ++e)
      passesOf[static_cast<std::size_t>(e)] = static_cast<std::uint8_t>(4 - passCurve_[static_cast<std::size_t>(e * 255 / largest)] / 255);
    periods_ = std::min(longest, kRadii - 2) + 1;
    acrossLines_.assign(1, AcrossLine{});
    acrossIndex_.assign(static_cast<std::size_t>(360 * periods_), {});
    windows_.assign(1, {});
    for (std::size_t k = 0; k < 9; ++k) windows_[0][k] = (static_cast<std::int32_t>(k) / 3 - 1) * w0_ + static_cast<std::int32_t>(k) % 3 - 1;
    windowIndex_.assign(360 * kCurvatureSteps, {});
    usable_.clear();
    usable_.reserve(static_cast<std::size_t>(n));
    runs_.clear();
    // Per row, each run of unusable pixels at once: the border, and inner
    // pixels without the undecided bit.
    const auto unusable = [&](std::int32_t y, std::int32_t from, std::int32_t to) {
      if (from == to) return;
      std::memset(passes + y * w1_ + from, 0, static_cast<std::size_t>(to - from));
      std::memset(classes_ + y * w1_ + from, kClassUnusable, static_cast<std::size_t>(to - from));
      AddUnusable(from, y, to - from);
    };
    for (std::int32_t y = 0; y < h1_; ++y) {
      if (y == 0 || y == h1_ - 1 || w1_ < 3) {
        unusable(y, 0, w1_);
        continue;
      }
      for (std::int32_t x = 0;;) {
        const std::int32_t next = NextUndecided(flags + y * w1_, std::max(x, 1), w1_ - 1);
        unusable(y, x, next);
        if (next == w1_ - 1) {
          unusable(y, next, w1_);
          break;
        }
        const std::int32_t i = y * w1_ + next;
        classes_[i] = (type[i] & kIntegralBits) != 0 ? kClassNearIntegral : kClassUsable;
        passes[i] = passesOf[excess[i]];
        usable_.push_back(BlockAt(i, next, y, passes[i]));
        x = next + 1;
      }
    }
  }

  // Up to four passes of normalisation and smoothing; a pixel takes part
  // until its pass count. Unusable pixels are 127 in both planes.
  void Smooth() {
    const std::uint8_t* image = RequirePixelPlane(codex_, 0, kPlaneFiltered);
    std::uint8_t* normalised = codex_.AcquireWorkBuffer(0, kPlaneNormalised);
    std::uint8_t* smooth = codex_.AcquireWorkBuffer(0, kPlaneNormalisedSmooth);
    FillUnusable(normalised, 127);
    FillUnusable(smooth, 127);
    std::vector<UsableBlock>& active = active_;
    active.clear();
    for (std::int32_t pass = 0; pass < kPasses; ++pass) {
      const std::vector<UsableBlock>& blocks = pass == 0 ? usable_ : active;
      const std::uint8_t* source = pass == 0 ? image : smooth;
      for (const UsableBlock& b : blocks) NormaliseBlock(source, normalised, b);
      SmoothBlocks(normalised, smooth, blocks);
      if (pass == 0) std::copy_if(usable_.begin(), usable_.end(), std::back_inserter(active), [](const UsableBlock& b) { return b.passes > 0; });
      else std::erase_if(active, [&](const UsableBlock& b) { return pass >= b.passes; });
      if (active.empty()) break;
    }
  }

  void Cut() {
    const std::uint8_t* smooth = RequirePixelPlane(codex_, 0, kPlaneNormalisedSmooth);
    std::uint8_t* ridges = codex_.AcquireWorkBuffer(0, kPlaneRidgePixels);
    std::uint8_t* copy = codex_.AcquireWorkBuffer(0, kPlaneRidgePixelsCopy);
    FillUnusable(ridges, kUnusablePixel);
    FillUnusable(copy, kUnusablePixel);
    for (const UsableBlock& b : usable_) {
      const AcrossLine& line = acrossLines_[static_cast<std::size_t>(b.line)];
      if (b.contrastInside) {
        const Lanes k = BlockContrasts(smooth + b.at, w0_, line.lanes);
        const Lanes cut = k < 0 ? Lanes{} + kRidgePixel : Lanes{} + kValleyPixel;
        for (std::int32_t l = 0; l < 4; ++l) ridges[b.at + (l >> 1) * w0_ + (l & 1)] = copy[b.at + (l >> 1) * w0_ + (l & 1)] =
                                                  static_cast<std::uint8_t>(cut[l]);
        continue;
      }
      ForBlockPixels(b, [&](std::int32_t x, std::int32_t y) {
        ridges[y * w0_ + x] = copy[y * w0_ + x] = Contrast(smooth, line, x, y) < 0 ? kRidgePixel : kValleyPixel;
      });
    }
  }

 private:
  static constexpr std::int32_t kCurvatureSteps = 256 / 5 + 1;  // curvature / 5 of a byte

  // The first x in [from, to) of a level-1 row whose flags have the
  // undecided bit, else to.
  static std::int32_t NextUndecided(const std::uint8_t* flags, std::int32_t from, std::int32_t to) {
    std::int32_t x = from;
    for (; x + 16 <= to; x += 16) {
      const std::uint32_t none = platform::lanes::lanesWithout(platform::lanes::loadBytes(flags + x), kFlagUndecided);
      if (none != 0xFFFF) return x + std::countr_one(none);
    }
    for (; x < to; ++x)
      if ((flags[x] & kFlagUndecided) != 0) return x;
    return to;
  }

  // The level-0 pixels under `count` level-1 pixels from (x1, y1) on in one
  // row (level 1 halves level 0, rounding up, so only the row's last pixel
  // can be cut by the edge).
  void AddUnusable(std::int32_t x1, std::int32_t y1, std::int32_t count) {
    const std::int32_t x0 = 2 * x1, y0 = 2 * y1, length = std::min(w0_, x0 + 2 * count) - x0;
    if (!runs_.empty() && runs_.back().at + runs_.back().length == y0 * w0_ + x0 && x1 > 0) {
      runs_.back().length += length;
      return;
    }
    runs_.push_back({y0 * w0_ + x0, length, std::min(h0_, y0 + 2) - y0});
  }

  void FillUnusable(std::uint8_t* plane, std::uint8_t value) const {
    for (const UnusableRun& run : runs_)
      for (std::int32_t r = 0; r < run.rows; ++r) std::memset(plane + run.at + r * w0_, value, static_cast<std::size_t>(run.length));
  }

  // f(x, y) for the level-0 pixels of the block inside the image.
  template <typename F>
  void ForBlockPixels(const UsableBlock& b, F&& f) const {
    for (std::int32_t y = 2 * b.y1; y < std::min(h0_, 2 * b.y1 + 2); ++y)
      for (std::int32_t x = 2 * b.x1; x < std::min(w0_, 2 * b.x1 + 2); ++x) f(x, y);
  }

  UsableBlock BlockAt(std::int32_t i1, std::int32_t x1, std::int32_t y1, std::int32_t passes) {
    const Slot line = LineIndex(i1);
    const std::int32_t x0 = 2 * x1, y0 = 2 * y1;
    const bool inside = x0 >= line.reachX && y0 >= line.reachY && x0 + 1 + line.reachX < w0_ && y0 + 1 + line.reachY < h0_;
    return {i1, x1, y1, y0 * w0_ + x0, line.index, WindowOf(i1, x1, y1), passes, inside};
  }

  // The normalised contrast of the block's pixels into out.
  void NormaliseBlock(const std::uint8_t* plane, std::uint8_t* out, const UsableBlock& b) const {
    const AcrossLine& line = acrossLines_[static_cast<std::size_t>(b.line)];
    if (b.contrastInside) {
      const Lanes k = BlockContrasts(plane + b.at, w0_, line.lanes) + 255;
      for (std::int32_t l = 0; l < 4; ++l) out[b.at + (l >> 1) * w0_ + (l & 1)] = normalise_[static_cast<std::size_t>(k[l])];
      return;
    }
    ForBlockPixels(b, [&](std::int32_t x, std::int32_t y) {
      out[y * w0_ + x] = normalise_[static_cast<std::size_t>(Contrast(plane, line, x, y) + 255)];
    });
  }

  bool InsideImage(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < w0_ && y < h0_; }

  // The line of a level-1 pixel depends only on its angle and period: each
  // pair's line is made once and shared.
  Slot LineIndex(std::int32_t i1) {
    const std::int32_t period = std::clamp<std::int32_t>(period_[i1], 1, kRadii - 2);
    const std::int32_t angle = NormaliseAngle360(side_[i1] == 0 ? orientation_[i1] - 90 : orientation_[i1] + 90);
    Slot& slot = acrossIndex_[static_cast<std::size_t>(angle * periods_ + period)];
    if (slot.index == 0) {
      const AcrossLine& line = acrossLines_.emplace_back(LineAt(angle, period));
      slot = {static_cast<std::int32_t>(acrossLines_.size() - 1), static_cast<std::int16_t>(line.reachX), static_cast<std::int16_t>(line.reachY)};
    }
    return slot;
  }

  AcrossLine LineAt(std::int32_t angle, std::int32_t period) {
    const std::vector<LineStep>& steps = lines0_.At(angle, period + 1);
    std::vector<std::int32_t>& distance = distance_;
    distance.clear();
    for (const LineStep& s : steps) distance.push_back(codex_.Distance(std::min(std::abs(s.x), kDistanceSide - 1), std::min(std::abs(s.y), kDistanceSide - 1)));
    const auto& weights = weights_[static_cast<std::size_t>(AcrossRidgeRow(distance.data(), static_cast<std::int32_t>(distance.size()), period))];
    AcrossLine line;
    std::int32_t weightSum = 0;
    const std::size_t samples = std::min<std::size_t>(kWeightSamples, steps.size());
    for (std::size_t k = 0; k < samples; ++k) {
      if (weights[k] == 0) {
        if (line.count > 0) break;
        continue;
      }
      if (line.count == static_cast<std::int32_t>(line.samples.size()))
        codex_.Fail(kStageFault, "stage 18: more than three weighted samples across the ridge");
      const LineStep& s = steps[k];
      line.lanes.offset[line.count] = s.y * w0_ + s.x;
      line.lanes.weight[line.count] = weights[k];
      line.samples[static_cast<std::size_t>(line.count++)] = {s.x, s.y, weights[k]};
      weightSum += weights[k];
      line.reachX = std::max(line.reachX, std::abs(s.x));
      line.reachY = std::max(line.reachY, std::abs(s.y));
    }
    line.lanes.count = line.count;
    line.lanes.divisor = ByteMeanDivisor(weightSum == 0 ? 1 : 2 * weightSum);
    return line;
  }

  // K: the value less the weighted mean of the point-symmetric samples
  // across the ridge; samples outside the image do not count (inside, this
  // is BlockContrasts' value).
  std::int32_t Contrast(const std::uint8_t* plane, const AcrossLine& line, std::int32_t x0, std::int32_t y0) const {
    const std::int32_t i = y0 * w0_ + x0;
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

  // The window of the four pixels of level-1 pixel (x1, y1) when they are
  // ranked side by side (lane 2 dy + dx), which needs all of them inside
  // the image with their whole window: 0 for the 3 x 3 of a near-integral
  // pixel, else the half-lines' window; -1 when each pixel is smoothed on
  // its own.
  std::int32_t WindowOf(std::int32_t i1, std::int32_t x1, std::int32_t y1) {
    if (2 * x1 + 1 >= w0_ || 2 * y1 + 1 >= h0_) return -1;
    if (classes_[i1] == kClassNearIntegral) return 0;
    if (x1 < kRankBand || y1 < kRankBand || x1 >= w1_ - kRankBand || y1 >= h1_ - kRankBand) return -1;
    const auto [firstAngle, secondAngle] = RidgeHalfLineAngles(orientation_[i1], side_[i1], curvature_[i1]);
    // The four pixels' steps stay inside when the block does by their
    // reach; else each pixel is tested. The second angle is the first
    // turned by 2 (curvature / 5) - 180.
    Slot& slot = windowIndex_[static_cast<std::size_t>(NormaliseAngle360(firstAngle) * kCurvatureSteps + curvature_[i1] / 5)];
    const auto blockInside = [&](std::int32_t reachX, std::int32_t reachY) {
      return 2 * x1 >= reachX && 2 * y1 >= reachY && 2 * x1 + 1 + reachX < w0_ && 2 * y1 + 1 + reachY < h0_;
    };
    if (slot.index != 0 && blockInside(slot.reachX, slot.reachY)) return slot.index;
    const std::vector<LineStep>& first = lines0_.At(firstAngle, kRidgeHalfLineLength);
    const std::vector<LineStep>& second = lines0_.At(secondAngle, kRidgeHalfLineLength);
    const HalfLineReach a = HalfLineReachOf(firstAngle, first), b = HalfLineReachOf(secondAngle, second);
    const std::int32_t reachX = std::max(a.x, b.x), reachY = std::max(a.y, b.y);
    for (std::int32_t l = 0; l < 4 && !blockInside(reachX, reachY); ++l) {
      const std::int32_t x0 = 2 * x1 + (l & 1), y0 = 2 * y1 + (l >> 1);
      if (!FourStepsInside(first, x0, y0) || !FourStepsInside(second, x0, y0)) return -1;
    }
    if (slot.index != 0) return slot.index;
    slot = {static_cast<std::int32_t>(windows_.size()), static_cast<std::int16_t>(reachX), static_cast<std::int16_t>(reachY)};
    std::array<std::int32_t, 9>& offsets = windows_.emplace_back();
    for (std::size_t k = 0; k < 4; ++k) {
      offsets[1 + k] = first[k].y * w0_ + first[k].x;
      offsets[5 + k] = second[k].y * w0_ + second[k].x;
    }
    return slot.index;
  }

  // SmoothBlock of every block; those with a window four at a time.
  void SmoothBlocks(const std::uint8_t* plane, std::uint8_t* out, const std::vector<UsableBlock>& blocks) {
    std::array<const UsableBlock*, 4> four{};
    std::size_t n = 0;
    for (const UsableBlock& b : blocks) {
      if (b.window < 0) {
        SmoothBlock(plane, out, b);
        continue;
      }
      four[n++] = &b;
      if (n < four.size()) continue;
      n = 0;
      std::array<RankBytes, 9> s{};
      for (std::size_t j = 0; j < 9; ++j) {
        std::array<const std::uint8_t*, 4> at{};
        for (std::size_t q = 0; q < 4; ++q) at[q] = plane + four[q]->at + windows_[static_cast<std::size_t>(four[q]->window)][j];
        s[j] = FourBlockBytes(at, w0_);
      }
      const RankBytes ranked = RankNineBytes(s);
      std::array<std::uint16_t, 8> pairs{};
      std::memcpy(pairs.data(), &ranked, sizeof ranked);
      for (std::size_t q = 0; q < 4; ++q) {
        std::memcpy(out + four[q]->at, &pairs[2 * q], 2);
        std::memcpy(out + four[q]->at + w0_, &pairs[2 * q + 1], 2);
      }
    }
    for (std::size_t q = 0; q < n; ++q) SmoothBlock(plane, out, *four[q]);
  }

  // SmoothedValue of the block's level-0 pixels into out, ranked side by
  // side by its window when it has one.
  void SmoothBlock(const std::uint8_t* plane, std::uint8_t* out, const UsableBlock& b) {
    if (b.window < 0) {
      ForBlockPixels(b, [&](std::int32_t x, std::int32_t y) { out[y * w0_ + x] = SmoothedValue(plane, b, x, y); });
      return;
    }
    const std::array<std::int32_t, 9>& offsets = windows_[static_cast<std::size_t>(b.window)];
    std::array<Lanes, 9> s{};
    for (std::size_t j = 0; j < 9; ++j) s[j] = BlockBytes(plane + b.at + offsets[j], w0_);
    const Lanes ranked = detail::RankNine(s);
    for (std::int32_t l = 0; l < 4; ++l) out[b.at + (l >> 1) * w0_ + (l & 1)] = static_cast<std::uint8_t>(ranked[l]);
  }

  std::uint8_t SmoothedValue(const std::uint8_t* plane, const UsableBlock& b, std::int32_t x0, std::int32_t y0) {
    const std::int32_t i = y0 * w0_ + x0, i1 = b.i1;
    if (classes_[i1] == kClassNearIntegral) {
      std::array<std::int32_t, 9> s{};
      std::size_t n = 0;
      for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx) s[n++] = plane[i + dy * w0_ + dx];
      return WeightedRank(s);
    }
    const auto [firstAngle, secondAngle] = RidgeHalfLineAngles(orientation_[i1], side_[i1], curvature_[i1]);
    const bool band = b.x1 < kRankBand || b.y1 < kRankBand || b.x1 >= w1_ - kRankBand || b.y1 >= h1_ - kRankBand;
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
  std::int32_t periods_ = 1;                 // the periods of acrossIndex_, from 0 on
  std::vector<AcrossLine> acrossLines_;      // the lines in use; 0 is the empty line
  std::vector<Slot> acrossIndex_;            // by angle * periods_ + period
  std::vector<std::array<std::int32_t, 9>> windows_;  // the smoothing windows' offsets; 0 is the 3 x 3
  std::vector<Slot> windowIndex_;            // by first angle * kCurvatureSteps + curvature / 5
  std::vector<UsableBlock> usable_, active_; // the usable blocks in row order; those of the current pass
  std::vector<UnusableRun> runs_;
  std::vector<std::int32_t> distance_;  // LineAt's step distances, kept between pixels
  std::array<std::array<std::int32_t, kWeightSamples>, kWeightRows> weights_{};  // AcrossRidgeWeight by row, sample
  std::array<HalfLineReach, 360> halfLineReach_{};  // by angle, x < 0 until made
  std::array<std::uint8_t, 511> normalise_{};  // by contrast + 255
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
