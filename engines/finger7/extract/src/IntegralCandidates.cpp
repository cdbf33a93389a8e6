#include "wizard77/IntegralCandidates.h"

#include <algorithm>
#include <array>
#include <string>

#include "wizard77/Angles.h"
#include "wizard77/LineTracer.h"
#include "wizard77/ReliableRegion.h"
#include "wizard77/RingSectors.h"
#include "wizard77/StrengthPeaks.h"
#include "wizard77/SectorAccumulator.h"

namespace wizard77 {

namespace {

bool IsCandidate(std::uint8_t type) { return type == 1 || type == 2 || type == 8; }

std::uint8_t* BlockPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "integral candidates need plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

}  // namespace

std::int32_t NumberIntegralCandidates(Codex& codex) {
  const std::uint8_t* type = BlockPlane(codex, 3, kPlaneIntegralType);
  std::uint8_t* number = BlockPlane(codex, 3, kPlaneIntegralNumber);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  std::int32_t count = 0;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      const bool inside = x > 0 && y > 0 && x < w - 1 && y < h - 1;
      if (inside && IsCandidate(type[i]) && count < kMaxNumberedCandidates)
        number[i] = static_cast<std::uint8_t>(count++);
      else
        number[i] = kNoNumber;
    }
  return count;
}

void SpreadCandidateHalo(Codex& codex) {
  std::uint8_t* type = BlockPlane(codex, 3, kPlaneIntegralType);
  std::uint8_t* number = BlockPlane(codex, 3, kPlaneIntegralNumber);
  std::uint8_t* direction = BlockPlane(codex, 3, kPlaneIntegralDirection);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  for (std::int32_t y = 1; y < h - 1; ++y)
    for (std::int32_t x = 1; x < w - 1; ++x) {
      const std::int32_t i = y * w + x;
      if (IsCandidate(type[i])) continue;
      std::int32_t found = 0, source = 0;
      for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
          const std::int32_t j = i + dy * w + dx;
          if (j != i && IsCandidate(type[j])) ++found, source = j;
        }
      if (found != 1) continue;
      number[i] = number[source];
      type[i] = static_cast<std::uint8_t>(type[source] | kHaloBit);
      direction[i] = direction[source];
    }
}

void BuildSingularityWeights(HistogramTables& tables) {
  tables.BuildOddAngleCurve(kSingularityCurve);
  tables.SmoothAngleTable(2);
  for (auto& entry : tables.angle) entry *= 2;
}

void AddSingularityScores(Codex& codex, std::int32_t ringClass) {
  std::uint8_t* flow = BlockPlane(codex, 3, kPlaneFlowDirection);
  std::uint8_t* score = BlockPlane(codex, 3, kPlaneSingularityScore);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  const SectorAngleTerms terms(codex.histogram);
  const EdgeRingLayouts layouts(codex, 3, ringClass, flow);
  for (std::int32_t y = 1; y < h - 1; ++y)
    for (std::int32_t x = 1; x < w - 1; ++x) {
      const std::int32_t mean = LeastSectorAngleMean(codex, terms, flow, 3, x, y, ringClass, layouts);
      if (mean < 0) continue;
      std::uint8_t& s = score[y * w + x];
      s = static_cast<std::uint8_t>(std::clamp(s + mean, 0, 255));
    }
}

void BuildThinningWeights(HistogramTables& tables) {
  tables.BuildOddAngleCurve(kThinningCurve);
  tables.SmoothAngleTable(4);
}

void RefineCandidateDirections(Codex& codex) {
  std::uint8_t* type = BlockPlane(codex, 3, kPlaneIntegralType);
  std::uint8_t* direction = BlockPlane(codex, 3, kPlaneIntegralDirection);
  std::uint8_t* angle = BlockPlane(codex, 3, kPlaneBlockAngle);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  LineTracer tracer(codex);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      type[i] &= static_cast<std::uint8_t>(~kHaloBit);
      if (!IsCandidate(type[i])) continue;
      for (std::int32_t round = 0; round < kRefinementRounds; ++round) {
        const std::int32_t heading = 2 * direction[i];
        std::int32_t total = 0, count = 0;
        codex.ring = {type + i, {angle + i, nullptr, nullptr, nullptr}, x, y, 3};
        tracer.TraceLine(heading, kRefinementLine, 3, [&](std::int32_t step) {
          if (*codex.ring.pointer == 0) {
            total += codex.histogram.angle[static_cast<std::size_t>(90 + AngleDiffAxial(*codex.ring.companions[0], heading))];
            ++count;
          }
          return step >= kRefinementLine - 1 ? 1 : 0;
        });
        if (count != 0) direction[i] = static_cast<std::uint8_t>(NormaliseAngle360(heading + total / (round + count)) / 2);
      }
    }
}

