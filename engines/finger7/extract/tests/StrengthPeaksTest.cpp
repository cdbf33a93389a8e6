#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

}  // namespace
