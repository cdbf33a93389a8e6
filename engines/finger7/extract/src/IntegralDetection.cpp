/*
 * Turns blocks of level 1 typed 1, 2 or 8 into the short list of integrals kept in the codex.
 * DetectIntegrals drives the run: it makes sure the orientation field exists, fills the angle
 * table, collects the best block for each candidate number, then has the candidates merged,
 * rescored on level 3 and selected. The steps hand data on through numbered work buffers, the
 * shared histogram tables and the ring cursor of the codex, so their order matters. The planes are
 * released last because the scoring still reads them.
 */
#include "wizard77/IntegralDetection.h"

#include <algorithm>
#include <string>

#include "wizard77/Angles.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/OrientationField.h"
#include "wizard77/RingSectors.h"
#include "wizard77/SectorAccumulator.h"

namespace wizard77 {

namespace {

const std::uint8_t* RequirePlane(Codex& codex, std::int32_t key) {
  const std::uint8_t* plane = codex.FindWorkBuffer(3, key);
  if (plane == nullptr) codex.Fail(kMissingPlane, "integral detection needs plane " + std::to_string(key) + " at level 3");
  return plane;
}

}  // namespace

// The result scales the measure byte and the selection thresholds, so acceptance follows the
// strength of the image at hand. It reuses the shared histogram, which is why the table is cleared
// first.
std::int32_t StrengthReference(Codex& codex) {
  const std::uint8_t* strength = RequirePlane(codex, kPlaneRidgeStrength);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  HistogramTables& histogram = codex.histogram;
  histogram.Clear();
  // The outermost rows and columns are left out; a level of 10 by 10 blocks contributes 64 counts.
  for (std::int32_t y = 1; y < h - 1; ++y)
    for (std::int32_t x = 1; x < w - 1; ++x) ++histogram.table[strength[y * w + x]];
  return UpperTailLevel(histogram.table.data(), kStrengthTailPercent);
}

// Overwrites the quality byte with the mean strength on the ring and fills the measure byte from
// the flagged ring positions. The qualities from the collection are lost here, so anything that
// needs them has to run earlier.
void ScoreCandidateRings(Codex& codex, IntegralList& candidates, std::int32_t s16) {
  std::uint8_t* strength = const_cast<std::uint8_t*>(RequirePlane(codex, kPlaneRidgeStrength));
  std::uint8_t* flags = const_cast<std::uint8_t*>(RequirePlane(codex, kPlaneBlockFlags));
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  std::int64_t sum = 0;
  std::int32_t positions = 0, flagged = 0;
  // The callback holds references to locals of this function, so it must be removed on each way
  // out, including the exception path below.
  codex.OnRingPosition = [&](std::int32_t, std::int32_t) {
    sum += *codex.ring.pointer;
    ++positions;
    flagged += (*codex.ring.companions[0] & (kFlagReliable | kFlagGapFilled)) != 0;
  };
  try {
    for (auto& c : candidates) {
      sum = positions = flagged = 0;
      const std::int32_t bx = c.x / 8, by = c.y / 8;
      // The sign is tested on the pixel position because division truncates towards zero: x = -5
      // would otherwise pass as block 0. A candidate outside the level visits no position and ends
      // with both bytes 0.
      if (c.x >= 0 && c.y >= 0 && bx < w && by < h) {
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(by) * w + bx;
        // Strength and flags start at the same block offset, since the callback reads one through
        // the pointer and the other through the first companion.
        codex.ring = {strength + offset, {flags + offset, nullptr, nullptr, nullptr}, bx, by, 3};
        codex.WalkNeighbourRing(3, 1, kIntegralRingClass);
      }
      // With 48 flagged positions and s16 = 120 the measure is 48 * 120 / 96 = 60.
      c.b[kMeasureByte] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{flagged} * s16 / 96, 0, 255));
      c.b[kQualityByte] = static_cast<std::uint8_t>(positions ? std::clamp<std::int64_t>(sum / positions, 0, 255) : 0);
    }
  } catch (...) {
    codex.ResetCallbacks();
    throw;
  }
  codex.ResetCallbacks();
}

