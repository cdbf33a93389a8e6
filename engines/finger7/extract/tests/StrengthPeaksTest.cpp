#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "StageTestSupport.h"
#include "wizard77/StrengthPeaks.h"

namespace {

using namespace wizard77;

// A codex whose level 3 is side x side blocks with planes 33 and 112
// (strength(x, y)).
std::unique_ptr<Codex> BlockCodex(int side, const std::function<std::uint8_t(int, int)>& strength) {
  auto codex = stagetest::EmptyCodex(side * 8, side * 8);
  codex->AcquireWorkBuffer(kBlockLevel, kPlaneBlockOrientation);
  std::uint8_t* plane = codex->AcquireWorkBuffer(kBlockLevel, kPlaneChosenStrength);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) plane[y * side + x] = strength(x, y);
  return codex;
}

const std::uint8_t* Clean(Codex& codex) { return codex.FindWorkBuffer(kBlockLevel, kPlaneCleanStrength); }

TEST(Finger7StrengthPeaks, FewDifferingBlocksKeepEveryStrength) {
  // Equal strengths, then 24 isolated peaks (4 % of 24 is 0): T = 256.
  for (const int peaks : {0, 24}) {
    int placed = 0;
    auto codex = BlockCodex(20, [&](int x, int y) {
      const bool peak = x % 3 == 2 && y % 3 == 2 && placed < peaks && x < 18 && y < 18;
      placed += peak;
      return static_cast<std::uint8_t>(peak ? 220 : 40);
    });
    EXPECT_EQ(SuppressStrengthPeaks(*codex), 256);
    const std::uint8_t* strength = codex->FindWorkBuffer(kBlockLevel, kPlaneChosenStrength);
    for (int y = 1; y < 19; ++y)
      for (int x = 1; x < 19; ++x) ASSERT_EQ(Clean(*codex)[y * 20 + x], strength[y * 20 + x]) << x << "," << y;
    EXPECT_EQ(codex->FindWorkBuffer(kBlockLevel, kPlaneScratchA), nullptr);
  }
}

TEST(Finger7StrengthPeaks, BlocksAtOrAboveTheThresholdKeepTheOpenedValue) {
  // 64 isolated peaks on a background of 10: excesses 190, 150 and 62 x 40.
  // 4 % of 64 is 2, reached at 150: T = 151.
  auto codex = BlockCodex(26, [](int x, int y) {
    if (x % 3 != 2 || y % 3 != 2) return std::uint8_t{10};
    if (x == 2 && y == 2) return std::uint8_t{200};
    if (x == 5 && y == 2) return std::uint8_t{160};
    return std::uint8_t{50};
  });
  EXPECT_EQ(SuppressStrengthPeaks(*codex), 151);
  const std::uint8_t* clean = Clean(*codex);
  EXPECT_EQ(clean[2 * 26 + 2], 10);
  EXPECT_EQ(clean[2 * 26 + 5], 160);
  EXPECT_EQ(clean[8 * 26 + 8], 50);
  EXPECT_EQ(clean[0], 10);
}

TEST(Finger7StrengthPeaks, BorderBlocksCopyTheErodedInwardNeighbour) {
  // strength = 10 x + y: the eroded value at column 1 is y, at row 1 is 10 (x - 1) + 1.
  const int side = 12;
  auto codex = BlockCodex(side, [](int x, int y) { return static_cast<std::uint8_t>(10 * x + y); });
  SuppressStrengthPeaks(*codex);
  const std::uint8_t* clean = Clean(*codex);
  for (int y = 1; y < side - 1; ++y) EXPECT_EQ(clean[y * side], y) << "left edge row " << y;
  for (int x = 1; x < side - 1; ++x) EXPECT_EQ(clean[x], 10 * (x - 1) + 1) << "top edge column " << x;
  EXPECT_EQ(clean[0], 1);  // corner: diagonal neighbour (1, 1)
}

TEST(Finger7StrengthPeaks, NeedsTheBlockPlanesAndSurvivesTinyGrids) {
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { SuppressStrengthPeaks(*empty); }, -5);
  for (const int side : {1, 2}) {
    auto tiny = BlockCodex(side, [](int, int) { return std::uint8_t{99}; });
    EXPECT_EQ(SuppressStrengthPeaks(*tiny), 256);
    for (int i = 0; i < side * side; ++i) EXPECT_EQ(Clean(*tiny)[i], 0);
  }
}

TEST(Finger7StrengthPeaks, SecondOfWindowsMatchesTheRanksOfTheSortedWindow) {
  // Sizes around the 16-pixel lanes and value spreads from many ties to the
  // full byte range; every interior pixel against nth_element of its window.
  struct Case {
    int w, h, spread;
  };
  const Case cases[] = {{1, 1, 256}, {2, 7, 256}, {3, 3, 256}, {17, 4, 4}, {18, 18, 256},
                        {19, 5, 2},  {40, 33, 256}, {100, 3, 16}, {35, 36, 3}};
  std::mt19937 random(126);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(c.w * c.h));
    for (auto& v : plane) v = static_cast<std::uint8_t>(c.spread == 256 ? random() % 256 : 250 + random() % c.spread % 6);
    for (const bool lowest : {true, false}) {
      std::vector<std::uint8_t> out(plane.size(), 77);
      SecondOfWindows(plane.data(), c.w, c.h, lowest, out.data());
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          std::uint8_t expected = 0;
          if (x > 0 && y > 0 && x < c.w - 1 && y < c.h - 1) {
            std::array<std::uint8_t, 9> window{};
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) window[n++] = plane[static_cast<std::size_t>((y + dy) * c.w + x + dx)];
            std::nth_element(window.begin(), window.begin() + (lowest ? 1 : 7), window.end());
            expected = window[lowest ? 1 : 7];
          }
          ASSERT_EQ(out[static_cast<std::size_t>(y * c.w + x)], expected)
              << c.w << "x" << c.h << " at " << x << "," << y << (lowest ? " lowest" : " highest");
        }
    }
  }
}

}  // namespace
