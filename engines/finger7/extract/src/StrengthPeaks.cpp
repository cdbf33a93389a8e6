/*
 * Builds a cleaned copy of the block strength plane in which narrow high peaks are cut down.
 * SuppressStrengthPeaks takes the second lowest value of each 3x3 window into a scratch plane,
 * then the second highest of that result into the clean plane. A histogram of strength minus clean
 * value sets the threshold that decides which interior blocks get their own strength back. When
 * the block orientation plane is missing, TraceDirectionalContrast runs first.
 */
#include "wizard77/StrengthPeaks.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/common/VectorLanes.h"
#include "wizard77/OrientationTracing.h"

namespace wizard77 {

namespace {

// The running smallest and second smallest (kLowest) or largest and second
// largest of the values fed so far; 255 or 0 before two values came.
template <bool kLowest>
struct SecondTracker {
  std::uint8_t first = kLowest ? 255 : 0, second = kLowest ? 255 : 0;
  void Feed(std::uint8_t v) {
    if constexpr (kLowest) {
      // second must be updated while first still holds the older value: after 5, feeding 3 gives
      // max(5, 3) = 5 as second, then 3 as first. A repeated value fills both, so two equal lows
      // count as two.
      second = std::min(second, std::max(first, v));
      first = std::min(first, v);
    } else {
      second = std::max(second, std::min(first, v));
      first = std::max(first, v);
    }
  }
};

template <bool kLowest>
std::uint8_t SecondOfWindow(const std::uint8_t* centre, std::int32_t width) {
  SecondTracker<kLowest> tracker;
  for (std::int32_t dy = -1; dy <= 1; ++dy)
    for (std::int32_t dx = -1; dx <= 1; ++dx) tracker.Feed(centre[dy * width + dx]);
  return tracker.second;
}

// SecondOfWindow for the 16 pixels from centre on.
template <bool kLowest>
platform::lanes::ByteLanes SecondOfWindows16(const std::uint8_t* centre, std::int32_t width) {
  using namespace platform::lanes;
  ByteLanes first = splatBytes(kLowest ? 255 : 0), second = first;
  for (std::int32_t dy = -1; dy <= 1; ++dy)
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      const ByteLanes v = loadBytes(centre + dy * width + dx);
      if constexpr (kLowest) {
        second = minBytes(second, maxBytes(first, v));
        first = minBytes(first, v);
      } else {
        second = maxBytes(second, minBytes(first, v));
        first = maxBytes(first, v);
      }
    }
  return second;
}

template <bool kLowest>
void SecondOfWindowsOf(const std::uint8_t* plane, std::int32_t w, std::int32_t h, std::uint8_t* out) {
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = out + static_cast<std::ptrdiff_t>(y) * w;
    if (y == 0 || y == h - 1 || w < 3) {
      std::fill(row, row + w, std::uint8_t{0});
      continue;
    }
    const std::uint8_t* source = plane + static_cast<std::ptrdiff_t>(y) * w;
    row[0] = row[w - 1] = 0;
    std::int32_t x = 1;
    // The loads reach x + 16, so the bound keeps them inside the row: with w = 20 one block covers
    // columns 1 to 16 and the scalar loop takes 17 and 18.
    for (; x + 16 <= w - 1; x += 16)
      platform::lanes::storeBytes(row + x, SecondOfWindows16<kLowest>(source + x, w));
    for (; x < w - 1; ++x) row[x] = SecondOfWindow<kLowest>(source + x, w);
  }
}

}  // namespace

void SecondOfWindows(const std::uint8_t* plane, std::int32_t w, std::int32_t h, bool lowest, std::uint8_t* out) {
  if (lowest) SecondOfWindowsOf<true>(plane, w, h, out);
  else SecondOfWindowsOf<false>(plane, w, h, out);
}

std::int32_t SuppressStrengthPeaks(Codex& codex) {
  if (codex.FindWorkBuffer(kBlockLevel, kPlaneBlockOrientation) == nullptr) TraceDirectionalContrast(codex);
  codex.BeginStage(kStageStrengthPeaks);
  const std::int32_t w = codex.LevelWidth(kBlockLevel), h = codex.LevelHeight(kBlockLevel);
  const std::uint8_t* strength = codex.FindWorkBuffer(kBlockLevel, kPlaneChosenStrength);
  if (strength == nullptr) codex.Fail(kMissingPlane, "stage 4 needs plane 112 at level 3");
  std::uint8_t* eroded = codex.AcquireWorkBuffer(kBlockLevel, kPlaneScratchA);
  std::uint8_t* clean = codex.AcquireWorkBuffer(kBlockLevel, kPlaneCleanStrength);
  const auto interior = [w, h](std::int32_t x, std::int32_t y) { return x > 0 && y > 0 && x < w - 1 && y < h - 1; };

  SecondOfWindows(strength, w, h, true, eroded);
  SecondOfWindows(eroded, w, h, false, clean);

  HistogramTables& histogram = codex.histogram;
  histogram.Clear();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      if (interior(x, y)) {
        if (strength[i] > clean[i]) ++histogram.table[strength[i] - clean[i]];
        continue;
      }
      // Border: the inward neighbour (diagonal in a corner); none on a grid
      // without interior.
      if (w < 3 || h < 3) {
        clean[i] = 0;
        continue;
      }
      // Read from the eroded plane at the nearest interior block, so (0, 0) gets the value at (1,
      // 1). The last loop skips the border, so this value stays.
      clean[i] = eroded[std::clamp(y, 1, h - 2) * w + std::clamp(x, 1, w - 2)];
    }

  // With no positive difference counted, UpperTailLevel returns 255 and the threshold becomes 256,
  // so the whole interior gets its strength back.
  const std::int32_t threshold = 1 + UpperTailLevel(histogram.table.data(), kPeakTailPercent);
  for (std::int32_t y = 1; y < h - 1; ++y)
    for (std::int32_t x = 1; x < w - 1; ++x) {
      const std::int32_t i = y * w + x;
      // With a threshold of 10, strength 85 over clean 80 is restored, while 95 over 80 stays cut
      // to 80. A clean value above the strength is replaced as well.
      if (strength[i] - clean[i] < threshold) clean[i] = strength[i];
    }
  codex.ReleaseWorkBuffer(kBlockLevel, kPlaneScratchA);
  return threshold;
}

}  // namespace wizard77
