#include "wizard77/StrengthPeaks.h"

#include <algorithm>
#include <array>
#include <string>

#include "wizard77/OrientationTracing.h"

namespace wizard77 {

namespace {

// The value of ascending rank `rank` (0..8) of the 3 x 3 window around (x, y).
std::uint8_t WindowRank(const std::uint8_t* plane, std::int32_t width, std::int32_t x, std::int32_t y, int rank) {
  std::array<std::uint8_t, 9> v{};
  int n = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) v[n++] = plane[(y + dy) * width + x + dx];
  std::nth_element(v.begin(), v.begin() + rank, v.end());
  return v[static_cast<std::size_t>(rank)];
}

}  // namespace

std::int32_t SuppressStrengthPeaks(Codex& codex) {
  if (codex.FindWorkBuffer(kBlockLevel, kPlaneBlockOrientation) == nullptr) TraceDirectionalContrast(codex);
  codex.BeginStage(kStageStrengthPeaks);
  const std::int32_t w = codex.LevelWidth(kBlockLevel), h = codex.LevelHeight(kBlockLevel);
  const std::uint8_t* strength = codex.FindWorkBuffer(kBlockLevel, kPlaneChosenStrength);
  if (strength == nullptr) codex.Fail(-5, "stage 4 needs plane 112 at level 3");
  std::uint8_t* eroded = codex.AcquireWorkBuffer(kBlockLevel, kPlaneScratchA);
  std::uint8_t* clean = codex.AcquireWorkBuffer(kBlockLevel, kPlaneCleanStrength);
  const auto interior = [w, h](std::int32_t x, std::int32_t y) { return x > 0 && y > 0 && x < w - 1 && y < h - 1; };

  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      eroded[y * w + x] = interior(x, y) ? WindowRank(strength, w, x, y, 1) : 0;

  HistogramTables& histogram = codex.histogram;
  histogram.Clear();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      if (interior(x, y)) {
        clean[i] = WindowRank(eroded, w, x, y, 7);
        if (strength[i] > clean[i]) ++histogram.table[strength[i] - clean[i]];
        continue;
      }
      // Border: the inward neighbour (diagonal in a corner); none on a grid
      // without interior.
      if (w < 3 || h < 3) {
        clean[i] = 0;
        continue;
      }
      clean[i] = eroded[std::clamp(y, 1, h - 2) * w + std::clamp(x, 1, w - 2)];
    }

  const std::int32_t threshold = 1 + UpperTailLevel(histogram.table.data(), kPeakTailPercent);
  for (std::int32_t y = 1; y < h - 1; ++y)
    for (std::int32_t x = 1; x < w - 1; ++x) {
      const std::int32_t i = y * w + x;
      if (strength[i] - clean[i] < threshold) clean[i] = strength[i];
    }
  codex.ReleaseWorkBuffer(kBlockLevel, kPlaneScratchA);
  return threshold;
}

}  // namespace wizard77