// Merging comes before scoring because it compares the collected qualities and drops candidates
// whose quality is 0. Selection then blends the two bytes that the ring scoring wrote.
void DetectIntegralsFromCandidates(Codex& codex, IntegralList candidates) {
  if (candidates.size() > kMaxCandidates) candidates.resize(kMaxCandidates);
  const std::int32_t s16 = StrengthReference(codex);
  MergeCandidates(candidates);
  ScoreCandidateRings(codex, candidates, s16);
  codex.integrals = SelectIntegrals(candidates, s16, codex.kindLetter);
  // The same 63 / 255 scale that SelectIntegrals applies to its qualities, so s16 = 200 becomes
  // 49.
  AddReferenceIntegral(codex.integrals, s16 * 63 / 255);
  ClassifyPattern(codex);
  // Counted last, after the steps that are handed the list or the whole codex.
  codex.integralCount = static_cast<std::int32_t>(codex.integrals.size());
}

namespace {

bool IsCandidateType(std::uint8_t type) { return type == 1 || type == 2 || type == 8; }

std::uint8_t* CandidateLevelPlane(Codex& codex, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(kCandidateLevel, key);
  if (plane == nullptr) codex.Fail(kMissingPlane, "integral detection needs plane " + std::to_string(key) + " at level 1");
  return plane;
}

// Runs onPosition(value) over the ring around (x, y) of level 1 of plane.
template <typename OnPosition>
void WalkCandidateRing(Codex& codex, std::uint8_t* plane, std::int32_t x, std::int32_t y, OnPosition&& onPosition) {
  std::uint8_t* centre = plane + static_cast<std::ptrdiff_t>(y) * codex.LevelWidth(kCandidateLevel) + x;
  codex.ring = {centre, {}, x, y, kCandidateLevel};
  codex.VisitNeighbourRing(kCandidateLevel, 1, kIntegralRingClass,
                           [&](std::int32_t, std::int32_t, std::ptrdiff_t at) { onPosition(centre[at]); });
}

}  // namespace

namespace {

// The flow axis of every marked block of level 1, from its ring's axis sums.
void MarkCandidateAxes(Codex& codex, const std::uint8_t* orientation, const std::uint8_t* strength,
                       const std::uint8_t* type, std::uint8_t* axis) {
  const std::int32_t w = codex.LevelWidth(kCandidateLevel), h = codex.LevelHeight(kCandidateLevel);
  // One accumulator serves all blocks; its weights are loaded once, ahead of the scan.
  SectorAccumulator sectors(codex, 1);
  LoadCosineWeights(sectors, codex);
  const RingPairPlane pairs(codex, sectors, kCandidateLevel, orientation, strength);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      // Blocks on the rings around candidates are nonzero by now as well, so they receive an axis
      // too.
      if (type[i] == 0) continue;
      AccumulateRing(codex, sectors, RingSum::AxisVectors, pairs, kCandidateLevel, x, y, kIntegralRingClass,
                     orientation, strength);
      std::int32_t v[8];
      SectorOrientations(sectors.x.data(), sectors.y.data(), v, orientation[i]);
      const std::int32_t o = orientation[i];
      // Turns the orientation by a quarter to the side chosen by comparing sectors 0 and 4; a tie
      // takes o - 90.
      const std::int32_t turned = AngleDiffAxial(v[0], o) > AngleDiffAxial(v[4], o) ? o + 90 : o - 90;
      // Stored in units of two degrees so that a full circle fits a byte: o = 30 turned to -60
      // becomes 300 and is stored as 150.
      axis[i] = static_cast<std::uint8_t>(NormaliseAngle360(turned) / 2);
    }
}

}  // namespace

// Fills the angle table of the shared histogram, which SectorAngleTerms is built from during the
// collection, so this has to run first.
void BuildCandidateScoreWeights(HistogramTables& tables) {
  tables.BuildOddAngleCurve(kSingularityCurve);
  tables.SmoothAngleTable(1);
  for (auto& entry : tables.angle) entry *= 2;
}

