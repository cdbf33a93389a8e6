#include "wizard77/OrientationCompletion.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/IntegralDirections.h"
#include "wizard77/LineTracer.h"
#include "wizard77/ReliableRegion.h"
#include "wizard77/RingSectors.h"
#include "wizard77/SectorAccumulator.h"
#include "wizard77/StrengthPeaks.h"

namespace wizard77 {

const std::array<std::uint8_t, 256> kNeighbourAcceptance{
    0,  0,  0,  0,  0,  0,  0,  26, 0,  27, 0,  0,  0,  0,  28, 27,  // 0
    0,  20, 29, 0,  0,  0,  0,  42, 0,  0,  0,  44, 30, 46, 29, 28,  // 16
    0,  21, 22, 0,  31, 0,  0,  34, 0,  0,  0,  0,  0,  0,  44, 44,  // 32
    0,  0,  0,  36, 0,  0,  46, 34, 16, 40, 32, 40, 31, 39, 30, 29,  // 48
    0,  0,  23, 0,  24, 0,  0,  42, 17, 0,  0,  0,  0,  0,  36, 35,  // 64
    0,  0,  0,  0,  0,  66, 0,  0,  0,  0,  0,  0,  46, 0,  46, 36,  // 80
    0,  0,  0,  38, 0,  0,  32, 34, 0,  0,  0,  0,  32, 0,  36, 73,  // 96
    18, 34, 42, 42, 34, 0,  42, 34, 17, 34, 41, 67, 16, 40, 31, 46,  // 112
    0,  0,  0,  24, 25, 0,  0,  25, 26, 0,  0,  40, 0,  42, 44, 26,  // 128
    19, 0,  0,  32, 0,  0,  0,  42, 0,  36, 0,  32, 38, 38, 37, 27,  // 144
    0,  0,  0,  40, 0,  0,  0,  33, 0,  0,  64, 0,  0,  0,  0,  34,  // 160
    0,  36, 0,  32, 0,  0,  0,  75, 32, 40, 0,  32, 32, 77, 38, 44,  // 176
    0,  22, 0,  23, 0,  38, 40, 24, 0,  46, 0,  40, 32, 46, 36, 25,  // 192
    0,  38, 0,  47, 0,  0,  0,  32, 34, 46, 0,  69, 38, 38, 79, 42,  // 208
    20, 21, 36, 22, 44, 38, 44, 23, 36, 45, 0,  46, 44, 71, 36, 40,  // 224
    19, 20, 36, 21, 43, 44, 65, 38, 18, 19, 42, 36, 17, 34, 32, 64,  // 240
};

namespace {

constexpr std::int32_t kLevel = 3;

std::uint8_t* CompletionPlane(Codex& codex, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(kLevel, key);
  if (plane == nullptr) codex.Fail(kMissingPlane, "orientation completion needs plane " + std::to_string(key) + " at level 3");
  return plane;
}

std::int32_t Weight(const HistogramTables& tables, std::int32_t difference) {
  return tables.angle[static_cast<std::size_t>(90 + std::clamp(difference, -90, 90))];
}

bool IsModelCentre(std::uint8_t type) { return type == 1 || type == 2 || type == 8; }

}  // namespace

void BuildCompletionWeights(HistogramTables& tables) {
  tables.BuildOddAngleCurve(kCompletionCurve);
  tables.SmoothAngleTable(4);
}

std::int32_t ProjectedScore(const CWork& tables, std::int32_t score, std::int32_t difference) {
  return tables.RadialX(std::clamp(score, 0, kRadii - 1), NormaliseAngle360(2 * difference));
}

void MarkMarkupOrientations(Codex& codex) {
  std::uint8_t* markup = codex.AcquireWorkBuffer(kLevel, kPlaneMarkupOrientation);
  std::fill(markup, markup + codex.LevelPixels(kLevel), kNoMarkup);
  const std::int32_t width = codex.LevelWidth(0), height = codex.LevelHeight(0), w3 = codex.LevelWidth(kLevel);
  for (const auto& entry : codex.markupIntegrals) {
    const std::int32_t degrees = 2 * entry.b[kDirectionByte];
    const std::int32_t dx = Round8192(std::int64_t{8} * Cos8192(degrees));
    const std::int32_t dy = Round8192(std::int64_t{8} * Sin8192(degrees));
    for (std::int64_t step = 0; step <= 2; ++step) {
      const std::int64_t x = entry.x + step * dx, y = entry.y + step * dy;
      if (x <= 0 || x >= width || y <= 0 || y >= height) continue;
      markup[y / 8 * w3 + x / 8] = static_cast<std::uint8_t>(NormaliseAngle180(degrees));
    }
  }
}

void ImposeMarkupOrientations(Codex& codex) {
  const std::uint8_t* markup = CompletionPlane(codex, kPlaneMarkupOrientation);
  std::uint8_t* orientation = CompletionPlane(codex, kPlaneFinalOrientation);
  std::uint8_t* flags = CompletionPlane(codex, kPlaneBlockFlags);
  for (std::int32_t i = 0; i < codex.LevelPixels(kLevel); ++i) {
    if (markup[i] == kNoMarkup) continue;
    orientation[i] = markup[i];
    flags[i] |= kFlagFixed;
  }
}

void ImposeIntegralModels(Codex& codex) {
  const std::uint8_t* type = CompletionPlane(codex, kPlaneIntegralType);
  const std::uint8_t* direction = CompletionPlane(codex, kPlaneIntegralDirection);
  std::uint8_t* working = CompletionPlane(codex, kPlaneWorkingOrientation);
  std::uint8_t* strength = CompletionPlane(codex, kPlaneChosenStrength);
  std::uint8_t* orientation = CompletionPlane(codex, kPlaneFinalOrientation);
  std::uint8_t* flags = CompletionPlane(codex, kPlaneBlockFlags);
  const HistogramTables& tables = codex.histogram;
  const std::int32_t w = codex.LevelWidth(kLevel), h = codex.LevelHeight(kLevel);
  SectorAccumulator sectors(codex, 2);
  LoadAngleWeights(sectors, tables);
  LineTracer tracer(codex);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      if (!IsModelCentre(type[i])) continue;
      const std::int32_t t = 2 * direction[i];
      sectors.Clear();
      codex.ring = {working + i, {strength + i, nullptr, nullptr, nullptr}, x, y, kLevel};
      sectors.SumSectorVectors(direction[i], true, [&](auto&& add, auto&&) {
        codex.VisitNeighbourRing(kLevel, 2, kModelRingClass, [&](std::int32_t angle, std::int32_t, std::ptrdiff_t at) {
          add(angle, working[i + at], strength[i + at]);
        });
      });
      std::int32_t v[8];
      SectorOrientations(sectors.x.data(), sectors.y.data(), v, working[i]);
      const std::uint8_t* pattern = IntegralPattern(type[i]);
      const std::int32_t q = type[i] == 1 ? 2 : 1;
      std::array<std::int32_t, 8> expected{};
      std::int32_t total = 0, count = 0;
      for (int k = 0; k < 8; ++k) {
        expected[k] = pattern[k] + t;
        codex.ring = {orientation + i, {}, x, y, kLevel};
        tracer.TraceLine(AngleOctant(45 * k + t) * 45, kModelLine, kLevel, [&](std::int32_t step) {
          if (step == 0) total += AngleDiffAxial(v[k], expected[k]), ++count;
          return 0;
        });
      }
      // No model line with a first step inside the level: no mean correction.
      const std::int32_t m = count > 0 ? Weight(tables, total / count) : 0;
      for (int k = 0; k < 8; ++k) {
        const std::int32_t c = expected[k] + m;
        const std::uint8_t value =
            static_cast<std::uint8_t>(NormaliseAngle180(c + Weight(tables, AngleDiffAxial(v[k], c)) / q));
        codex.ring = {orientation + i, {flags + i, nullptr, nullptr, nullptr}, x, y, kLevel};
        tracer.TraceLine(AngleOctant(45 * k + t) * 45, kModelLine, kLevel, [&](std::int32_t) {
          *codex.ring.pointer = value;
          *codex.ring.companions[0] |= kFlagFixed;
          return 0;
        });
      }
    }
}

