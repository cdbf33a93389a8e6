// Ridge counts between integrals over the skeleton (section 180).
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::size_t kRidgeCountSection = 2;  // index of section 180 in Codex::sections
inline constexpr std::uint8_t kReferenceKind = 16;
inline constexpr std::int32_t kLargestRidgeCount = 31;

// Skeleton lines (plane 4 of level 0, labels below 8) crossed on the steered
// walk from (x, y) to the target, not counting a line at either end; -1
// when either point or the walk meets the outside area (255) or leaves the
// image.
std::int32_t CountRidgesBetween(Codex& codex, std::int32_t x, std::int32_t y, std::int32_t targetX,
                                std::int32_t targetY);

// 7-bit code of the counts f and m of one pair (4 x count + confidence), or
// -1 for none (2 zero bits).
std::int32_t RidgeCountCode(std::int32_t f, std::int32_t m);

// Section 180 from the integral list: one code per pair of integrals
// (references skipped); returns its length in bytes.
std::int32_t BuildRidgeCountSection(Codex& codex);

}  // namespace wizard77
