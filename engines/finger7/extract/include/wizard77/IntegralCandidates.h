// Stage 6: integral candidates on the level-3 blocks by the Poincare index of
// the block orientations, their singularity scores, thinning, numbering,
// halo and directions, and the per-block flow direction.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kPlaneIntegralType = 129;
inline constexpr std::int32_t kPlaneIntegralNumber = 152;
inline constexpr std::int32_t kPlaneIntegralDirection = 37;
inline constexpr std::int32_t kPlaneFlowDirection = 48;
inline constexpr std::uint8_t kHaloBit = 128;
inline constexpr std::uint8_t kNoNumber = 255;
inline constexpr std::int32_t kMaxNumberedCandidates = 240;

// Numbers the candidates (types 1, 2, 8) off the one-block border of level 3
// in scan order, at most 240; every other block gets 255. Returns the count.
std::int32_t NumberIntegralCandidates(Codex& codex);
// A non-candidate block off the border with exactly one candidate among its
// eight neighbours takes its number, type with bit 128 and direction.
void SpreadCandidateHalo(Codex& codex);
inline constexpr std::int32_t kPlaneBlockAngle = 33;
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kThinningCurve{{{0, 0}, {10, 10}, {45, 1}, {90, 0}}};
inline constexpr std::int32_t kRefinementLine = 4;
inline constexpr std::int32_t kRefinementRounds = 4;

inline constexpr std::int32_t kPlaneSingularityScore = 240;
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kSingularityCurve{{{0, 0}, {20, 13}, {45, 45}, {90, 8}}};

// Fills the angle weight table of the candidate passes (curve A, smoothed
// with half-width 2, doubled).
void BuildSingularityWeights(HistogramTables& tables);
// Every block off the one-block border of level 3: walks the ring of
// ringClass over the flow plane 48 and adds the least sector sum of
// AccumulateSectorAngles per visited position to plane 240 (saturating at
// 255; a ring with no position inside the level adds nothing).
void AddSingularityScores(Codex& codex, std::int32_t ringClass);
// Fills the angle weight table of the thinning steps (curve B, smoothed with
// half-width 4).
void BuildThinningWeights(HistogramTables& tables);
// In row order: clears the halo bit of every block; a block of type 1, 2 or
// 8 then turns its direction (plane 37) four times by the weighted mean
// axial deviation of the plane-33 orientations of the untyped blocks on a
// 4-step line along it. Uses the angle weight table as it stands.
void RefineCandidateDirections(Codex& codex);
// Copies plane key of level 3 onto the 2 x 2 and 4 x 4 areas of levels 2
// and 1.
void ReplicateBlockPlaneDown(Codex& codex, std::int32_t key);
// The same for planes 152, 129, 37 and 48.
void CopyIntegralPlanesDown(Codex& codex);

inline constexpr std::int32_t kStageIntegralCandidates = 6;
inline constexpr std::int32_t kPlaneFloodStamp = 241;
inline constexpr std::int32_t kFloodDepth = 254;
inline constexpr std::int32_t kFloodScorePercent = 62;
inline constexpr std::int32_t kCoreDirectionLimit = 120;
inline constexpr std::uint8_t kInitialScore = 4;

// Every block of level 3: flow direction (plane 48) from the ring of
// ringClass over planes 33 and 114 with the angle weight table; with ring
// class 2 also the Poincare type (plane 129, never on the border) and the
// fitted direction (plane 37) of typed blocks.
void MarkFlowDirections(Codex& codex, std::int32_t ringClass);
// Non-maximum suppression of the candidates by floods over plane 240 (scores)
// stamped in plane 241, repeated until a scan changes nothing; stamp is the
// last stamp used (1..254). Returns the number of candidates removed.
std::int32_t SuppressWeakerCandidates(Codex& codex, std::int32_t& stamp);
// The stage: runs stage 5, then builds planes 129, 152, 37 and 48 at levels
// 3, 2 and 1. Needs planes 33 and 114 of level 3.
void MarkIntegralCandidates(Codex& codex);

}  // namespace wizard77
