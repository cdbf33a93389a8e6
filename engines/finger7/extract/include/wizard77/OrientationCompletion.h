// Stage 11: the completed level-3 block orientation (plane 35): the integral
// model and the mark-up orientations fix blocks, fill sweeps complete the
// rest from known neighbours, and the confident region is re-judged while
// the total agreement grows.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageOrientationCompletion = 11;
inline constexpr std::int32_t kPlaneFinalOrientation = 35;
inline constexpr std::int32_t kPlaneMarkupOrientation = 132;
inline constexpr std::int32_t kPlaneFillState = 240;
inline constexpr std::int32_t kPlaneBestOrientation = 241;
inline constexpr std::int32_t kPlaneBestScore = 242;
inline constexpr std::uint8_t kFlagConfident = 8;
inline constexpr std::uint8_t kFlagFixed = 16;
inline constexpr std::uint8_t kKnown = 0;
inline constexpr std::uint8_t kFilledNow = 7;
inline constexpr std::uint8_t kUnknown = 255;
inline constexpr std::uint8_t kNoMarkup = 255;
inline constexpr std::int32_t kModelRingClass = 2;
inline constexpr std::int32_t kModelLine = 2;
inline constexpr std::int32_t kFirstAngleLimit = 66;
inline constexpr std::int32_t kCompletionCycles = 3;
inline constexpr std::int32_t kRegionConfidencePercent = 85;
inline constexpr std::int32_t kGapConfidencePercent = 92;
inline constexpr std::int32_t kFewFixedBlocks = 4;
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kCompletionCurve{{{0, 0}, {11, 9}, {64, 6}, {90, 0}}};

// Acceptance of a mask of known neighbours (bit k: neighbour k, E, SE, S, SW,
// W, NW, N, NE): 0 refuses; the low four bits times 22.5 degrees give the
// direction of the pattern.
extern const std::array<std::uint8_t, 256> kNeighbourAcceptance;
// Direction in whole degrees of an acceptance entry's pattern.
constexpr std::int32_t PatternDirection(std::uint8_t entry) { return (entry & 15) * 45 / 2; }

// Curve C into the angle table (smoothed with half-width 4).
void BuildCompletionWeights(HistogramTables& tables);
// round(score x cos(2 x difference)) from the radial table; a score of 255
// reads the table's last radius, 254.
std::int32_t ProjectedScore(const CWork& tables, std::int32_t score, std::int32_t difference);
// Plane 132 from the mark-up list (plane 35 and flag 16 follow in
// ImposeMarkupOrientations).
void MarkMarkupOrientations(Codex& codex);
// Blocks with a mark-up orientation take it into plane 35 and flag 16.
void ImposeMarkupOrientations(Codex& codex);
// The eight model lines of every block typed exactly 1, 2 or 8 in plane 129:
// plane 35 and flag 16 on their blocks.
void ImposeIntegralModels(Codex& codex);
// One fill sweep over plane 240 with the angle limit; true when it filled a
// block.
bool FillSweep(Codex& codex, std::int32_t limit);
// Fill sweeps from angle limit 66 down by 2 per sweep while a sweep fills
// or the limit is above 0; returns the sweeps.
std::int32_t FillOrientations(Codex& codex);
// Re-judges flag 8 of the region and gap blocks from the per-direction
// planes; returns the total projection of the best directions.
std::int64_t RejudgeConfidence(Codex& codex);
// The stage: runs stage 10 when plane 129 of level 3 is missing.
void CompleteOrientationField(Codex& codex);

}  // namespace wizard77
