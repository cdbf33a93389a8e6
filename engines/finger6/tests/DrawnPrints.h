// Drawn ridge maps for the skeleton stages: horizontal ridges with breaks
// and forks at known places, turned through any angle, with the level-1
// inputs of the thinning and minutia stages planted.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ImageExtractor.h"

namespace finger6::test {

// Analysis of the caller's pixels (width x height, 500 ppi): pyramid and
// pools, nothing else.
inline void AnalysePixels(Codex& codex, std::vector<std::uint8_t>& pixels, int width, int height,
                          std::uint8_t flagA = 0, std::uint8_t flagB = 0) {
  AnalysisRequest r;
  r.width = std::uint16_t(width);
  r.height = std::uint16_t(height);
  r.resolutionA = 500;
  r.pixels = pixels.data();
  r.checksum = ImageChecksum(pixels.data(), std::int64_t(pixels.size()));
  ASSERT_EQ(AnalyseImage(codex, r, nullptr, flagA, flagB), 0);
}

constexpr int kDrawnSide = 320;
constexpr int kDrawnLo = 24, kDrawnHi = 296;

// Level-1 buffer `key` filled by f(x, y).
template <class F>
void PlantLevel1(Codex& codex, int key, F&& f) {
  const Level& g = codex.level(1);
  std::uint8_t* b = codex.AcquireWorkBuffer(1, key);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) b[y * g.width + x] = std::uint8_t(f(x, y));
}

// The finger as the square [lo, hi) of level 0: level-1 labels 161 (8
// inside, 16 outside), budgets 163 and region 128 (0x20 inside, 0x40 out).
inline void PlantFingerSquare(Codex& codex, int lo, int hi) {
  auto inside = [=](int x, int y) { return x >= lo / 2 && x < hi / 2 && y >= lo / 2 && y < hi / 2; };
  PlantLevel1(codex, 161, [&](int x, int y) { return inside(x, y) ? 8 : 16; });
  PlantLevel1(codex, 163, [](int, int) { return 2; });
  PlantLevel1(codex, 128, [&](int x, int y) { return inside(x, y) ? 0x20 : 0x40; });
}

struct Truth {
  double x, y;
  int direction;  // degrees
  int type;       // 1 ending, 0 bifurcation
};

// Horizontal ridges 4 px wide every 16 px (in picture coordinates); breaks
// give pairs of endings, a link from a ridge into the middle of the valley
// below it starts a new ridge there: a bifurcation opening to the right.
struct Picture {
  struct Gap {
    int row, x0, x1;
  };
  struct Fork {
    int row, x;
  };
  std::vector<Gap> gaps = {{4, 90, 120}, {7, 200, 230}, {10, 110, 140}, {13, 180, 210}};
  std::vector<Fork> forks = {{5, 150}, {8, 100}, {11, 200}, {2, 190}};
  bool Ridge(double x, double y) const {
    const int row = int(std::floor((y - 2) / 16));
    const double in = y - 2 - 16 * row;
    if (in < 4) {
      for (const Gap& g : gaps)
        if (g.row == row && x >= g.x0 && x < g.x1) return false;
      return true;
    }
    for (const Fork& f : forks) {
      if (f.row != row) continue;
      if (in >= 8 && in < 12 && x >= f.x) return true;            // the new ridge
      const double t = (x - (f.x - 8)) / 8;                        // the link, 8 px long
      if (t >= 0 && t <= 1 && std::abs(in - (2 + 8 * t)) < 2.5) return true;
    }
    return false;
  }
  std::vector<Truth> Minutiae() const {
    std::vector<Truth> t;
    for (const Gap& g : gaps) {
      const double y = 16 * g.row + 2 + 1.5;
      t.push_back({double(g.x0) - 1, y, 180, 1});
      t.push_back({double(g.x1), y, 0, 1});
    }
    for (const Fork& f : forks) t.push_back({double(f.x) - 8, 16 * f.row + 2 + 2.0, 0, 0});
    return t;
  }
};

inline void PrepareDrawn(Codex& codex, std::vector<std::uint8_t>& flat, const Picture& pic, int angle) {
  flat.assign(kDrawnSide * kDrawnSide, 128);
  ASSERT_NO_FATAL_FAILURE(AnalysePixels(codex, flat, kDrawnSide, kDrawnSide));
  codex.kindLetter = 'L';
  const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
  for (int key : {3, 4}) {
    std::uint8_t* p = codex.AcquireWorkBuffer(0, key);
    for (int y = 0; y < kDrawnSide; ++y)
      for (int x = 0; x < kDrawnSide; ++x) {
        // Picture coordinates of the turned pixel (turned about the centre).
        const double dx = x - kDrawnSide / 2.0, dy = y - kDrawnSide / 2.0;
        const double px = c * dx + s * dy + kDrawnSide / 2.0, py = -s * dx + c * dy + kDrawnSide / 2.0;
        p[y * kDrawnSide + x] = x < kDrawnLo || x >= kDrawnHi || y < kDrawnLo || y >= kDrawnHi ? 255 : pic.Ridge(px, py) ? 3 : 128;
      }
  }
  PlantFingerSquare(codex, kDrawnLo, kDrawnHi);
  auto plant = [&](int key, auto&& f) { PlantLevel1(codex, key, f); };
  plant(129, [](int, int) { return 0; });
  plant(56, [](int, int) { return 12; });
  plant(57, [](int, int) { return (16 - 3) * 8; });
  plant(147, [](int, int) { return 40; });
  plant(36, [&](int, int) { return angle % 180; });
}

}  // namespace finger6::test