void ReplicateBlockPlaneDown(Codex& codex, std::int32_t key) {
  const std::int32_t w3 = codex.LevelWidth(3);
  const std::uint8_t* coarse = BlockPlane(codex, 3, key);
  for (std::int32_t level = 2; level >= 1; --level) {
    std::uint8_t* fine = codex.AcquireWorkBuffer(level, key);
    const std::int32_t shift = 3 - level, w = codex.LevelWidth(level), h = codex.LevelHeight(level);
    for (std::int32_t y = 0; y < h; ++y) {
      std::uint8_t* row = fine + static_cast<std::ptrdiff_t>(y) * w;
      // A row under the same coarse row as the one above it repeats it.
      if (y > 0 && (y >> shift) == ((y - 1) >> shift)) {
        std::copy_n(row - w, w, row);
        continue;
      }
      const std::uint8_t* source = coarse + static_cast<std::ptrdiff_t>(y >> shift) * w3;
      for (std::int32_t x = 0; x < w; ++x) row[x] = source[x >> shift];
    }
  }
}

void CopyIntegralPlanesDown(Codex& codex) {
  for (const std::int32_t key : {kPlaneIntegralNumber, kPlaneIntegralType, kPlaneIntegralDirection, kPlaneFlowDirection})
    ReplicateBlockPlaneDown(codex, key);
}

void MarkFlowDirections(Codex& codex, std::int32_t ringClass) {
  const std::uint8_t* orientation = BlockPlane(codex, 3, kPlaneBlockAngle);
  const std::uint8_t* strength = BlockPlane(codex, 3, kPlaneCleanStrength);
  std::uint8_t* flow = BlockPlane(codex, 3, kPlaneFlowDirection);
  std::uint8_t* type = BlockPlane(codex, 3, kPlaneIntegralType);
  std::uint8_t* direction = BlockPlane(codex, 3, kPlaneIntegralDirection);
  const bool typing = ringClass == 2;
  SectorAccumulator sectors(codex, 1);
  LoadAngleWeights(sectors, codex.histogram);
  RingPairPlane pairs(codex, sectors, 3, orientation, strength);
  pairs.KeepEdgeRings(codex, ringClass);  // every block's ring is summed
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      const std::uint8_t o = orientation[i];
      AccumulateRing(codex, sectors, typing ? RingSum::SectorVectors : RingSum::AxisVectors, pairs, 3, x, y,
                     ringClass, orientation, strength);
      std::int32_t v[8];
      SectorOrientations(sectors.x.data(), sectors.y.data(), v, o);
      const std::int32_t bend = AngleDiffAxial(v[0], o) - AngleDiffAxial(v[4], o);
      flow[i] = static_cast<std::uint8_t>(NormaliseAngle360(bend > 0 ? o + 90 : o - 90) / 2);
      if (!typing || x == 0 || y == 0 || x == w - 1 || y == h - 1) continue;
      switch (PoincareSum(v)) {
        case -180: type[i] = 8; break;
        case 180: type[i] = 2; break;
        case 360: type[i] = 1; break;
        default: type[i] = 0; break;
      }
      FitIntegralDirection(v, o, type[i], direction[i]);
    }
}

namespace {

// One flood of the non-maximum suppression from a candidate block.
class CandidateFlood {
 public:
  CandidateFlood(Codex& codex, std::uint8_t stamp, std::int32_t start)
      : type_(BlockPlane(codex, 3, kPlaneIntegralType)),
        direction_(BlockPlane(codex, 3, kPlaneIntegralDirection)),
        score_(BlockPlane(codex, 3, kPlaneSingularityScore)),
        visited_(BlockPlane(codex, 3, kPlaneFloodStamp)),
        w_(codex.LevelWidth(3)),
        h_(codex.LevelHeight(3)),
        stamp_(stamp),
        start_(start),
        best_(start),
        largest_(score_[start]) {
    visited_[start] = stamp;
  }

  // Best candidate reached from the start block.
  std::int32_t Run() {
    Walk(start_ % w_, start_ / w_, kFloodDepth);
    return best_;
  }

