// Stage 5: the region of reliable level-3 blocks, grown from the most
// coherent blocks at four ring sizes and closed over gaps.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "wizard77/Codex.h"
#include "wizard77/OrientationTracing.h"

namespace wizard77 {

inline constexpr std::int32_t kStageReliableRegion = 5;
inline constexpr std::int32_t kPlaneRegionQuality = 241;
inline constexpr std::int32_t kPlaneRegionOrder = 240;
inline constexpr std::int32_t kRegionRingClasses = 4;
inline constexpr std::int32_t kNoCoherenceCost = 400;
inline constexpr std::int32_t kCostLimit = 370;
inline constexpr std::uint8_t kOutsideRegion = 255;

// Per ring class 1..4 (index class - 1), one cost per level-3 block.
using RegionCosts = std::array<std::vector<std::int16_t>, kRegionRingClasses>;

// Ring class of gap-closing pass r = 1..7: 1, 2, 3, 4, 3, 2, 1.
constexpr std::int32_t GapRingClass(std::int32_t r) {
  return r <= kRegionRingClasses ? r : 2 * kRegionRingClasses - r;
}

// Sector sums of the ring classes below the largest one walked, per level-3
// block, kept by one pass of RateBlockCoherence for the passes after it.
struct RingSumCache {
  struct Sums {
    std::array<std::int32_t, 8> x, y, weight;
  };
  explicit RingSumCache(std::size_t blocks) : blocks(blocks), sums(blocks * (kRegionRingClasses - 1)) {}
  Sums& Kept(std::int32_t ringClass, std::size_t block) {
    return sums[static_cast<std::size_t>(ringClass - 1) * blocks + block];
  }
  std::size_t blocks;
  std::vector<Sums> sums;
  std::int32_t walkedClass = 0;  // the class of the pass that filled the sums; 0 before any
};

// Quality (plane 241) and cost of class t of every block outside the region;
// returns the largest quality of the pass. Passes of decreasing t over the
// same planes may share a cache, so that each ring is walked once.
std::int32_t RateBlockCoherence(Codex& codex, RegionCosts& costs, std::int32_t t, RingSumCache* cache = nullptr);
// Region growing for t = 4 .. 1 from planes 32 and 114 into flags plane 128
// (bit 2) and the order plane 240 (0 in the region).
void GrowReliableRegion(Codex& codex, RegionCosts& costs);
// Gap-closing passes r = 1..7: flags bit 4 and plane 240 = r.
void CloseRegionGaps(Codex& codex, const RegionCosts& costs);
// The stage: runs stage 4 when plane 114 of level 3 is missing.
void MarkReliableBlocks(Codex& codex);

}  // namespace wizard77
