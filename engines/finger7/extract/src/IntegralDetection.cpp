#include "wizard77/IntegralDetection.h"

#include <algorithm>
#include <string>

namespace wizard77 {

namespace {

const std::uint8_t* RequirePlane(Codex& codex, std::int32_t key) {
  const std::uint8_t* plane = codex.FindWorkBuffer(3, key);
  if (plane == nullptr) codex.Fail(-5, "integral detection needs plane " + std::to_string(key) + " at level 3");
  return plane;
}

}  // namespace

std::int32_t StrengthReference(Codex& codex) {
  const std::uint8_t* strength = RequirePlane(codex, kPlaneRidgeStrength);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  HistogramTables& histogram = codex.histogram;
  histogram.Clear();
  for (std::int32_t y = 1; y < h - 1; ++y)
    for (std::int32_t x = 1; x < w - 1; ++x) ++histogram.table[strength[y * w + x]];
  return UpperTailLevel(histogram.table.data(), kStrengthTailPercent);
}

void ScoreCandidateRings(Codex& codex, IntegralList& candidates, std::int32_t s16) {
  std::uint8_t* strength = const_cast<std::uint8_t*>(RequirePlane(codex, kPlaneRidgeStrength));
  std::uint8_t* flags = const_cast<std::uint8_t*>(RequirePlane(codex, kPlaneBlockFlags));
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  std::int64_t sum = 0;
  std::int32_t positions = 0, flagged = 0;
  codex.OnRingPosition = [&](std::int32_t, std::int32_t) {
    sum += *codex.ring.pointer;
    ++positions;
    flagged += (*codex.ring.companions[0] & (kFlagReliable | kFlagGapFilled)) != 0;
  };
  try {
    for (auto& c : candidates) {
      sum = positions = flagged = 0;
      const std::int32_t bx = c.x / 8, by = c.y / 8;
      if (c.x >= 0 && c.y >= 0 && bx < w && by < h) {
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(by) * w + bx;
        codex.ring = {strength + offset, {flags + offset, nullptr, nullptr, nullptr}, bx, by, 3};
        codex.WalkNeighbourRing(3, 1, kIntegralRingClass);
      }
      c.b[kMeasureByte] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{flagged} * s16 / 96, 0, 255));
      c.b[kQualityByte] = static_cast<std::uint8_t>(positions ? std::clamp<std::int64_t>(sum / positions, 0, 255) : 0);
    }
  } catch (...) {
    codex.ResetCallbacks();
    throw;
  }
  codex.ResetCallbacks();
}

void DetectIntegralsFromCandidates(Codex& codex, IntegralList candidates) {
  if (candidates.size() > kMaxCandidates) candidates.resize(kMaxCandidates);
  const std::int32_t s16 = StrengthReference(codex);
  MergeCandidates(candidates);
  ScoreCandidateRings(codex, candidates, s16);
  codex.integrals = SelectIntegrals(candidates, s16, codex.kindLetter);
  AddReferenceIntegral(codex.integrals, s16 * 63 / 255);
  ClassifyPattern(codex);
  codex.integralCount = static_cast<std::int32_t>(codex.integrals.size());
}

}  // namespace wizard77
