// Stage 22: the sections that follow the minutiae: neighbourhoods (179),
// ridge counts (180), refreshed integral measures, the reference integral
// and the foreground map of the level-3 grid (182).
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>
#include <vector>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageFeatureCompletion = 22;
inline constexpr std::size_t kForegroundSection = 4;  // index of section 182 in Codex::sections
inline constexpr std::int32_t kReferenceQuality = 63;

// A run of n cells (0 only for an empty first run): pairs 0xFF, 0x00 for
// every full 255, then the rest 1..255.
void AppendRun(std::vector<std::uint8_t>& out, std::int32_t n);

// Measure and quality bytes of every integral: ring means (class 4) of
// planes 57 and 147 around its level-3 block, positions off the background
// (plane 128 bits 0x41) counted twice; 0 for an integral outside the grid.
void RefreshIntegralMeasures(Codex& codex);

// Section 182: level-3 width and height, then the runs of cell classes
// (foreground where the 4 x 4 level-1 pixels off the background outnumber
// the others), starting with background.
std::vector<std::uint8_t> ForegroundMap(Codex& codex);

// Runs stage 22 (stage 21 first when section 179 is missing).
void CompleteFeatureSections(Codex& codex);

}  // namespace wizard77
