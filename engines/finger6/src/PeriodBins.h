// The bins of the period-response stage: for one level-0 pixel, the
// strongest agreement of the gradient directions on both sides at each
// distance across the ridges.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "finger6/extract/Codex.h"
#include "RidgeLines.h"

namespace finger6 {

// round(|s|), from a table for the short steps of the lines here.
int StepDistance(const LineStep& s);

// A step of line Q with its offset in the level-0 image and its distance.
struct BinStep {
  int dx, dy, offset, distance;
};

// The steps of line Q for a level-0 image of the given width, and how far
// they reach along x or y.
struct BinSteps {
  std::vector<BinStep> steps;
  int reach = 0;

  void Set(const std::vector<LineStep>& q, int width);
};

// The bins of one level-0 pixel across the ridges along line Q; false when
// the pixel contributes nothing. Away from the edges without a branch on the
// pixels; elsewhere as PixelBinsChecked.
bool PixelBins(const Level& g, const std::uint8_t* dir, const std::uint8_t* weight, int x, int y,
               const BinSteps& q, std::array<std::int32_t, 13>& bins);
// The same with every step checked against the level's edges.
bool PixelBinsChecked(const Level& g, const std::uint8_t* dir, const std::uint8_t* weight, int x, int y,
                      const BinSteps& q, std::array<std::int32_t, 13>& bins);

}  // namespace finger6
