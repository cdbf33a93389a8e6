/*
 * Checks the nested cascade from its decision rule down to its pixel arithmetic. Stage sums are
 * first fed in by hand to pin each limit of the verdict, then real windows are scored with tables
 * that either answer 0 or echo their own index, which makes the looked-up bin visible. Several
 * tests recompute box sums and the norm directly from pixels and compare them with the scorer.
 * Prepare and SetFactors come before Score, and Score places the window and norm that a later
 * StageSum call relies on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "DetectorFixtures.h"
#include "face/progressive/NestedCascadeScorer.h"

namespace Calder {
namespace {

// Stage sums handed out in order; counts the stages asked for.
struct FixedSums : NestedStageSource {
  std::array<int32_t, 11> sums{};
  // Holds the number of the last stage requested, which shows where the verdict stopped; 0 means
  // that none was read.
  int32_t asked = 0;
  int32_t StageSum(int32_t stage) override {
    asked = stage;
    return sums[static_cast<size_t>(stage)];
  }
};

TEST(NestedCascadeScorerTest, VerdictOfStageSums) {
  struct Case {
    const char* name;
    std::array<int32_t, 11> sums;  // index = stage
    int32_t maxStages;
    int32_t expected;
    int32_t asked;
  };
  // A rejection gives -1, a run cut short by maxStages gives 1, and a full run gives the final
  // score. Here t is the running sum of stages 1 and 2, so 100 - 920 = -820 fails. In the four D
  // rows, D equals 529 x the stage 10 sum minus the stage 1 sum: 529 x 1275 + 61 = 674,536.
  // Lowering stage 1 from -61 to -62 adds the single unit that rejects.
  const Case cases[] = {
      {"s1 -1600 passes stage 1 (stops after 4)", {0, -1600, 800}, 4, 1, 4},
      {"s1 -1601 fails", {0, -1601, 5000}, 11, -1, 1},
      {"t -819 passes", {0, 0, -819}, 4, 1, 4},
      {"t -820 fails", {0, 100, -920}, 11, -1, 2},
      {"stage 3 at its limit passes", {0, 0, -1, 0, 0}, 4, 1, 4},  // -45 x -1 = 45 <= 68074
      {"stage 3 over its limit", {0, 0, 0, -2063}, 11, -1, 3},     // 33 x 2063 = 68079
      {"stage 9 test: 2t over 6252", {0, 3127, 0}, 11, -1, 9},
      {"maxStages 5 stops after stage 5", {0}, 5, 1, 5},
      {"maxStages 9 stops after stage 9", {0}, 9, 1, 9},
      {"D 674,536 gives 0", {0, -61, 0, 0, 0, 0, 0, 0, 0, 0, 1275}, 11, 0, 10},
      {"D 674,537 rejects", {0, -62, 0, 0, 0, 0, 0, 0, 0, 0, 1275}, 11, -1, 10},
      {"D -32,461 gives 1024", {0, 192, 0, 0, 0, 0, 0, 0, 0, 0, -61}, 11, 1024, 10},
      {"D -100,000 gives 1122", {0, 19, 0, 0, 0, 0, 0, 0, 0, 0, -189}, 11, 1122, 10},
  };
  for (const Case& c : cases) {
    FixedSums source;
    source.sums = c.sums;
    EXPECT_EQ(NestedVerdict(source, c.maxStages), c.expected) << c.name;
    EXPECT_EQ(source.asked, c.asked) << c.name;
  }
  // The score rises as D falls and is not capped at 1024, as the last value shows.
  EXPECT_EQ(NestedFinalScore(674536), 0);
  EXPECT_EQ(NestedFinalScore(-32461), 1024);
  EXPECT_EQ(NestedFinalScore(-100000), 1122);
}

// Tables whose response is the bin itself (Haar) or the code itself (census).
NestedSet BinTables() {
  // With each entry equal to its index, a stage sum read through these tables reveals which bin or
  // code was looked up.
  NestedSet set;
  for (auto& t : set.haar)
    for (size_t b = 0; b < t.size(); ++b) t[b] = static_cast<int16_t>(b);
  for (auto& t : set.census)
    for (size_t c = 0; c < t.size(); ++c) t[c] = static_cast<int16_t>(c);
  return set;
}

struct Scene {
  // These must match the 80 x 70 passed to NoiseImage in the constructor, because Pixel uses width
  // as the row stride.
  int32_t width = 80, height = 70;
  std::vector<uint8_t> image;
  explicit Scene(uint32_t seed, int lo = 20, int hi = 230) : image(fixtures::NoiseImage(80, 70, seed, lo, hi)) {}
  int32_t Pixel(int32_t x, int32_t y) const { return image[static_cast<size_t>(y) * width + x]; }
  // Pixels of columns x0 + 1..x1, rows y0 + 1..y1.
  int64_t Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    // The first column and row are left out, as with corner lines of an integral image: Box(0, 0,
    // 2, 2) adds the four pixels at 1 and 2. A box with x1 <= x0 or y1 <= y0 sums to 0.
    int64_t s = 0;
    for (int32_t y = y0 + 1; y <= y1; ++y)
      for (int32_t x = x0 + 1; x <= x1; ++x) s += Pixel(x, y);
    return s;
  }
};

TEST(NestedCascadeScorerTest, StageOneReadsThreeCellsOfTheScaledAnchorGrid) {
  const Scene scene(3);
  const NestedSet tables = BinTables();
  NestedCascadeScorer scorer(tables);
  scorer.Prepare({0, 0, scene.width, scene.height}, scene.image.data(), scene.width, scene.height, 22);
  ASSERT_EQ(scorer.Reduction(), 1024);
  struct Case {
    int32_t scale, cell;  // cell side and the corner lines follow the worked example
    int32_t x0, y0;       // first corner lines relative to the window
  };
  // At scale 1536 the cell side and left line of 4 become (4 x 1536) >> 10 = 6, while the top line
  // stays at (1 x 1536) >> 10 = 1.
  for (const Case c : {Case{1024, 4, 4, 1}, Case{1536, 6, 6, 1}}) {
    // The second factor is the inverse of the area growth with 10 fraction bits: 1024 at scale
    // 1024, and 455 at 1536, where the area is 2.25 times larger.
    scorer.SetFactors({c.scale, static_cast<int32_t>((int64_t{1} << 30) / (int64_t{c.scale} * c.scale))});
    scorer.Score(7, 9, 1);  // places the window and its norm
    if (scorer.norm < 0) GTEST_SKIP() << "noise window came out flat";
    const int32_t x = 9, y = 7;
    // Three cells side by side weighted 1, -2, 1, so a uniform patch gives 0. Score takes row
    // before column, hence y = 7 and x = 9.
    const int64_t value = scene.Box(x + c.x0, y + c.y0, x + c.x0 + c.cell, y + c.y0 + c.cell) -
                          2 * scene.Box(x + c.x0 + c.cell, y + c.y0, x + c.x0 + 2 * c.cell, y + c.y0 + c.cell) +
                          scene.Box(x + c.x0 + 2 * c.cell, y + c.y0, x + c.x0 + 3 * c.cell, y + c.y0 + c.cell);
    int64_t v = (value * scorer.norm) >> 7;
    // The clamp leaves 2048 possible values, which the shift by 5 below groups into 64 bins: -1024
    // falls in bin 0, 0 in bin 32 and 1023 in bin 63.
    v = std::clamp<int64_t>((v * scorer.areaFactor) >> 10, -1024, 1023);
    EXPECT_EQ(scorer.StageSum(1), (v + 1024) >> 5) << "scale " << c.scale;
  }
}

TEST(NestedCascadeScorerTest, BordersFlatWindowsAndTheFullScore) {
  std::vector<uint8_t> image = fixtures::NoiseImage(60, 50, 9, 40, 200);
  const NestedSet zero{};  // every response 0: every stage passes, D = 0
  NestedCascadeScorer scorer(zero);
  scorer.Prepare({0, 0, 60, 50}, image.data(), 60, 50, 22);
  scorer.SetFactors(FactorsOfSide(22, scorer.Reduction(), kNestedBase));
  ASSERT_EQ(scorer.scale, 1024);
  struct Case {
    const char* name;
    int32_t row, column, expected;
  };
  // Border windows give 0, which differs from the -1 of a rejected one. The sums end at column +
  // 21, so column 38 reaches column 59, the last one, and gets no score, while column 37 does.
  const Case cases[] = {
      {"column 0", 5, 0, 0},
      {"row 0", 0, 5, 0},
      {"right corner line on the last column", 5, 60 - 22, 0},
      {"one column short of it", 5, 60 - 23, NestedFinalScore(0)},
      {"bottom corner line on the last row", 50 - 22, 5, 0},
      {"inside", 10, 10, NestedFinalScore(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(scorer.Score(c.row, c.column, 11), c.expected) << c.name;
  EXPECT_EQ(scorer.Score(10, 10, 4), 1) << "quick test";

  // Uniform windows: V = 0 when black. The sums cover (s - 1)^2 pixels but
  // A counts s^2, so a uniform grey window keeps V > 0 and is scored.
  std::vector<uint8_t> flat(60 * 50, 0);
  scorer.Prepare({0, 0, 60, 50}, flat.data(), 60, 50, 22);
  EXPECT_EQ(scorer.Score(10, 10, 11), -1) << "uniform black window";
  // For grey 128 the 441 pixels give S = 56,448 and Q = 7,225,344. With A = 484, V = ((121 x 3528)
  // >> 7) - 55 x 55 = 3335 - 3025 = 310, which is above 0.
  flat.assign(flat.size(), 128);
  scorer.Prepare({0, 0, 60, 50}, flat.data(), 60, 50, 22);
  EXPECT_EQ(scorer.Score(10, 10, 11), NestedFinalScore(0)) << "uniform grey window";
}

TEST(NestedCascadeScorerTest, SmallAreaNormRejectsBelowFourteen) {
  // Columns alternate lo / hi: sigma grows with the amplitude; find the
  // amplitudes whose norm is 13 and 14.
  const NestedSet zero{};
  NestedCascadeScorer scorer(zero);
  bool saw13 = false, saw14 = false;
  // An amplitude of at most 127 keeps both 128 + a and 128 - a inside a byte.
  for (int a = 60; a <= 127 && !(saw13 && saw14); ++a) {
    std::vector<uint8_t> image(40 * 40);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x) image[static_cast<size_t>(y) * 40 + x] = static_cast<uint8_t>(128 + (x % 2 ? a : -a));
    scorer.Prepare({0, 0, 40, 40}, image.data(), 40, 40, 22);
    scorer.SetFactors({1024, 1024});
    const int32_t score = scorer.Score(5, 5, 11);
    // The norm as the band computes it, from the window's own sums.
    const int64_t area = 22 * 22;
    int64_t s = 0, q = 0;
    // Column and row 5 are corner lines and stay out of the sums, so a side of 22 covers the 21
    // pixels from 6 to 26.
    for (int32_t y = 6; y <= 26; ++y)
      for (int32_t x = 6; x <= 26; ++x) {
        s += image[static_cast<size_t>(y) * 40 + x];
        q += int64_t{image[static_cast<size_t>(y) * 40 + x]} * image[static_cast<size_t>(y) * 40 + x];
      }
    // The shifts 2 + 11 + 7 match the 10 + 10 of the squared sum, so both terms are on one scale.
    // Amplitude 60 gives 3918 - 53 x 53 = 1109, whose root truncates to 33, and 484 / 33 is norm
    // 14. Roots 35 to 37 give 13.
    const int64_t v = (((area >> 2) * (q >> 11)) >> 7) - (s >> 10) * (s >> 10);
    const int64_t norm = area / static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    if (norm == 13) {
      saw13 = true;
      EXPECT_EQ(score, -1) << "amplitude " << a;
    }
    if (norm == 14) {
      saw14 = true;
      EXPECT_EQ(score, NestedFinalScore(0)) << "amplitude " << a;
    }
  }
  // Without both norms the limit would go untested, since the checks in the loop run
  // conditionally.
  EXPECT_TRUE(saw13 && saw14);
}

TEST(NestedCascadeScorerTest, LargeBrightWindowNormIsExact) {
  // Side 180, mean about 200: (A >> 2) x (Q >> 11) is about 1.05e10, past
  // 32 bits; the norm follows the exact product.
  const int32_t w = 200, h = 200;
  std::vector<uint8_t> image = fixtures::NoiseImage(w, h, 4, 170, 230);
  const NestedSet zero{};
  NestedCascadeScorer scorer(zero);
  scorer.Prepare({0, 0, w, h}, image.data(), w, h, 22);
  scorer.SetFactors({8379, 1024});  // s = (8379 x 22) >> 10 = 180
  ASSERT_GE(scorer.Score(5, 5, 11), 0);
  const int64_t area = 180 * 180;
  ASSERT_LT(area, 46340);
  uint64_t s = 0, q = 0;
  for (int32_t y = 6; y <= 5 + 179; ++y)
    for (int32_t x = 6; x <= 5 + 179; ++x) {
      const uint64_t p = image[static_cast<size_t>(y) * w + x];
      s += p;
      q += p * p;
    }
  const uint64_t product = static_cast<uint64_t>(area >> 2) * (q >> 11);
  // Guards the premise of the test: the noise must be bright enough for the product to need more
  // than 32 bits.
  ASSERT_GT(product, uint64_t{UINT32_MAX});
  const int64_t v = static_cast<int64_t>(product >> 7) - static_cast<int64_t>((s >> 10) * (s >> 10));
  EXPECT_EQ(scorer.norm, area / static_cast<int64_t>(std::sqrt(static_cast<double>(v))));
  EXPECT_GT(scorer.norm, 14);
}

TEST(NestedCascadeScorerTest, CensusCodesBitPerBrighterCellAndZeroBelowScaleOne) {
  std::vector<uint8_t> image(30 * 30, 50);
  image[static_cast<size_t>(10) * 30 + 10] = 250;  // cell (0, 0) of B = (10, 10), d = 1
  image[static_cast<size_t>(12) * 30 + 11] = 250;  // cell (1, 2)
  const NestedSet tables = BinTables();
  NestedCascadeScorer scorer(tables);
  scorer.Prepare({0, 0, 30, 30}, image.data(), 30, 30, 22);
  EXPECT_EQ(scorer.CensusCode(10, 10, 1), (1 << 0) | (1 << 7));
  EXPECT_EQ(scorer.CensusCode(10, 10, 0), 0);
  scorer.SetFactors({1000, 1074});
  // No Score call has placed a window here, so the position is set by hand before StageSum reads
  // it.
  scorer.x = scorer.y = 2;
  EXPECT_EQ(scorer.StageSum(10), 0) << "cell side 0: every code 0, table entry 0";
}

TEST(NestedCascadeScorerTest, ReducedRegionSizes) {
  std::vector<uint8_t> image = fixtures::NoiseImage(100, 80, 1);
  const NestedSet zero{};
  NestedCascadeScorer scorer(zero);
  scorer.Prepare({10, 10, 90, 70}, image.data(), 100, 80, 22);
  EXPECT_EQ(scorer.Reduction(), 1024);
  EXPECT_EQ(scorer.ReducedWidth(), 80);
  scorer.Prepare({10, 10, 90, 70}, image.data(), 100, 80, 44);
  EXPECT_EQ(scorer.Reduction(), 2048);
  EXPECT_EQ(scorer.ReducedWidth(), 40);
  EXPECT_EQ(scorer.ReducedHeight(), 30);
  // Left equals right, so the region has no columns; Score must return 0 even though the factors
  // are valid.
  scorer.Prepare({10, 10, 10, 70}, image.data(), 100, 80, 22);
  scorer.SetFactors({1024, 1024});
  EXPECT_EQ(scorer.Score(1, 1, 11), 0) << "empty region";
}

}  // namespace
}  // namespace Calder
