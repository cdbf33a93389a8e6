// Stage 19: the ridge image of stage 18 thinned to a skeleton, repaired
// (spurs, crossings, gaps between endings), thinned again where the repair
// changed it, and its endings and junctions marked by their distance from
// the edge of the usable area (plane 164 of level 1).
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageRidgeSkeleton = 19;
inline constexpr std::int32_t kPlaneSkeletonBlocks = 162;
inline constexpr std::int32_t kPlaneEndingMarks = 164;
inline constexpr std::uint8_t kClassMarked = 4;
inline constexpr std::uint8_t kClassRepaired = 32;
inline constexpr std::uint8_t kEndingNearEdge = 8;
inline constexpr std::uint8_t kMinutiaNearEdge = 4;
inline constexpr std::uint8_t kMinutiaInside = 2;

// Repairs of the skeleton in plane 4 of level 0, each a scan over all its
// pixels with the period (plane 56) and orientation (plane 36) of the
// pixel's level-1 block.
// Spurs at the endings, pruned against the block orientation.
void PruneSkeletonSpurs(Codex& codex);
// Junctions with four branches (from half a period + 2 down to 1 deep)
// replaced by the two lines that follow the orientation better.
void ResolveSkeletonCrossings(Codex& codex);
// Endings joined to an ending within about a period ahead (±60 degrees) whose
// ridge runs on in the same direction.
void JoinRidgeGaps(Codex& codex);

// Plane 164 of level 1: 8 where an ending lies within 0.7 periods of the
// usable edge, else 4 where an ending or junction lies within 11/7 periods
// of it, else 2; plane 162 = 255 on blocks holding a skeleton pixel.
void MarkRidgeEndings(Codex& codex);

// Between the two thinnings: blocks within one block of a repaired block
// (bit 32) lose their finished bit unless unusable, and every block loses
// bit 32. classes is w1 x h1.
void ReopenAroundRepairs(std::uint8_t* classes, std::int32_t w1, std::int32_t h1);

// Runs stage 19 (stage 18 first when plane 163 of level 1 is missing).
void ThinRidgeSkeleton(Codex& codex);

}  // namespace wizard77
