// Stage 21: the minutiae put in chain order and, for each, the minutiae on
// its own ridge and on the ridges met across it on both sides (section 179).
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "finger7/BitStream.h"
#include "finger7/VuntaBody.h"
#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageMinutiaNeighbours = 21;
inline constexpr std::size_t kNeighbourSection = 5;  // index of section 179 in Codex::sections
inline constexpr std::int32_t kPlaneMinutiaTags = 240;  // level 0: minutia index & 127

// One slot of a neighbour table row; code 0 = empty.
struct NeighbourSlot {
  std::int32_t code = 0, index = 0, shortFlag = 0, length = 0;
};

// A minutia's neighbour table: row 0 its own ridge, odd rows the ridges of
// the first side, even rows those of the second.
struct NeighbourTable {
  std::vector<std::vector<NeighbourSlot>> rows;
};

// Slots of each row for a minutia of `type` and template size n: row 0 has
// 1 (type 1) or 3 (any other type) slots, the others 2.
NeighbourTable EmptyNeighbourTable(std::uint8_t type, std::int32_t n);

// Greedy chain order: each next minutia is the one nearest the last placed
// plus the nearest of the last nine placed.
void OrderMinutiae(std::vector<finger7::FeatureRecord>& minutiae);

// Index of the minutia nearest (x, y) among those whose index & 127 is tag
// (tag -1: all), the first on ties; -1 for an empty list.
std::int32_t NearestMinutia(std::span<const finger7::FeatureRecord> minutiae, std::int32_t x, std::int32_t y,
                            std::int32_t tag);

// The table's slots row by row as the section writer takes them.
std::vector<finger7::NeighbourEntry> NeighbourEntries(const NeighbourTable& table);

// Runs stage 21 (stage 20 first when plane 176 of level 1 is missing):
// section 179 and its length, a multiple of 4.
void BuildMinutiaNeighbourSection(Codex& codex);

}  // namespace wizard77
