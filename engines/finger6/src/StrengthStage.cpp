#include <algorithm>
#include <array>

#include "finger6/extract/Codex.h"
#include "finger6/extract/Stages.h"
#include "finger6/extract/Walks.h"

namespace finger6 {
namespace {

constexpr int kStrengthLevel = 3;

// A 25-comparator sorting network for nine values (branch-free: the
// neighbourhoods are noisy, so a comparison sort mispredicts).
constexpr std::array<std::array<int, 2>, 25> kNineSort{{{0, 1}, {3, 4}, {6, 7}, {1, 2}, {4, 5}, {7, 8}, {0, 1},
                                                        {3, 4}, {6, 7}, {0, 3}, {3, 6}, {0, 3}, {1, 4}, {4, 7},
                                                        {1, 4}, {2, 5}, {5, 8}, {2, 5}, {1, 3}, {5, 7}, {2, 6},
                                                        {4, 6}, {2, 4}, {2, 3}, {5, 6}}};

template <class T>
constexpr void SortNine(std::array<T, 9>& v) {
  for (const auto& [a, b] : kNineSort) {
    const T lo = std::min(v[a], v[b]), hi = std::max(v[a], v[b]);
    v[a] = lo;
    v[b] = hi;
  }
}

// It sorts every 0/1 input, hence every input.
constexpr bool SortsEveryBinaryInput() {
  for (int bits = 0; bits < 512; ++bits) {
    std::array<int, 9> v{};
    for (int k = 0; k < 9; ++k) v[k] = (bits >> k) & 1;
    SortNine(v);
    for (int k = 0; k + 1 < 9; ++k)
      if (v[k] > v[k + 1]) return false;
  }
  return true;
}
static_assert(SortsEveryBinaryInput());

// The 3 x 3 neighbourhood of (x, y) sorted ascending.
std::array<std::uint8_t, 9> Sorted3x3(const std::uint8_t* b, int w, int x, int y) {
  std::array<std::uint8_t, 9> v{};
  int k = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) v[k++] = b[(y + dy) * w + x + dx];
  SortNine(v);
  return v;
}

}  // namespace

void RunStrengthStage(Codex& codex) {
  if (codex.WorkBuffer(33, kStrengthLevel) == nullptr) {
    RunOrientationStage(codex);
  }
  codex.BeginStage(4);
  const Level& g = codex.level(kStrengthLevel);
  const int w = g.width, h = g.height;
  codex.window = Window{1, 1, w - 2, h - 2};
  const std::uint8_t* s112 = codex.WorkBuffer(112, kStrengthLevel);
  std::uint8_t* low = codex.AcquireWorkBuffer(240, kStrengthLevel);
  std::uint8_t* out = codex.AcquireWorkBuffer(114, kStrengthLevel);
  codex.RunImagePass(kStrengthLevel, [&](int x, int y, bool inside) {
    low[y * w + x] = inside ? Sorted3x3(s112, w, x, y)[1] : 0;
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
    if (s112[i] > out[i]) {
      ++tone.tableA[s112[i] - out[i]];
    }
  });
  const std::int32_t t = tone.UpperPercentile(4) + 1;
  codex.RunImagePass(kStrengthLevel, [&](int x, int y, bool inside) {
    const int i = y * w + x;
    if (inside && s112[i] - out[i] < t) {
      out[i] = s112[i];
    }
  });
  codex.ReleaseWorkBuffer(240, kStrengthLevel);
  codex.window = Window{0, 0, codex.level(0).width - 1, codex.level(0).height - 1};
}

}  // namespace finger6
