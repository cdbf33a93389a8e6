// Stage 2: the pre-filtered grey image and the four mapped directional
// derivative planes of level 0.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageDirectionalPlanes = 2;

inline constexpr std::int32_t kPlaneInput = 0;
inline constexpr std::int32_t kPlaneFiltered = 1;
inline constexpr std::int32_t kPlaneVertical = 9;     // bottom row minus top row
inline constexpr std::int32_t kPlaneDiagonal135 = 10; // lower-left minus upper-right
inline constexpr std::int32_t kPlaneHorizontal = 11;  // left column minus right column
inline constexpr std::int32_t kPlaneDiagonal45 = 12;  // upper-left minus lower-right

inline constexpr char kExcludedBlock = '@';
inline constexpr std::int32_t kClipPermille = 7;
inline constexpr std::int32_t kMaxRaisedClip = 251;
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> kDerivativeCurve{{{0, 0}, {32, 16}, {127, 127}}};

// Results of the shaping step, returned to the caller.
struct DerivativeShaping {
  std::int32_t clip = 0;
  std::int32_t gain = 0;
  std::array<std::int32_t, 256> curve{};  // smoothed curve minus 127
};

// Runs stage 2 on the codex's level-0 plane 0: exclusion mask, rank
// pre-filter (plane 1, only when missing) and planes 9..12. Throws
// ExtractionError(kMissingPlane) when plane 0 is missing.
DerivativeShaping BuildDirectionalPlanes(Codex& codex);

}  // namespace wizard77
