// Carry-down of the level-3 curvature and side planes to levels 2 and 1.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kPlaneCurvature = 49;
inline constexpr std::int32_t kPlaneCurvatureSide = 48;
inline constexpr std::int32_t kPlaneCurvatureCopy = 241;
inline constexpr std::int32_t kPlaneSmoothOrientation = 36;
inline constexpr std::int32_t kPlaneFlow = 240;
inline constexpr std::int32_t kFlowSpreadLimit = 45;
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> kFlowWeightCurve{{{0, 0}, {42, 42}, {90, 90}}};

// Fills the angle weight table of the flow test: the curve above, smoothed
// with half-width 1, doubled.
void BuildFlowWeights(HistogramTables& tables);
// On level 3: clears plane 49 where the flow directions (plane 240, 2-degree
// units) of the eight neighbours spread more than the limit in every
// sector (a block with no neighbour inside the level keeps its value), and
// sets plane 48 to 1 where the flow lies at or after the orientation of
// plane 36, else 0.
void MarkFlowBends(Codex& codex);

// For coarse level 3 then 2: replicates planes 48 and 49 onto the 2 x 2 area
// of the finer level, then smooths plane 49 off the one-pixel frame with the
// 1-2-1 kernel over the replicated copy. Plane 241 of levels 2 and 1 is
// released at the end.
void CarryCurvatureDown(Codex& codex);

}  // namespace wizard77
