// Carry-down of the level-3 curvature and side planes to levels 2 and 1.
#pragma once

#include <cstdint>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kPlaneCurvature = 49;
inline constexpr std::int32_t kPlaneCurvatureSide = 48;
inline constexpr std::int32_t kPlaneCurvatureCopy = 241;

// For coarse level 3 then 2: replicates planes 48 and 49 onto the 2 x 2 area
// of the finer level, then smooths plane 49 off the one-pixel frame with the
// 1-2-1 kernel over the replicated copy. Plane 241 of levels 2 and 1 is
// released at the end.
void CarryCurvatureDown(Codex& codex);

}  // namespace wizard77
