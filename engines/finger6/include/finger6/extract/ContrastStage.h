// Stage 16: directional contrast levels. The strongest period response,
// toned and damped by the orientation and period uncertainty, becomes a
// signed ridge value; down the pyramid every pixel takes the smallest of
// twelve directional smoothings of it, so a pixel on a line in any
// direction comes out low.
#pragma once

#include <array>
#include <cstdint>

namespace finger6 {

class Codex;

// Neighbour order of a 3 x 3 gathering: right, lower right, below, lower
// left, left, upper left, above, upper right, centre (y downwards).
using Neighbourhood = std::array<std::int32_t, 9>;
inline constexpr int kNeighbourDx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 0};
inline constexpr int kNeighbourDy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};

struct DirectionalKernel {
  Neighbourhood weight;
  std::int32_t sum;
};
// The twelve kernels of the angles 0, 15, ..., 165 degrees, built once.
const std::array<DirectionalKernel, 12>& DirectionalKernels();

// The nine values of b (width w) around (x, y). REQUIRES: (x, y) one pixel
// inside the level.
Neighbourhood GatherNeighbourhood(const std::uint8_t* b, int w, int x, int y);
// (sum of the eight neighbours + 4) >> 3.
std::int32_t NeighbourhoodMean(const std::uint8_t* b, int w, int x, int y);
// Weighted mean rounded half away from zero; a sum of 0 counts as 1.
std::int32_t ApplyDirectionalKernel(const Neighbourhood& values, const DirectionalKernel& k);
// The smallest of 255 and ApplyDirectionalKernel with each of the twelve
// kernels; the divisions as multiplications where that is exact.
std::int32_t LeastDirectionalSmoothing(const Neighbourhood& values);

// Levels 3 down to `lowest` (1..3): contrast 145, its 0..63 measure 147 and
// the local period 57 (eighths of a pixel less 24). Keys 3, 4 of level 0 are
// set to 255, keys 5, 6 to 127. Runs the period stage when 118 is missing;
// reads 116, 117, 118 and 56 of level 3.
void RunContrastStage(Codex& codex, int lowest);

}  // namespace finger6