namespace {

// Fill sweeps over level 3 that keep each unknown block's neighbour mask and
// mean orientation until a neighbour changes (becomes known at the end of a
// sweep, or a border block takes its inner neighbour's values): blocks far
// from known ones are not summed again every sweep. A block with kept sums
// fills at the first limit at or below its pattern distance, so it waits in
// a list per distance and only the blocks that can fill are visited; a
// block that becomes known joins its neighbours' kept sums. A fill changes
// only the block's own orientation, and a block filled now counts as no
// neighbour, like an unknown one: the blocks of a sweep may go in any order.
class FillSweeper {
 public:
  explicit FillSweeper(Codex& codex)
      : codex_(codex),
        state_(CompletionPlane(codex, kPlaneFillState)),
        orientation_(CompletionPlane(codex, kPlaneFinalOrientation)),
        flags_(CompletionPlane(codex, kPlaneBlockFlags)),
        w_(codex.LevelWidth(kLevel)),
        h_(codex.LevelHeight(kLevel)),
        cached_(static_cast<std::size_t>(codex.LevelPixels(kLevel)), Cached{}),
        taken_(cached_.size(), 0) {}

  // The sweeper owns the state and orientation planes between sweeps: after
  // the first sweep only its own fills change them.
  bool Sweep(std::int32_t limit) {
    if (w_ >= 3 && h_ >= 3)
      for (std::int32_t y = 0; y < h_; ++y) {
        const bool edgeRow = y == 0 || y == h_ - 1;
        for (std::int32_t x = 0; x < w_; x += edgeRow || x == w_ - 1 ? 1 : w_ - 1) FillBorder(x, y);
      }
    if (!listed_) ListUnknown();
    filled_.clear();
    for (const std::int32_t i : Candidates(limit)) {
      if (state_[i] != kUnknown) continue;  // listed twice
      const std::int32_t distance = PatternDistance(Neighbours(i));
      if (distance < limit) {
        if (distance >= 0) waiting_[static_cast<std::size_t>(distance)].push_back(i);
        continue;
      }
      Fill(i);
    }
    // Blocks filled before the first sweep count as filled now.
    if (!swept_) {
      filled_.clear();
      for (std::int32_t i = 0; i < w_ * h_; ++i)
        if (state_[i] == kFilledNow) filled_.push_back(i);
      swept_ = true;
    }
    for (const std::int32_t i : filled_) {
      state_[i] = kKnown;
      BecameKnown(i % w_, i / w_);
    }
    return !filled_.empty();
  }

