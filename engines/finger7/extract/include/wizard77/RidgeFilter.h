// Stage 16: the signed ridge contrast of the level-3 blocks, filtered from
// level 3 down to level 1 by the twelve directional kernels (planes 145,
// 147 and 57 of levels 3, 2, 1).
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageRidgeFilter = 16;
inline constexpr std::int32_t kPlaneRidgeResponse = 145;
inline constexpr std::int32_t kPlaneRidgeQuality = 147;
inline constexpr std::int32_t kPlanePeriodCode = 57;
inline constexpr std::int32_t kPlaneSignedContrast = 240;
inline constexpr std::int32_t kPlaneWorkingPeriodCode = 241;

// (period - 4) * 8: 0 for 4 px, 104 for 17 px.
std::int32_t PeriodCode(std::int32_t period);

// Level 3 planes 240 (contrast of plane 116 turned by the angles of planes
// 118 and 117, offset 127) and 241 (period code of plane 56).
void BuildSignedContrast(Codex& codex);

// At the level: plane 145 = the least of the twelve kernel responses of
// plane 240 (scaled toward 127 on the one-pixel border), plane 57 = the
// mean period code of the eight neighbours (plane 241 on the border), plane
// 147 = quality 0..63; above level 1 the results become planes 240 and 241
// of the finer level, in the active kernel table's forms (Kernels.h).
void FilterRidgeLevel(Codex& codex, std::int32_t level);

// Runs stage 16 (stage 15 first when plane 118 of level 3 is missing).
void DirectionalRidgeFilter(Codex& codex);

}  // namespace wizard77