// Works in separate full scans, because the score of a candidate needs the axes of its whole ring,
// and those need the ring marks to be complete.
IntegralList CollectIntegralCandidates(Codex& codex) {
  std::uint8_t* orientation = CandidateLevelPlane(codex, kPlaneFieldOrientation);
  std::uint8_t* strength = CandidateLevelPlane(codex, kPlaneFieldStrength);
  std::uint8_t* type = CandidateLevelPlane(codex, kPlaneIntegralType);
  std::uint8_t* axis = CandidateLevelPlane(codex, kPlaneFlowDirection);
  std::uint8_t* number = CandidateLevelPlane(codex, kPlaneIntegralNumber);
  std::uint8_t* direction = CandidateLevelPlane(codex, kPlaneIntegralDirection);
  std::uint8_t* quality = codex.AcquireWorkBuffer(kCandidateLevel, kPlaneSingularityScore);
  const std::int32_t w = codex.LevelWidth(kCandidateLevel), h = codex.LevelHeight(kCandidateLevel);

  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      if (IsCandidateType(type[i]))
        WalkCandidateRing(codex, type, x, y, [](std::uint8_t& mark) {
          // Only empty blocks are marked, so a neighbouring candidate keeps its type.
          if (mark == 0) mark = kRingMark;
        });
      quality[i] = kInitialQuality;
    }

  MarkCandidateAxes(codex, orientation, strength, type, axis);

  const SectorAngleTerms terms(codex.histogram);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      if (!IsCandidateType(type[y * w + x])) continue;
      const std::int32_t mean = LeastSectorAngleMean(codex, terms, axis, kCandidateLevel, x, y, kIntegralRingClass);
      std::uint8_t& q = quality[y * w + x];
      // The sum saturates at 255 instead of wrapping in the byte; a mean of 0 or less leaves the
      // initial quality.
      if (mean > 0) q = static_cast<std::uint8_t>(std::min(q + mean, 255));
    }

  IntegralList candidates(kMaxCandidates);
  std::size_t count = 0;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      // The number indexes the candidate list, so numbers beyond its size are skipped.
      if (!IsCandidateType(type[i]) || number[i] >= kMaxCandidates) continue;
      finger7::FeatureRecord& record = candidates[number[i]];
      // Several blocks may share a number and the best one represents it. On equal quality the
      // later block in scan order wins.
      if (quality[i] < record.b[kQualityByte]) continue;
      // Converts to level 0 pixels, choosing the odd pixel of each pair: x = 10 gives 21.
      record.x = 2 * x + 1;
      record.y = 2 * y + 1;
      record.b[kQualityByte] = quality[i];
      record.b[kKindByte] = type[i];
      record.b[kDirectionByte] = direction[i];
      // The list reaches up to the highest number seen, so a number without a block leaves an
      // unfilled record in between.
      count = std::max<std::size_t>(count, number[i] + 1u);
    }
  candidates.resize(count);
  return candidates;
}

void ReleaseIntegralPlanes(Codex& codex) {
  static constexpr std::int32_t kReleased[] = {kPlaneSingularityScore, 113, 114, kPlaneRidgeStrength,
                                               kPlaneFieldOrientation, 33, kPlaneIntegralDirection,
                                               kPlaneIntegralType, kPlaneFieldStrength, kPlaneFlowDirection, 160,
                                               kPlaneIntegralNumber};
  // Level 0 is not touched here.
  for (std::int32_t level = 3; level >= 1; --level)
    for (const std::int32_t key : kReleased) codex.ReleaseWorkBuffer(level, key);
}

void DetectIntegrals(Codex& codex) {
  // The plane tested here is also on the release list, so it serves this run and is given back at
  // its end.
  if (codex.FindWorkBuffer(3, kPlaneFieldStrength) == nullptr) EstimateOrientationField(codex);
  codex.BeginStage(kStageIntegralDetection);
  codex.integrals.clear();
  codex.integralCount = 0;
  BuildCandidateScoreWeights(codex.histogram);
  IntegralList candidates = CollectIntegralCandidates(codex);
  DetectIntegralsFromCandidates(codex, std::move(candidates));
  ReleaseIntegralPlanes(codex);
}

}  // namespace wizard77
