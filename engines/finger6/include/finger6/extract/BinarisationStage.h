// Stage 18: ridge enhancement and binarisation. Level-1 blocks are labelled
// outside (16), near a singular-point candidate (2) or ordinary (8); up to
// four rounds alternate a period-matched filter across the ridges with a
// smoothing along them, each block stopping when its contrast budget is
// spent; a last filter decides ridge (3) or valley (128) per pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace finger6 {

class Codex;

// Weights 1..10 along a recorded line for the periods 0..12 (rows 0 and 1
// all 0); they sit near half the period on each side of the pixel.
const std::array<std::array<std::int32_t, 10>, 13>& PeriodKernels();

// visit(k, dx, dy) for each place of the line that the kernel row weighs,
// nearest first.
template <class Visit>
void ForEachPeriodWeight(int row, std::span<const std::array<int, 2>> line, Visit&& visit) {
  const auto& kernel = PeriodKernels()[std::size_t(row)];
  bool started = false;
  for (std::size_t i = 0; i < line.size() && i < kernel.size(); ++i) {
    const std::int32_t k = kernel[i];
    if (k == 0) {
      if (started) break;
      continue;
    }
    started = true;
    visit(k, line[i][0], line[i][1]);
  }
}

// Pixel less the weighted mean of the samples at -offset and +offset along
// the line, the mean rounded half away from zero. `sample(dx, dy, v)` gives
// false for a position left out (the level-border variant).
template <class Sample>
std::int32_t PeriodFilter(std::int32_t pixel, int row, std::span<const std::array<int, 2>> line, Sample&& sample) {
  std::int32_t s = 0, n = 0;
  ForEachPeriodWeight(row, line, [&](std::int32_t k, int dx, int dy) {
    std::int32_t v = 0;
    if (sample(-dx, -dy, v)) s += k * v, n += k;
    if (sample(dx, dy, v)) s += k * v, n += k;
  });
  const std::int32_t mean = n == 0 ? 0 : (s + n / 2) / n;
  return pixel - mean;
}

// PeriodFilter with every sample present, as weights at pixel offsets of
// an image `width` wide: made once per line and row, applied per pixel.
struct PeriodTaps {
  static constexpr int kMost = 6;  // a kernel row weighs at most 3 places a side
  int count = 0, total = 0;
  std::array<int, kMost> offset{}, weight{};
  // ceil(2^32 / total): the rounded sum (below 2^14) times it, shifted down
  // by 32, is the quotient exactly (sum x total < 2^32).
  std::uint64_t reciprocal = 0;
};
PeriodTaps MakePeriodTaps(int row, std::span<const std::array<int, 2>> line, int width);
// REQUIRES: every offset of the taps lies inside the image around `at`.
inline std::int32_t ApplyPeriodTaps(const PeriodTaps& t, const std::uint8_t* at) {
  auto tap = [&](std::size_t j) { return t.weight[j] * at[t.offset[j]]; };
  std::int32_t s = 0;
  switch (t.count) {  // taps come in pairs, one a side
    case 6:
      s += tap(4) + tap(5);
      [[fallthrough]];
    case 4:
      s += tap(2) + tap(3);
      [[fallthrough]];
    case 2:
      s += tap(0) + tap(1);
      break;
    default:
      break;
  }
  const std::int32_t mean = std::int32_t((std::uint64_t(s + t.total / 2) * t.reciprocal) >> 32);
  return *at - mean;
}

// ApplyPeriodTaps of the 2 x 2 pixels from `at` in an image `width` wide,
// four at once, in row order. REQUIRES: as ApplyPeriodTaps for each pixel.
void ApplyPeriodTapsBlock(const PeriodTaps& t, const std::uint8_t* at, int width, std::array<std::int32_t, 4>& out);

// Contrast budget 0..4 of a block: 4 - B[value x 255 / largest] / 255 with
// table B of the stage (entries x 4). REQUIRES: 0 <= value <= largest.
std::int32_t ContrastBudget(const std::array<std::int32_t, 256>& tableB, std::int32_t value, std::int32_t largest);

// Runs the region stage when 161 of level 1 is missing; reads region 128,
// candidates 129, contrast 145, orientation 36, side 48, curvature 49 and
// period 56 of level 1 and the work image 1. Writes the ridge map 3 and 4
// (3 ridge, 128 valley, 255 outside), the labels 161 and budgets 163.
void RunBinarisationStage(Codex& codex);

}  // namespace finger6