 private:
  // A block's neighbour mask and vector sums (valid), whether a neighbour
  // joined them since its entry and angle were taken (grown), and those.
  struct Cached {
    bool valid = false, grown = false;
    std::uint8_t mask = 0, entry = 0;
    std::int32_t angle = 0;
    std::int64_t sumX = 0, sumY = 0;
  };
  static constexpr std::int32_t kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

  // The distance of the block's pattern direction to its neighbours' mean,
  // -1 without an acceptance entry (never fills).
  static std::int32_t PatternDistance(const Cached& c) {
    return c.entry == 0 ? -1 : AxialAngleDistance(PatternDirection(c.entry), c.angle);
  }

  // The unknown blocks whose sums changed and those waiting for this limit
  // or a higher one, each once.
  const std::vector<std::int32_t>& Candidates(std::int32_t limit) {
    ++round_;
    candidates_.clear();
    const auto take = [this](std::int32_t i) {
      std::uint32_t& stamp = taken_[static_cast<std::size_t>(i)];
      if (stamp == round_) return;
      stamp = round_;
      candidates_.push_back(i);
    };
    for (const std::int32_t i : changed_) take(i);
    changed_.clear();
    for (std::size_t d = static_cast<std::size_t>(std::max(limit, 0)); d < waiting_.size(); ++d) {
      for (const std::int32_t i : waiting_[d]) take(i);
      waiting_[d].clear();
    }
    return candidates_;
  }

  void Fill(std::int32_t i) {
    const Cached& c = cached_[static_cast<std::size_t>(i)];
    std::int32_t d = Weight(codex_.histogram, AngleDiffAxial(c.angle, orientation_[i]));
    if (!(flags_[i] & kFlagConfident)) d /= 3;
    orientation_[i] = static_cast<std::uint8_t>(NormaliseAngle180(c.angle - d));
    state_[i] = kFilledNow;
    filled_.push_back(i);
  }

  // The acceptance entry of the mask of neighbours below kFilledNow and the
  // half angle of their summed orientation vectors.
  const Cached& Neighbours(std::int32_t i) {
    Cached& c = cached_[static_cast<std::size_t>(i)];
    if (c.valid && !c.grown) return c;
    if (!c.valid) {
      c.mask = 0, c.sumX = 0, c.sumY = 0;
      for (std::size_t k = 0; k < 8; ++k) {
        const std::int32_t j = i + kDy[k] * w_ + kDx[k];
        if (state_[j] < kFilledNow) AddNeighbour(c, k, j);
      }
      c.valid = true;
    }
    c.grown = false;
    c.entry = kNeighbourAcceptance[c.mask];
    c.angle = c.entry == 0 ? 0 : finger7::AngleOfVector(static_cast<std::int32_t>(c.sumX), static_cast<std::int32_t>(c.sumY)) / 2;
    return c;
  }

