#include "finger6/extract/RegionStage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/ContrastStage.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ReliabilityStage.h"
#include "MarkedColumns.h"
#include "RingOffsets.h"

namespace finger6 {
namespace {

constexpr int kRegionTop = 3;
constexpr std::int32_t kWeakLevel = 132;

struct Maps {
  std::array<std::uint8_t*, kLevels> region{}, brightness{}, vote{}, contrast{};
};

std::int32_t ComputeTonedBrightness(std::int32_t grey, std::int32_t contrast) {
  const std::int32_t p = grey * 90 / 255;
  const std::int32_t a = std::max(0, contrast - 127) * 90 / 127;
  return ScaledCosine(a, ScaledCosine(a, SquaredSineWeight(p, 255)));
}

// The toned brightness of every grey byte at one contrast byte.
// REQUIRES: 0 <= contrast <= 255.
const std::int16_t* TonedRow(std::int32_t contrast) {
  static const std::vector<std::int16_t> table = [] {
    std::vector<std::int16_t> t(256 * 256);
    for (int c = 0; c < 256; ++c)
      for (int g = 0; g < 256; ++g) t[std::size_t(c * 256 + g)] = std::int16_t(ComputeTonedBrightness(g, c));
    return t;
  }();
  return table.data() + std::size_t(contrast) * 256;
}

// Sum of the toned brightness of `count` pixels of a row from x0; pixels past
// the row's end repeat its last one.
std::int32_t TonedRowSum(const std::int16_t* toned, const std::uint8_t* row, int width, int x0, int count) {
  std::int32_t sum = 0;
  if (x0 + count <= width) {
    for (int i = 0; i < count; ++i) sum += toned[row[x0 + i]];
  } else {
    for (int i = 0; i < count; ++i) sum += toned[row[std::min(x0 + i, width - 1)]];
  }
  return sum;
}

// Mean toned brightness of the level-0 pixels under a level-K pixel; pixels
// past the image edge repeat the last row or column.
std::int32_t BlockBrightness(const std::uint8_t* image, const Level& g0, int k, int x, int y, std::uint8_t contrast) {
  const int side = 1 << k, n = side * side;
  const std::int16_t* toned = TonedRow(contrast);
  std::int32_t sum = 0;
  for (int j = 0; j < side; ++j) {
    const int py = std::min(y * side + j, g0.height - 1);
    sum += TonedRowSum(toned, image + static_cast<std::size_t>(py) * g0.width, g0.width, x * side, side);
  }
  return (sum + n / 2) / n;
}

bool Unmarked(std::uint8_t v) { return (v & (kBrightMark | kWeakMark)) == 0; }

// One refinement step j at level k with bit b and threshold t.
void Refine(Codex& codex, Maps& m, int k, int j, std::uint8_t b, std::int32_t t) {
  const Level& g = codex.level(k);
  const int w = g.width;
  std::uint8_t* region = m.region[k];
  auto skipped = [&](int i) { return b == kWeakMark && (region[i] & kBrightMark) != 0; };
  // Marked pixels of each column of rows y - 1 .. y + 1 and of each 3 x 3
  // block of them (this pass writes only votes, so a row's counts hold for
  // the whole row).
  std::vector<std::uint8_t> columns(static_cast<std::size_t>(w)), triples(static_cast<std::size_t>(w));
  int countedRow = -1;
  const RingOffsets offsets(g);
  codex.RunLevelPass(1, k, [&](int x, int y, bool inside) {
    const int i = y * w + x;
    if (skipped(i)) return;
    if (inside) {
      if (countedRow != y) {
        countedRow = y;
        CountMarkedColumns(region + (y - 1) * w, w, b, columns.data());
        SumColumnTriples(columns.data(), w, triples.data());
      }
      const int n = triples[std::size_t(x)];
      if (n < 2 || n >= 7) {
        m.vote[k][i] = n < 2 ? 0 : 2;
        return;
      }
    }
    int clear = (region[i] & b) == 0 ? 1 : 0;
    int r = 0;
    if (offsets.Clear(x, y)) {
      r = RingSize(j);
      for (int p = 0; p < r; ++p) clear += Unmarked(region[i + offsets[p]]) ? 1 : 0;
    } else {
      r = codex.WalkNeighbourRing(k, j, x, y, [&](int, int, int px, int py) {
        clear += Unmarked(region[py * w + px]) ? 1 : 0;
      });
    }
    const int q = 99 * (r + 1 - clear) / (r + 1);
    m.vote[k][i] = std::uint8_t(q > 53 ? 2 : q >= 17 ? 1 : 0);
  });
  const std::uint8_t* values = b == kBrightMark ? m.brightness[k] : m.contrast[k];
  codex.RunLevelPass(0, k, [&](int x, int y, bool) {
    const int i = y * w + x;
    if (skipped(i)) return;
    bool set = m.vote[k][i] == 2;
    if (m.vote[k][i] == 1) {
      std::int32_t hi = values[i], lo = values[i];
      if (offsets.Clear(x, y)) {
        for (int p = 0, n = RingSize(4 - j); p < n; ++p) {
          hi = std::max<std::int32_t>(hi, values[i + offsets[p]]);
          lo = std::min<std::int32_t>(lo, values[i + offsets[p]]);
        }
      } else {
        codex.WalkNeighbourRing(k, 4 - j, x, y, [&](int, int, int px, int py) {
          hi = std::max<std::int32_t>(hi, values[py * w + px]);
          lo = std::min<std::int32_t>(lo, values[py * w + px]);
        });
      }
      set = b == kBrightMark ? values[i] > (7 * hi + 2 * lo + 9 * t) / 18 : values[i] < (4 * hi + lo + 9 * t) / 14;
    }
    region[i] = std::uint8_t(set ? region[i] | b : region[i] & ~b);
  });
}

// Level k + 1 to level k: each level-k pixel gets f(its byte, the byte above),
// block by block as a block pass walks them.
template <class F>
void CarryDown(Codex& codex, Maps& m, int k, F&& f) {
  const int wc = codex.level(k + 1).width, wf = codex.level(k).width;
  codex.RunBlockPass(
      0, k + 1, k,
      [&](int x, int y, bool) {
        const std::uint8_t above = m.region[k + 1][y * wc + x];
        const auto start = codex.FineBlockStart(k + 1, k, x, y);
        for (int j = 0; j < 2; ++j) {
          std::uint8_t* row = m.region[k] + (start.y + j) * wf + start.x;
          row[0] = f(row[0], above);
          row[1] = f(row[1], above);
        }
        return false;
      },
      [](int, int, bool) {}, [](int, int, bool) {});
}

}  // namespace

// Grey and contrast bytes from a table (every level-0 pixel is toned several
// times); other values computed.
std::int32_t TonedBrightness(std::int32_t grey, std::int32_t contrast) {
  if ((grey | contrast) >= 0 && grey < 256 && contrast < 256) return TonedRow(contrast)[grey];
  return ComputeTonedBrightness(grey, contrast);
}

std::int32_t BackgroundPeakLevel(const std::array<std::int32_t, 256>& histogram) {
  std::int32_t best = 300, peak = 255;
  for (int bin = 255; bin >= 181; --bin) {
    if (histogram[std::size_t(bin)] > best) {
      best = histogram[std::size_t(bin)];
      peak = bin;
    } else if (best > 300) {
      break;
    }
  }
  std::int32_t edge = peak;
  while (edge > 180 && histogram[std::size_t(edge)] >= best / 3) --edge;
  return std::max(0, 2 * edge - peak);
}

namespace {

// Histogram of the toned brightness; strong blocks count against a level.
// The same toned pixels sum to the top level's block brightness, written to
// topBrightness. Returns the background level of the smoothed histogram.
std::int32_t BrightnessHistogram(Codex& codex, const Maps& m, const std::uint8_t* image,
                                 std::vector<std::int32_t>& topBrightness) {
  const Level& g0 = codex.level(0);
  ToneCurve& tone = codex.tone;
  tone.tableA.fill(0);
  const Level& g3 = codex.level(kRegionTop);
  for (int y = 0; y < g3.height; ++y) {
    for (int x = 0; x < g3.width; ++x) {
      const std::int32_t r = m.contrast[kRegionTop][y * g3.width + x];
      const std::int16_t* toned = TonedRow(r);
      const std::int32_t count = r > 131 ? -1 : 1;
      // Columns past the image repeat its last one.
      const int xs = 8 * x, xe = std::min(xs + 8, g0.width), repeats = xs + 8 - xe;
      std::int32_t sum = 0;
      for (int j = 0; j < 8; ++j) {
        const int py = std::min(8 * y + j, g0.height - 1);
        const std::uint8_t* row = image + static_cast<std::size_t>(py) * g0.width;
        for (int i = xs; i < xe; ++i) {
          const std::int32_t v = toned[row[i]];
          tone.tableA[std::size_t(v)] += count;
          sum += v;
        }
        if (repeats > 0) {
          const std::int32_t v = toned[row[g0.width - 1]];
          tone.tableA[std::size_t(v)] += repeats * count;
          sum += repeats * v;
        }
      }
      topBrightness[std::size_t(y * g3.width + x)] = (sum + 32) / 64;
    }
  }
  tone.SmoothCurve(1);
  tone.SmoothCurve(5);
  tone.SmoothCurve(3);
  return BackgroundPeakLevel(tone.tableA);
}

// First sweep: the bright mark from the block brightness against the
// background, refined at every level from the top down.
void MarkBright(Codex& codex, Maps& m, const std::uint8_t* image, int lowest,
                const std::vector<std::int32_t>& topBrightness, std::int32_t background) {
  const Level& g0 = codex.level(0);
  for (int k = kRegionTop; k >= lowest; --k) {
    if (k < kRegionTop) CarryDown(codex, m, k, [](std::uint8_t, std::uint8_t above) { return above; });
    const int w = codex.level(k).width;
    codex.RunLevelPass(0, k, [&](int x, int y, bool) {
      const int i = y * w + x;
      const std::int32_t t =
          k == kRegionTop ? topBrightness[std::size_t(i)] : BlockBrightness(image, g0, k, x, y, m.contrast[k][i]);
      m.brightness[k][i] = std::uint8_t(t);
      if (k == kRegionTop) {
        std::uint8_t v = m.region[k][i] & ~(kBrightMark | kFingerMark | kWeakMark);
        m.region[k][i] = std::uint8_t(t > background ? v | kBrightMark : v);
      }
    });
    for (int j = k - 1; j >= 0; --j) Refine(codex, m, k, j, kBrightMark, background);
  }
}

// Second sweep: the weak mark from the contrast, refined at every level
// from the top down; pixels with neither mark are the finger.
void MarkWeakAndFinger(Codex& codex, Maps& m, int lowest) {
  for (int k = kRegionTop; k >= lowest; --k) {
    const Level& g = codex.level(k);
    if (k == kRegionTop) {
      for (int i = 0; i < g.pixels; ++i) {
        std::uint8_t& v = m.region[k][i];
        if ((v & kBrightMark) == 0) v = std::uint8_t(m.contrast[k][i] > kWeakLevel ? v & ~kWeakMark : v | kWeakMark);
      }
    } else {
      CarryDown(codex, m, k, [](std::uint8_t v, std::uint8_t above) {
        return std::uint8_t((v & kBrightMark) == 0 && (above & kWeakMark) != 0 ? v | kWeakMark : v);
      });
    }
    for (int j = k - 1; j >= 0; --j) Refine(codex, m, k, j, kWeakMark, kWeakLevel);
    for (int key : {WorkKey::BlockLabel, WorkKey::SkeletonPresence}) {
      std::uint8_t* b = codex.AcquireOverwrittenBuffer(k, key);
      if (b == nullptr) codex.Fail(kNoMemory);
      std::fill_n(b, g.pixels, 0);
    }
    for (int i = 0; i < g.pixels; ++i)
      if (Unmarked(m.region[k][i])) m.region[k][i] |= kFingerMark;
  }
}

}  // namespace

void RunRegionStage(Codex& codex, int lowest) {
  if (codex.FindWorkBuffer(kRegionTop, WorkKey::RidgeDistance) == nullptr) {
    RunContrastStage(codex, 1);
  }
  lowest = std::clamp(lowest, 1, kRegionTop);
  const std::uint8_t* image = codex.FindWorkBuffer(0, WorkKey::WorkImageCopy);
  if (image == nullptr) codex.Fail(kMissingPlane);
  for (int k = lowest; k <= kRegionTop; ++k) codex.RequireWorkBuffers(k, {WorkKey::Contrast});
  codex.BeginStage(StageStamp::Region);
  Maps m;
  for (int k = lowest; k <= kRegionTop; ++k) {
    for (auto [key, map] : {std::pair{128, &m.region}, {241, &m.brightness}, {240, &m.vote}}) {
      (*map)[k] = codex.AcquireWorkBuffer(k, key);
      if ((*map)[k] == nullptr) codex.Fail(kNoMemory);
    }
    m.contrast[k] = codex.FindWorkBuffer(k, WorkKey::Contrast);
  }
  std::vector<std::int32_t> topBrightness(static_cast<std::size_t>(codex.level(kRegionTop).pixels));
  const std::int32_t background = BrightnessHistogram(codex, m, image, topBrightness);
  MarkBright(codex, m, image, lowest, topBrightness, background);
  MarkWeakAndFinger(codex, m, lowest);
  for (int k = kRegionTop; k >= lowest; --k) {
    codex.ReleaseWorkBuffer(k, WorkKey::ScratchA);
    codex.ReleaseWorkBuffer(k, WorkKey::ScratchB);
  }
}

}  // namespace finger6
