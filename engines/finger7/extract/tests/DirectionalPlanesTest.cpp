/*
 * Runs BuildDirectionalPlanes on small synthetic images and checks the filtered plane, the four
 * direction planes and the returned shaping. Except in the missing-input case, MakeCodex fills
 * plane 0 first, then options, exclusion grid or a ready filtered plane are set on the codex, and
 * only then does the stage run, because it takes them all from there. Expected bytes are worked by
 * hand or recomputed one pixel at a time, so that code handling pixels in groups is held to the
 * plain formula. In the direction planes 127 stands for no response, and their one-pixel frame has
 * that value too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <array>
#include <vector>
#include <random>
#include <memory>

#include "StageTestSupport.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/RidgeLines.h"

namespace {

using namespace wizard77;

// A codex with a width x height level 0 whose plane 0 is fill(x, y).
std::unique_ptr<Codex> MakeCodex(int width, int height, const std::function<std::uint8_t(int, int)>& fill) {
  auto codex = stagetest::EmptyCodex(width, height);
  std::uint8_t* input = codex->AcquireWorkBuffer(0, kPlaneInput);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) input[y * width + x] = fill(x, y);
  return codex;
}

TEST(Finger7DirectionalPlanes, MissingInputPlaneIsCodeMinusFive) {
  auto codex = stagetest::EmptyCodex(16, 16);
  // The code has to arrive by both routes, through the failing call and in LastError, and the
  // stage must stop before it creates the filtered plane.
  stagetest::ExpectStageCode([&] { BuildDirectionalPlanes(*codex); }, kMissingPlane);
  EXPECT_EQ(codex->LastError(), kMissingPlane);
  EXPECT_EQ(codex->FindWorkBuffer(0, kPlaneFiltered), nullptr);
}

TEST(Finger7DirectionalPlanes, FlatImageClipsAtZeroAndMapsEveryPlaneTo127) {
  // 18 x 18 interior: 81 sampled pixels, 324 samples in bin 0.
  for (const auto& [keep, raise] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}}) {
    auto codex = MakeCodex(20, 20, [](int, int) { return 90; });
    codex->keepUnfiltered = static_cast<std::uint8_t>(keep);
    codex->raiseClip = static_cast<std::uint8_t>(raise);
    const DerivativeShaping shaping = BuildDirectionalPlanes(*codex);
    EXPECT_EQ(shaping.clip, 0);
    EXPECT_EQ(shaping.gain, 0);
    EXPECT_EQ(codex->histogram.table.size(), 256u);
    // Here and below the loops count on the four direction keys being consecutive, from vertical
    // to diagonal 45.
    for (int key = kPlaneVertical; key <= kPlaneDiagonal45; ++key) {
      const std::uint8_t* plane = codex->FindWorkBuffer(0, key);
      ASSERT_NE(plane, nullptr) << key;
      for (int i = 0; i < 400; ++i) ASSERT_EQ(plane[i], 127) << "plane " << key << " pixel " << i;
    }
  }
}

TEST(Finger7DirectionalPlanes, RaiseClipNeedsKeepUnfilteredAndStopsWhereTheLogTableLeavesZero) {
  auto codex = MakeCodex(20, 20, [](int, int) { return 90; });
  // Both flags are needed: the flat-image test sets each of them alone and the clip stays 0.
  codex->keepUnfiltered = codex->raiseClip = 1;
  const DerivativeShaping shaping = BuildDirectionalPlanes(*codex);
  HistogramTables log;
  log.BuildLogCurve();
  EXPECT_GT(shaping.clip, 0);
  // The clip is the first index with a nonzero log entry, so the entry just below must still be 0;
  // the gain is that same entry.
  EXPECT_NE(log.table[shaping.clip], 0);
  EXPECT_EQ(log.table[shaping.clip - 1], 0);
  EXPECT_EQ(shaping.gain, log.table[shaping.clip]);
}

TEST(Finger7DirectionalPlanes, ExclusionMaskWhitensTheMarkedBlockOnly) {
  auto codex = MakeCodex(24, 24, [](int x, int y) { return static_cast<std::uint8_t>(x + y); });
  codex->gridWidth = 3;
  codex->gridHeight = 3;
  std::fill(codex->scratchGrid.begin(), codex->scratchGrid.begin() + 9, '.');
  codex->scratchGrid[0] = '@';
  BuildDirectionalPlanes(*codex);
  const std::uint8_t* input = codex->FindWorkBuffer(0, kPlaneInput);
  // The ramp reaches at most 23 + 23 = 46, so a pixel of 255 can only come from the mask, and one
  // 8 x 8 block gives 64 of them.
  int white = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool inBlock = x < 8 && y < 8;
      EXPECT_EQ(input[y * 24 + x], inBlock ? 255 : x + y) << x << "," << y;
      white += input[y * 24 + x] == 255;
    }
  EXPECT_EQ(white, 64);
}

TEST(Finger7DirectionalPlanes, ExclusionGridsOfEverySizeWhitenTheirBlocksInsideTheImage) {
  // Grids narrower, as wide as and wider than the image's blocks, on images
  // that end inside a block, with random marks.
  struct Case {
    int width, height, gridWidth, gridHeight;
  };
  // A 20 x 13 image covers 3 x 2 blocks, the last ones partial, so its three grids are an exact
  // fit, too small and too large. The 1 x 6 grid is narrower than its image's 3 x 4 blocks but
  // taller.
  const Case cases[] = {{20, 13, 3, 2}, {20, 13, 2, 1}, {20, 13, 5, 4}, {33, 9, 4, 2}, {8, 8, 1, 1}, {17, 30, 1, 6}};
  std::mt19937 random(23);
  for (const Case& c : cases) {
    // The largest value over these sizes is 3 * 32 + 8 = 104, so an unmarked pixel cannot pass for
    // a whitened one.
    auto codex = MakeCodex(c.width, c.height, [](int x, int y) { return static_cast<std::uint8_t>(3 * x + y); });
    codex->gridWidth = c.gridWidth;
    codex->gridHeight = c.gridHeight;
    for (int i = 0; i < c.gridWidth * c.gridHeight; ++i) codex->scratchGrid[static_cast<std::size_t>(i)] = random() % 2 ? '@' : '.';
    BuildDirectionalPlanes(*codex);
    const std::uint8_t* input = codex->FindWorkBuffer(0, kPlaneInput);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Pixels beyond the grid count as unmarked. The bounds must be tested before the lookup:
        // with a grid 2 wide, block column 2 would otherwise read the first mark of the next grid
        // row.
        const bool marked = x / 8 < c.gridWidth && y / 8 < c.gridHeight &&
                            codex->scratchGrid[static_cast<std::size_t>((y / 8) * c.gridWidth + x / 8)] == '@';
        ASSERT_EQ(input[y * c.width + x], marked ? 255 : 3 * x + y) << c.width << "x" << c.height << " at " << x << "," << y;
      }
  }
}

// The sorted values carry the weights 1 1 2 2 4 2 2 1 1, which add up to 16; hence the shift by 4,
// with 8 added for rounding.
TEST(Finger7DirectionalPlanes, RankFilterWeightsTheSortedWindowAndCopiesTheBorder) {
  // Window values 0, 10, ..., 80: (80 + 70 + 120 + 100 + 160 + 60 + 40 + 10 + 0 + 8) >> 4 = 40.
  auto codex = MakeCodex(3, 3, [](int x, int y) { return static_cast<std::uint8_t>(10 * (y * 3 + x)); });
  BuildDirectionalPlanes(*codex);
  const std::uint8_t* filtered = codex->FindWorkBuffer(0, kPlaneFiltered);
  // Only index 4 has a full window. Its result equals its input of 40, so the second image below
  // is the one that tells filtering from copying.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(filtered[i], i == 4 ? 40 : 10 * i) << i;

  // Centre 0: sorted 80 70 60 50 30 20 10 0 0 gives 558 >> 4 = 34; keep-unfiltered leaves 0.
  for (const std::uint8_t keep : {0, 1}) {
    auto c = MakeCodex(3, 3, [](int x, int y) { return static_cast<std::uint8_t>(x == 1 && y == 1 ? 0 : 10 * (y * 3 + x)); });
    c->keepUnfiltered = keep;
    BuildDirectionalPlanes(*c);
    EXPECT_EQ(c->FindWorkBuffer(0, kPlaneFiltered)[4], keep ? 0 : 34);
  }
}

TEST(Finger7DirectionalPlanes, RankFilterEqualsTheWindowRankAtEveryWidth) {
  // Rows are filtered sixteen pixels at a time with a last overlapping
  // group; widths around the group size and random bytes with ties.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0, 255), level(0, 3);
  // The two border columns are not filtered, so width 18 is exactly one group of sixteen, 17 falls
  // one short and 19 needs the overlapping group.
  for (const int width : {3, 17, 18, 19, 33, 40, 57})
    for (const bool ties : {false, true}) {
      const int height = 7;
      std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height);
      // The tied images hold only 0, 60, 120 and 180, so a window of nine must contain repeated
      // values.
      for (auto& v : image) v = static_cast<std::uint8_t>(ties ? 60 * level(random) : byte(random));
      auto codex = MakeCodex(width, height, [&](int x, int y) { return image[static_cast<std::size_t>(y) * width + x]; });
      BuildDirectionalPlanes(*codex);
      const std::uint8_t* filtered = codex->FindWorkBuffer(0, kPlaneFiltered);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // Border pixels keep this copied value; the others are replaced by the rank of their
          // window.
          std::uint8_t expected = image[static_cast<std::size_t>(y) * width + x];
          if (x > 0 && y > 0 && x < width - 1 && y < height - 1) {
            std::array<std::int32_t, 9> v{};
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) v[n++] = image[static_cast<std::size_t>(y + dy) * width + x + dx];
            expected = WeightedRank(v);
          }
          ASSERT_EQ(filtered[y * width + x], expected) << "width " << width << " at " << x << "," << y;
        }
    }
}

TEST(Finger7DirectionalPlanes, ShapedPlanesMapEveryRawResponseAtEveryWidth) {
  // Rows are shaped eight responses at a time with a tail; widths around
  // the group size, random and steep images (responses up to the largest),
  // against the shaping written out from the returned clip, curve and gain.
  std::mt19937 random(19);
  for (const int width : {3, 4, 9, 10, 11, 17, 26, 40})
    for (const bool steep : {false, true}) {
      const int height = 6;
      auto codex = MakeCodex(width, height, [&](int x, int y) {
        return static_cast<std::uint8_t>(steep ? ((x + y) % 2 ? 255 : 0) : random());
      });
      // The steep image skips the rank filter, so its jumps between 0 and 255 reach the
      // derivatives unsmoothed.
      codex->keepUnfiltered = steep;
      const DerivativeShaping shaping = BuildDirectionalPlanes(*codex);
      for (int k = 0; k < 4; ++k) {
        const std::uint8_t* plane = codex->FindWorkBuffer(0, kPlaneVertical + k);
        // Raw response plane k belongs to byte plane kPlaneVertical + k and has the same row
        // stride.
        const std::int16_t* raw = codex->Plane16(k);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            int expected = 127;
            if (x > 0 && y > 0 && x < width - 1 && y < height - 1) {
              // A clip of 0 must not be divided by. The division truncates toward zero: with clip
              // 10, a response of -1 gives -32 / 10 = -3, not -4, and so curve index 124.
              const int u = shaping.clip > 0 ? raw[y * width + x] * 32 / shaping.clip : 0;
              expected = ((shaping.gain * shaping.curve[static_cast<std::size_t>(std::clamp(127 + u, 0, 255))]) >> 8) + 127;
            }
            ASSERT_EQ(plane[y * width + x], expected) << "width " << width << " plane " << k << " at " << x << "," << y;
          }
      }
    }
}

TEST(Finger7DirectionalPlanes, AnExistingFilteredPlaneIsNotFilteredAgain) {
  auto codex = MakeCodex(16, 16, [](int x, int) { return static_cast<std::uint8_t>(x * 16); });
  std::uint8_t* own = codex->AcquireWorkBuffer(0, kPlaneFiltered);  // made before stage 2
  std::fill(own, own + 256, std::uint8_t{200});
  BuildDirectionalPlanes(*codex);
  // The same pointer shows that the buffer was neither replaced nor moved, and the loop after it
  // that its content was left alone.
  ASSERT_EQ(codex->FindWorkBuffer(0, kPlaneFiltered), own);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(own[i], 200);
  // Responses come from the kept plane: flat, so every plane is 127.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(codex->FindWorkBuffer(0, kPlaneHorizontal)[i], 127);
}

TEST(Finger7DirectionalPlanes, RampToTheRightSignsEachPlane) {
  // Brightness rising to the right: H = -8c, D135 = D45 = -6c, V = 0.
  auto codex = MakeCodex(32, 32, [](int x, int) { return static_cast<std::uint8_t>(40 + 5 * x); });
  codex->keepUnfiltered = 1;  // exact ramp in plane 1
  const DerivativeShaping shaping = BuildDirectionalPlanes(*codex);
  // The step of 5 per pixel gives a horizontal response of -8 * 5 = -40, and the clip is a quarter
  // of that magnitude, 10.
  EXPECT_EQ(shaping.clip, 40 >> 2);
  const auto value = [&](int key, int x, int y) { return codex->FindWorkBuffer(0, key)[y * 32 + x]; };
  for (int y = 1; y < 31; ++y)
    for (int x = 1; x < 31; ++x) {
      ASSERT_EQ(value(kPlaneVertical, x, y), 127);
      // The diagonals respond with -30, so u = -30 * 32 / 10 = -96 and the curve index is 31,
      // between the horizontal plane's 0 and the neutral 127.
      ASSERT_LT(value(kPlaneHorizontal, x, y), value(kPlaneDiagonal135, x, y));
      ASSERT_EQ(value(kPlaneDiagonal135, x, y), value(kPlaneDiagonal45, x, y));
      ASSERT_LT(value(kPlaneDiagonal135, x, y), 127);
    }
  // u = -40 * 32 / 10 = -128 clamps j to 0: T[0] - 127 scaled by the gain.
  const std::int32_t expected = ((shaping.gain * shaping.curve[0]) >> 8) + 127;
  EXPECT_EQ(value(kPlaneHorizontal, 5, 5), expected);
  // Checks all four edges of every plane: the frame stays neutral although the ramp runs right up
  // to it.
  for (int key = kPlaneVertical; key <= kPlaneDiagonal45; ++key)
    for (int i = 0; i < 32; ++i) {
      EXPECT_EQ(value(key, i, 0), 127);
      EXPECT_EQ(value(key, 0, i), 127);
      EXPECT_EQ(value(key, 31, i), 127);
      EXPECT_EQ(value(key, i, 31), 127);
    }
}

}  // namespace
