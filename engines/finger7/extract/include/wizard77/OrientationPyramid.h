// Stage 12: the completed level-3 block orientation as a doubled-angle
// vector whose length says how well the block's pixels agree, carried down to
// levels 2 and 1 with orientation-steered smoothing (plane 36).
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "wizard77/Codex.h"
#include "wizard77/OrientationCompletion.h"

namespace wizard77 {

inline constexpr std::int32_t kStageOrientationPyramid = 12;
inline constexpr std::int32_t kPlanePyramidOrientation = 36;
inline constexpr std::int32_t kPlaneDisagreement = 117;
inline constexpr std::int32_t kPlaneVectorX = 240;
inline constexpr std::int32_t kPlaneVectorY = 241;
inline constexpr std::int32_t kPlanePixelStrength = 242;
inline constexpr std::int32_t kPlanePixelDirection = 243;
inline constexpr std::int32_t kPlaneKeptPixelDirection = 272;
inline constexpr std::int32_t kPlaneKeptPixelStrength = 273;
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> kPixelWeightCurve{{{9, 0}, {60, 90}, {255, 255}}};
inline constexpr std::int32_t kPixelWeightSmoothing = 7;

// Level 3, every block: plane 117 (disagreement of the per-direction
// results), plane 36 = plane 35 and the block vector in planes 240 and 241
// (value + 127) from the level-0 pixel planes 243 and 242 under the block.
void BuildBlockVectors(Codex& codex);

// Runs stage 12 (stage 11 first when plane 35 of level 3 is missing) on the
// planes of stages 7, 10 and 11 (plane 35 at level 3, planes 272 and 273 at
// level 0, planes 37, 129, 38..41 and 119..122 at level 3); the normaliser is
// the extractor's magnitudeReference, which stage 7 leaves. Throws
// ExtractionError(kMissingPlane) when a plane is missing.
void BuildOrientationVectorPyramid(Codex& codex);

}  // namespace wizard77
