// Stage 4: grey opening of the level-3 block strength; blocks standing out
// from the opened plane by the adaptive threshold or more keep the opened
// value.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageStrengthPeaks = 4;
inline constexpr std::int32_t kBlockLevel = 3;
inline constexpr std::int32_t kPlaneBlockOrientation = 33;
inline constexpr std::int32_t kPlaneChosenStrength = 112;
inline constexpr std::int32_t kPlaneCleanStrength = 114;
inline constexpr std::int32_t kPlaneScratchA = 240;
inline constexpr std::int32_t kPeakTailPercent = 4;

// Per pixel off the border of the w x h plane, the second smallest
// (lowest) or second largest of its 3 x 3 window: ranks 1 and 7 of the
// nine values in ascending order; 0 on the border.
void SecondOfWindows(const std::uint8_t* plane, std::int32_t w, std::int32_t h, bool lowest, std::uint8_t* out);

// Writes plane 114 of level 3 from plane 112 and returns the threshold T.
// Runs stage 3 first when plane 33 of level 3 is missing.
std::int32_t SuppressStrengthPeaks(Codex& codex);

}  // namespace wizard77