  void AddNeighbour(Cached& c, std::size_t k, std::int32_t j) const {
    const std::int32_t o = orientation_[j] < 180 ? orientation_[j] : orientation_[j] % 180;
    c.mask = static_cast<std::uint8_t>(c.mask | 1u << k);
    c.sumX += codex_.CoarseCos(o);
    c.sumY += codex_.CoarseSin(o);
  }

  // Block (x, y) became known with its final orientation: it joins the kept
  // sums of its neighbours, which take their entries and angles again in
  // the next sweep. Sums not kept are taken whole then.
  void BecameKnown(std::int32_t x, std::int32_t y) {
    const std::int32_t j = y * w_ + x;
    for (std::size_t k = 0; k < 8; ++k) {
      const std::int32_t nx = x - kDx[k], ny = y - kDy[k];
      if (nx <= 0 || ny <= 0 || nx >= w_ - 1 || ny >= h_ - 1) continue;  // only inner blocks sum
      const std::int32_t n = ny * w_ + nx;
      Cached& c = cached_[static_cast<std::size_t>(n)];
      if (!c.valid || state_[n] != kUnknown) continue;  // only unknown blocks read their sums
      AddNeighbour(c, k, j);
      if (!c.grown) changed_.push_back(n);
      c.grown = true;
    }
  }

  // A border block still unknown takes its nearest inner block's state and
  // orientation.
  void FillBorder(std::int32_t x, std::int32_t y) {
    const std::int32_t i = y * w_ + x;
    if (state_[i] != kUnknown) return;
    const std::int32_t j = std::clamp(y, 1, h_ - 2) * w_ + std::clamp(x, 1, w_ - 2);
    if (state_[i] == state_[j] && orientation_[i] == orientation_[j]) return;
    state_[i] = state_[j];
    orientation_[i] = orientation_[j];
    Invalidate(x, y);
  }

  void ListUnknown() {
    for (std::int32_t y = 1; y < h_ - 1; ++y)
      for (std::int32_t x = 1; x < w_ - 1; ++x)
        if (state_[y * w_ + x] == kUnknown) changed_.push_back(y * w_ + x);
    listed_ = true;
  }

  // Border block (x, y) changed: its neighbours sum again, the unknown inner
  // ones in the next sweep.
  void Invalidate(std::int32_t x, std::int32_t y) {
    for (std::int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h_ - 1); ++ny)
      for (std::int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w_ - 1); ++nx) {
        const std::int32_t j = ny * w_ + nx;
        Cached& c = cached_[static_cast<std::size_t>(j)];
        if (c.valid && state_[j] == kUnknown && nx > 0 && ny > 0 && nx < w_ - 1 && ny < h_ - 1) changed_.push_back(j);
        c.valid = false;
      }
  }

  Codex& codex_;
  std::uint8_t *state_, *orientation_;
  const std::uint8_t* flags_;
  std::int32_t w_, h_;
  std::vector<Cached> cached_;
  // Unknown inner blocks whose sums must be taken again; those with kept
  // sums by pattern distance; this sweep's candidates; its fills.
  std::vector<std::int32_t> changed_;
  std::array<std::vector<std::int32_t>, 91> waiting_;
  std::vector<std::int32_t> candidates_, filled_;
  // The round each block was last taken as a candidate in.
  std::vector<std::uint32_t> taken_;
  std::uint32_t round_ = 0;
  bool listed_ = false, swept_ = false;
};

}  // namespace

bool FillSweep(Codex& codex, std::int32_t limit) { return FillSweeper(codex).Sweep(limit); }

std::int32_t FillOrientations(Codex& codex) {
  FillSweeper sweeper(codex);
  std::int32_t limit = kFirstAngleLimit, sweeps = 0;
  for (bool changed = true; changed || limit != 0; ++sweeps) {
    changed = sweeper.Sweep(limit);
    if (limit != 0) limit -= 2;
  }
  return sweeps;
}

