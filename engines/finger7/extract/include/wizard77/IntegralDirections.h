// Stage 10: shorter stage-3 traces of the per-direction block orientations
// near the selected integrals, the integrals and their halo stamped into the
// level-3 type and direction planes, and both planes carried to levels 2
// and 1.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "wizard77/Codex.h"
#include "wizard77/OrientationTracing.h"

namespace wizard77 {

inline constexpr std::int32_t kStageIntegralDirections = 10;
inline constexpr std::int32_t kPlaneDirectionalFirst = 9;      // 9..12 of level 0
inline constexpr std::int32_t kPlaneOpenMask = 131;
inline constexpr std::int32_t kNearReach = 5;
inline constexpr std::int32_t kNearHaloRingClass = 1;
// Trace length by distance 0..4 to the nearest integral: planes 9 and 11,
// then planes 10 and 12.
inline constexpr std::array<std::array<std::int32_t, kNearReach>, 2> kNearTraceLengths{
    {{9, 9, 10, 11, 13}, {6, 6, 7, 8, 9}}};

// Best (score, orientation) of the stage-3 directional trace of block
// (blockX, blockY) through directional plane p (key 9 + p of level 0) with
// trace length n; scores tested in order, an equal score replacing the kept
// one, starting from (0, 0).
using BlockTrace = std::function<std::pair<std::int32_t, std::int32_t>(
    Codex& codex, std::uint8_t* plane, std::int32_t p, std::int32_t blockX, std::int32_t blockY, std::int32_t n)>;

// Trace length for plane p at distance d (0..4).
constexpr std::int32_t NearTraceLength(std::int32_t p, std::int32_t d) { return kNearTraceLengths[p % 2][d]; }
// Distance in blocks from (bx, by) to the nearest integral of kind 1, 2 or 8
// whose block offsets are both below 5, or -1.
std::int32_t NearestIntegralDistance(const Codex& codex, std::int32_t bx, std::int32_t by);
// Planes 38..41 / 119..122 from the stage-3 copies, retraced by trace within
// four blocks of an integral.
void RetraceNearIntegrals(Codex& codex, const BlockTrace& trace);
// Removes the integrals of kind 1, 2 or 8 on the image's outer rows and
// columns and stamps the others' kind and direction into planes 129 and 37 of
// level 3 (both cleared first).
void StampIntegrals(Codex& codex);
// An untyped block whose class-1 ring holds exactly one core or delta among
// its 3 x 3 neighbours, or one whorl centre, takes the last integral's type
// with bit 128 and its direction.
void SpreadIntegralHalo(Codex& codex);
// The stage: runs DetectIntegrals when plane 32 of level 3 is missing.
void RefineDirectionsNearIntegrals(Codex& codex, const BlockTrace& trace);
// The same with stage 3's block traces.
void RefineDirectionsNearIntegrals(Codex& codex);

}  // namespace wizard77