 private:
  void Walk(std::int32_t x, std::int32_t y, std::int32_t depth) {
    if (depth == 0) return;
    static constexpr std::int32_t kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    for (int d = 0; d < 8; ++d) {
      const std::int32_t nx = x + kDx[d], ny = y + kDy[d];
      if (nx < 1 || ny < 1 || nx > w_ - 2 || ny > h_ - 2) continue;
      if (Enter(ny * w_ + nx)) Walk(nx, ny, depth - 1);
    }
  }

  bool Enter(std::int32_t i) {
    if (visited_[i] == stamp_ || score_[i] < largest_ * kFloodScorePercent / 100) return false;
    const bool candidate = IsCandidate(type_[i]);
    if (candidate) {
      if (type_[i] != type_[start_]) return false;
      if (type_[i] == 2 && AngleDistance(2 * direction_[i], 2 * direction_[start_]) >= kCoreDirectionLimit) return false;
    }
    visited_[i] = stamp_;
    largest_ = std::max<std::int32_t>(largest_, score_[i]);
    if (candidate && score_[i] >= score_[best_]) best_ = i;
    return true;
  }

  const std::uint8_t* type_;
  const std::uint8_t* direction_;
  const std::uint8_t* score_;
  std::uint8_t* visited_;
  std::int32_t w_, h_;
  std::uint8_t stamp_;
  std::int32_t start_, best_, largest_;
};

}  // namespace

std::int32_t SuppressWeakerCandidates(Codex& codex, std::int32_t& stamp) {
  std::uint8_t* type = BlockPlane(codex, 3, kPlaneIntegralType);
  std::uint8_t* score = BlockPlane(codex, 3, kPlaneSingularityScore);
  std::uint8_t* visited = BlockPlane(codex, 3, kPlaneFloodStamp);
  const std::int32_t blocks = codex.LevelPixels(3);
  std::int32_t removed = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (std::int32_t i = 0; i < blocks; ++i) {
      if (!IsCandidate(type[i])) continue;
      // After 254 the stamps start again at 1: old stamps are cleared so
      // that no block counts as visited by a flood that never reached it.
      if (++stamp > kFloodDepth) {
        stamp = 1;
        std::fill(visited, visited + blocks, std::uint8_t{0});
      }
      const std::int32_t best = CandidateFlood(codex, static_cast<std::uint8_t>(stamp), i).Run();
      if (best == i) continue;
      score[best] = static_cast<std::uint8_t>(std::min(score[best] + 1, 255));
      type[i] = 0;
      ++removed;
      changed = true;
    }
  }
  return removed;
}

void MarkIntegralCandidates(Codex& codex) {
  MarkReliableBlocks(codex);
  codex.BeginStage(kStageIntegralCandidates);
  BlockPlane(codex, 3, kPlaneBlockAngle);
  BlockPlane(codex, 3, kPlaneCleanStrength);
  const std::size_t blocks = static_cast<std::size_t>(codex.LevelPixels(3));
  const auto fill = [&](std::int32_t key, std::uint8_t value) {
    std::uint8_t* plane = codex.AcquireWorkBuffer(3, key);
    std::fill(plane, plane + blocks, value);
  };
  fill(kPlaneIntegralNumber, kNoNumber);
  fill(kPlaneIntegralType, 0);
  fill(kPlaneIntegralDirection, 0);
  fill(kPlaneFloodStamp, 0);
  fill(kPlaneSingularityScore, kInitialScore);
  fill(kPlaneFlowDirection, 0);
  std::int32_t stamp = 0;  // the first flood takes stamp 1
  BuildSingularityWeights(codex.histogram);
  for (std::int32_t k = 0; k < 3; ++k) {
    MarkFlowDirections(codex, k);
    AddSingularityScores(codex, k);
  }
  BuildThinningWeights(codex.histogram);
  for (int cycle = 0; cycle < 2; ++cycle) {
    SuppressWeakerCandidates(codex, stamp);
    NumberIntegralCandidates(codex);
    SpreadCandidateHalo(codex);
    RefineCandidateDirections(codex);
  }
  CopyIntegralPlanesDown(codex);
  codex.ReleaseWorkBuffer(3, kPlaneSingularityScore);
  codex.ReleaseWorkBuffer(3, kPlaneFloodStamp);
}

}  // namespace wizard77
