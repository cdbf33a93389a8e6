// Stage 19: thinning. The binary ridge map of level 0 (planes 3 and 4, each
// sweep reading one and writing the other) is thinned to a one-pixel-wide
// skeleton by table-driven sweeps; spurs at ridge ends are pruned, crossings
// resolved along the ridge direction and small gaps bridged, then the
// skeleton is thinned once more and every level-1 block classified by how
// close its ends lie to the background (164) and whether it holds skeleton
// (162).
#pragma once

#include <array>
#include <cstdint>

namespace finger6 {

class Codex;

// Indexed by the 8-bit mask of neighbours (right, lower right, below, lower
// left, left, upper left, above, upper right): flags 1, 2, 4, 8 in the low
// nibble, a neighbour index in the high nibble.
const std::array<std::uint8_t, 256>& ThinningTable();

// The five neighbour masks of a thinning step at `at` in an image `width`
// wide, mask t in byte t: bit n for neighbour n in the order of the table
// passing test t (0: below 113 or axial 255; 1: below 8; 2: below 8 or
// axial 255; 3: axial 255; 4: below 2). plain: a table lookup per
// neighbour. REQUIRES: the eight neighbours lie inside the image.
std::uint64_t ThinningNeighbourMasks(const std::uint8_t* at, int width, bool plain);

// Runs stage 18 when 163 of level 1 is missing; reads the labels 161,
// region 128, period 56 and orientation 36 of level 1. The skeleton ends in
// both planes 3 and 4 (a last sweep changes nothing); block classes in 164
// (8 an end near the background, 4 farther, 2 none), presence in 162.
void RunThinningStage(Codex& codex);

}  // namespace finger6
