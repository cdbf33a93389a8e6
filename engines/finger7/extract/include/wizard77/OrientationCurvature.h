// Stage 13: how much the ridge flow bends around each level-3 block and on
// which side (planes 49 and 48), carried down to levels 2 and 1.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageOrientationCurvature = 13;
inline constexpr std::int32_t kCurvatureRingClass = 1;

// Level 3, every block: the orientations ahead and behind along the block's
// orientation (plane 36, weighted by plane 112 over the ring of class 1)
// give the flow direction (plane 240, 2-degree units, turned toward the side
// that bends more) and the curvature (plane 49).
void MeasureAxisBends(Codex& codex);

// Runs stage 13 (stage 12 first when plane 36 of level 3 is missing): planes
// 49 and 48 of levels 3, 2 and 1.
void MeasureOrientationCurvature(Codex& codex);

}  // namespace wizard77
