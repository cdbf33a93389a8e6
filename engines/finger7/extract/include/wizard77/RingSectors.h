// Ring walks of the block stages that feed a SectorAccumulator: the ring
// position's angle code, the centre block's orientation byte and the
// orientation and strength bytes at each position.
// Threads: one call at a time per Codex and SectorAccumulator (the walk moves the Codex's ring cursor).
#pragma once

#include <cstdint>

#include "wizard77/SectorAccumulator.h"

namespace wizard77 {

enum class RingSum { SectorVectors, AxisVectors };

// Weights for -90..90 from the 181-entry angle table, 0 beyond.
void LoadAngleWeights(SectorAccumulator& sectors, const HistogramTables& tables);
// Weights for -180..180 from the 361-entry cosine table of the extractor.
void LoadCosineWeights(SectorAccumulator& sectors, const CWork& tables);

// Clears sectors and walks the ring of sizeClass around (x, y) of level,
// accumulating orientation (plane value, 0..179) weighted by strength
// against the centre's orientation byte; returns the positions visited.
std::int32_t AccumulateRing(CWork& codex, SectorAccumulator& sectors, RingSum sum, std::int32_t level, std::int32_t x,
                            std::int32_t y, std::int32_t sizeClass, const std::uint8_t* orientation,
                            const std::uint8_t* strength);

}  // namespace wizard77
