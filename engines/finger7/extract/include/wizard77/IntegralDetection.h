// Integral detection from a candidate list: the strength reference S16 of the
// level-3 ridge strength, merging, ring scores, selection, the reference
// integral and the pattern class.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>

#include "wizard77/IntegralSelection.h"

namespace wizard77 {

inline constexpr std::int32_t kPlaneRidgeStrength = 115;
inline constexpr std::int32_t kPlaneBlockFlags = 128;
inline constexpr std::uint8_t kFlagReliable = 0x02;
inline constexpr std::uint8_t kFlagGapFilled = 0x04;
inline constexpr std::int32_t kIntegralRingClass = 4;
inline constexpr std::int32_t kStrengthTailPercent = 16;

// UpperTailLevel (16 %) of plane 115 over the interior blocks of level 3.
std::int32_t StrengthReference(Codex& codex);
// Ring mean of plane 115 into the quality byte and flagged positions x S16 /
// 96 into the measure byte, around each candidate's level-3 block; a ring
// with no position inside the level gives quality 0.
void ScoreCandidateRings(Codex& codex, IntegralList& candidates, std::int32_t s16);
// Merges, scores and selects the candidates into codex.integrals, adds the
// reference integral and sets the class word and byte. Needs planes 115 and
// 128 at level 3 (ExtractionError(kMissingPlane) otherwise).
void DetectIntegralsFromCandidates(Codex& codex, IntegralList candidates);

inline constexpr std::int32_t kStageIntegralDetection = 8;
inline constexpr std::int32_t kCandidateLevel = 1;
inline constexpr std::uint8_t kRingMark = 64;
inline constexpr std::uint8_t kInitialQuality = 4;

// Fills the angle table of the candidate scores (curve A smoothed with
// half-width 1, doubled).
void BuildCandidateScoreWeights(HistogramTables& tables);
// The four level-1 scans: ring marks (64) around candidate pixels of plane
// 129, axes (plane 48) of marked pixels from planes 34 and 144, sector scores
// (plane 240) and the best-scored pixel of each candidate number (plane 152)
// as a record at the pixel centre in level-0 pixels. Needs planes 34, 144,
// 129, 48, 152 and 37 of level 1.
IntegralList CollectIntegralCandidates(Codex& codex);
// Releases the planes of stages 3 to 8 that later stages do not read, at
// levels 3, 2 and 1.
void ReleaseIntegralPlanes(Codex& codex);
// Stage 8: runs stage 7 when plane 144 of level 3 is missing, then selects
// the integrals, adds the reference integral and classifies the pattern.
void DetectIntegrals(Codex& codex);

}  // namespace wizard77
