// Choice of a block's axis orientation from its eight sector orientations,
// costed by the Poincare sum of the sectors.
// Threads: pure functions, safe from several threads at once.
#pragma once

#include <cstdint>

namespace wizard77 {

inline constexpr std::int32_t kNoAxisCost = 129600;

// Orientation 0..179 for sector orientations v (0..179) around a block of
// start orientation c0, given the Poincare sum s of v.
std::int32_t BestAxisOrientation(const std::int32_t v[8], std::int32_t c0, std::int32_t s);
// The same with s computed from v.
std::int32_t BestAxisOrientation(const std::int32_t v[8], std::int32_t c0);

}  // namespace wizard77
