// The bins of level-0 pixels across the ridges along line Q, for the
// period-response stage: one pixel at a time, or a 2 x 2 block at once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "finger6/extract/Codex.h"
#include "RidgeLines.h"

namespace finger6 {

// A step of line Q with its offset in the level-0 image and its distance.
struct BinStep {
  int dx, dy, offset, distance;
};

// The steps of line Q for a level-0 image of the given width, those among
// them that fill a bin (distance below 13), how far they reach along x or y
// and the largest |offset|.
struct BinSteps {
  std::vector<BinStep> steps;
  std::vector<BinStep> binned;
  int reach = 0;
  int farthest = 0;

  void Set(const std::vector<LineStep>& q, int width);
};

using PeriodBinSet = std::array<std::int32_t, 13>;

// The bins of one level-0 pixel across the ridges along line Q; false when
// the pixel contributes nothing.
bool PixelBins(const Level& g, const std::uint8_t* dir, const std::uint8_t* weight, int x, int y,
               const BinSteps& q, PeriodBinSet& bins);
// The sum of squares of the bins (each within -255..255).
std::int32_t BinEnergy(const PeriodBinSet& bins);

// PixelBins and BinEnergy of the four pixels of a 2 x 2 block, in row order.
struct BlockBinSets {
  std::array<PeriodBinSet, 4> bins;
  std::array<std::int32_t, 4> energy;
  std::array<bool, 4> kept;
};
// both[j] = dir[j] | weight[j] << 8 for j < n: what BlockBins loads.
void PairDirectionsAndWeights(const std::uint8_t* dir, const std::uint8_t* weight, int n, std::uint16_t* both);
// The bins of the 2 x 2 block at (x, y); the four pixels at once unless the
// line reaches past the first or last row. REQUIRES: x + 1 and y + 1 inside
// the level; both made from dir and weight by PairDirectionsAndWeights.
void BlockBins(const Level& g, const std::uint8_t* dir, const std::uint8_t* weight, const std::uint16_t* both, int x,
               int y, const BinSteps& q, BlockBinSets& out);

}  // namespace finger6
