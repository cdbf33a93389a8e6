/*
 * Removes small bright peaks from the strength plane of one level while leaving the other pixels
 * as they were. A second-lowest filter followed by a second-highest filter gives a smoothed plane,
 * and a histogram of how far the strength rises above it sets a threshold. Pixels below the
 * threshold get their original value back, so the passes must run in this order.
 */
#include <algorithm>
#include <array>

#include "finger6/extract/Codex.h"
#include "finger6/extract/Stages.h"
#include "finger6/extract/Walks.h"

namespace finger6 {
namespace {

constexpr int kStrengthLevel = 3;

// The 3 x 3 neighbourhood of (x, y) sorted ascending.
std::array<std::uint8_t, 9> Sorted3x3(const std::uint8_t* b, int w, int x, int y) {
  std::array<std::uint8_t, 9> v{};
  int k = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) v[k++] = b[(y + dy) * w + x + dx];
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

void RunStrengthStage(Codex& codex) {
  if (codex.FindWorkBuffer(kStrengthLevel, WorkKey::PreviousOrientation) == nullptr) {
    RunOrientationStage(codex);
  }
  codex.BeginStage(StageStamp::Strength);
  const Level& g = codex.level(kStrengthLevel);
  const int w = g.width, h = g.height;
  // Leaves out the outermost pixels, whose 3 x 3 neighbourhood would reach outside the plane.
  codex.window = Window{1, 1, w - 2, h - 2};
  const std::uint8_t* strength = codex.FindWorkBuffer(kStrengthLevel, WorkKey::Strength);
  std::uint8_t* low = codex.AcquireWorkBuffer(kStrengthLevel, WorkKey::ScratchA);
  std::uint8_t* out = codex.AcquireWorkBuffer(kStrengthLevel, WorkKey::CleanedStrength);
  codex.RunImagePass(kStrengthLevel, [&](int x, int y, bool inside) {
    // Taking the second lowest value instead of the lowest lets one stray dark pixel go unnoticed.
    low[y * w + x] = inside ? Sorted3x3(strength, w, x, y)[1] : 0;
  });
  ToneCurve& tone = codex.tone;
  tone.FillCurve(0);
  codex.RunImagePass(kStrengthLevel, [&](int x, int y, bool inside) {
    const int i = y * w + x;
    if (!inside) {
      out[i] = InwardNeighbourValue(low, w, h, x, y);
      return;
    }
    out[i] = Sorted3x3(low, w, x, y)[7];
    if (strength[i] > out[i]) {
      ++tone.tableA[strength[i] - out[i]];
    }
  });
  const std::int32_t t = tone.UpperPercentile(4) + 1;
  codex.RunImagePass(kStrengthLevel, [&](int x, int y, bool inside) {
    const int i = y * w + x;
    // With t = 6, a strength of 50 over a smoothed 46 is restored, while 50 over 40 stays at 40.
    if (inside && strength[i] - out[i] < t) {
      out[i] = strength[i];
    }
  });
  codex.ReleaseWorkBuffer(kStrengthLevel, WorkKey::ScratchA);
  codex.window = Window{0, 0, codex.level(0).width - 1, codex.level(0).height - 1};
}

}  // namespace finger6