std::int64_t RejudgeConfidence(Codex& codex) {
  const std::uint8_t* orientation = CompletionPlane(codex, kPlaneFinalOrientation);
  std::uint8_t* flags = CompletionPlane(codex, kPlaneBlockFlags);
  std::uint8_t* bestOrientation = CompletionPlane(codex, kPlaneBestOrientation);
  std::uint8_t* bestScore = CompletionPlane(codex, kPlaneBestScore);
  std::array<const std::uint8_t*, 4> directions{}, scores{};
  for (int p = 0; p < 4; ++p) {
    directions[p] = CompletionPlane(codex, kPlaneDirectionOrientation + p);
    scores[p] = CompletionPlane(codex, kPlaneDirectionScore + p);
  }
  std::int64_t total = 0;
  for (std::int32_t i = 0; i < codex.LevelPixels(kLevel); ++i) {
    // Without a positive candidate the block keeps its own orientation and no score.
    bestOrientation[i] = orientation[i];
    bestScore[i] = 0;
    const std::int32_t largest = BestCandidateDirection(
        orientation[i], {directions[0][i], directions[1][i], directions[2][i], directions[3][i]},
        {scores[0][i], scores[1][i], scores[2][i], scores[3][i]}, bestOrientation[i], bestScore[i]);
    const std::int32_t projection = ProjectedScore(codex, bestScore[i], AngleDiffAxial(bestOrientation[i], orientation[i]));
    total += projection;
    std::int32_t percent = 0;
    if (flags[i] & kFlagReliable) percent = kRegionConfidencePercent;
    else if (flags[i] & kFlagGapFilled) percent = kGapConfidencePercent;
    else continue;
    if (largest * percent / 100 < projection) flags[i] |= kFlagConfident;
    else flags[i] &= static_cast<std::uint8_t>(~kFlagConfident);
  }
  return total;
}

void CompleteOrientationField(Codex& codex) {
  if (codex.FindWorkBuffer(kLevel, kPlaneIntegralType) == nullptr) RefineDirectionsNearIntegrals(codex);
  codex.BeginStage(kStageOrientationCompletion);
  const std::size_t blocks = static_cast<std::size_t>(codex.LevelPixels(kLevel));
  std::uint8_t* working = CompletionPlane(codex, kPlaneWorkingOrientation);
  std::uint8_t* strength = CompletionPlane(codex, kPlaneChosenStrength);
  std::uint8_t* flags = CompletionPlane(codex, kPlaneBlockFlags);
  std::uint8_t* orientation = codex.AcquireWorkBuffer(kLevel, kPlaneFinalOrientation);
  std::uint8_t* state = codex.AcquireWorkBuffer(kLevel, kPlaneFillState);
  std::uint8_t* bestOrientation = codex.AcquireWorkBuffer(kLevel, kPlaneBestOrientation);
  std::uint8_t* bestScore = codex.AcquireWorkBuffer(kLevel, kPlaneBestScore);
  std::int64_t bestTotal = 0;
  BuildCompletionWeights(codex.histogram);
  std::copy(working, working + blocks, orientation);
  for (std::size_t i = 0; i < blocks; ++i)
    if (flags[i] & (kFlagReliable | kFlagGapFilled)) flags[i] |= kFlagConfident;
  if (codex.markupOption) MarkMarkupOrientations(codex);
  ImposeIntegralModels(codex);
  std::int32_t fixed = 0;
  if (codex.markupOption) ImposeMarkupOrientations(codex);
  for (std::size_t i = 0; i < blocks; ++i) fixed += (flags[i] & kFlagFixed) != 0;
  const bool fewFixed = fixed < kFewFixedBlocks || codex.keepUnfiltered;
  for (std::int32_t cycle = 1; cycle <= kCompletionCycles; ++cycle) {
    for (std::size_t i = 0; i < blocks; ++i) {
      const bool known = (flags[i] & kFlagFixed) || (fewFixed && (flags[i] & kFlagConfident));
      state[i] = known ? kKnown : kUnknown;
    }
    FillOrientations(codex);
    if (cycle == kCompletionCycles) break;
    const std::int64_t total = RejudgeConfidence(codex);
    if (total < bestTotal) break;
    bestTotal = total;
    std::copy(bestOrientation, bestOrientation + blocks, working);
    std::copy(bestScore, bestScore + blocks, strength);
    for (std::size_t i = 0; i < blocks; ++i)
      if (!(flags[i] & kFlagFixed)) orientation[i] = working[i];
  }
  for (const std::int32_t key : {kPlaneFillState, kPlaneBestOrientation, kPlaneBestScore})
    codex.ReleaseWorkBuffer(kLevel, key);
}

}  // namespace wizard77
