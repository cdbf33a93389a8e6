// Stage 18 on planted level-1 inputs over sinusoidal ridges: the period
// kernels, the contrast budgets and the ridge map against the image itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "finger6/extract/BinarisationStage.h"
#include "DrawnPrints.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/RegionStage.h"
#include "PairBlockPass.h"
#include "RidgeLines.h"

namespace finger6 {
namespace {

// Random pixels of a level, 0 and 255 among them.
std::vector<std::uint8_t> RandomPixels(const Level& g, std::mt19937& rng) {
  std::vector<std::uint8_t> img(std::size_t(g.pixels));
  for (auto& v : img) v = rng() % 5 == 0 ? std::uint8_t(rng() % 2 * 255) : std::uint8_t(rng());
  return img;
}

// The rank means of 2 x 2 blocks against one pixel at a time, on random
// pixels (0 and 255 among them), at every block position of an odd-sized
// level and for line pairs of every angle, short lines included.
TEST(Finger6Binarisation, BlockRankMeansMatchOnePixelAtATime) {
  Codex codex;
  codex.BuildPyramidTables(37, 29);
  const Level& g = codex.level(0);
  std::mt19937 rng(7);
  const std::vector<std::uint8_t> img = RandomPixels(g, rng);
  std::vector<std::uint8_t> block(img.size()), single(img.size());
  for (int angle = 0; angle < 360; angle += 7) {
    const int length = angle % 5 == 0 ? 2 : 8;
    const auto& a = RecordLine(angle, length);
    const auto& b = RecordLine(angle + 180 + int(rng() % 40) - 20, 8);
    for (int y = 0; y + 1 < g.height; ++y)
      for (int x = 0; x + 1 < g.width; ++x) {
        RankMean7Block(img.data(), g, x, y, a, b, block.data());
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) {
            const int k = (y + j) * g.width + x + i;
            ASSERT_EQ(block[std::size_t(k)], RankMean7(img.data(), g, x + i, y + j, a, b))
                << "angle " << angle << " block " << x << "," << y;
          }
      }
  }
}

// Rank means of blocks taken in pairs against one block at a time, for
// blocks in shuffled order at every position of an odd-sized level (edge
// blocks and short lines among them), each with lines of its own angles.
TEST(Finger6Binarisation, PairedRankMeansMatchOneBlockAtATime) {
  Codex codex;
  codex.BuildPyramidTables(39, 31);
  const Level& g = codex.level(0);
  std::mt19937 rng(13);
  const std::vector<std::uint8_t> img = RandomPixels(g, rng);
  struct Start {
    int x, y;
    const std::vector<LineStep>* a;
    const std::vector<LineStep>* b;
  };
  for (int round = 0; round < 4; ++round) {
    std::vector<Start> starts;
    for (int y = round % 2; y + 1 < g.height; y += 2)
      for (int x = round / 2; x + 1 < g.width; x += 2) {
        const int angle = int(rng() % 360);
        starts.push_back({x, y, &RecordLine(angle, rng() % 9 == 0 ? 2 : 8), &RecordLine(angle + 160 + int(rng() % 40), 8)});
      }
    std::shuffle(starts.begin(), starts.end(), rng);
    std::vector<std::uint8_t> paired(img.size()), single(img.size());
    RankMeanPairs pairs(img.data(), g, paired.data());
    for (const Start& s : starts) {
      pairs.Add(s.x, s.y, *s.a, *s.b);
      RankMean7Block(img.data(), g, s.x, s.y, *s.a, *s.b, single.data());
    }
    pairs.Flush();
    ASSERT_EQ(paired, single) << "round " << round;
  }
}

// The block start without a division against the Codex's, at every block
// of odd and even level sizes.
TEST(Finger6Binarisation, PairBlockStartsMatchTheCodex) {
  for (const auto& [w, h] : {std::pair{37, 29}, std::pair{40, 30}, std::pair{9, 8}, std::pair{2, 3}}) {
    Codex codex;
    codex.BuildPyramidTables(w, h);
    const Level& g1 = codex.level(1);
    for (int y = 0; y < g1.height; ++y)
      for (int x = 0; x < g1.width; ++x) {
        const auto [fx, fy] = codex.FineBlockStart(1, 0, x, y);
        const auto [px, py] = PairBlockStart(codex.level(0), x, y);
        ASSERT_TRUE(fx == px && fy == py) << w << "x" << h << " block " << x << "," << y;
      }
  }
}

TEST(Finger6Binarisation, PeriodKernelsCentreOnHalfThePeriod) {
  const auto& kernels = PeriodKernels();
  for (int row = 0; row < 13; ++row) {
    int weight = 0, moment = 0;
    for (int i = 0; i < 10; ++i) weight += kernels[row][i], moment += (i + 1) * kernels[row][i];
    if (row < 2) {
      EXPECT_EQ(weight, 0) << row;
      continue;
    }
    EXPECT_EQ(2 * moment, row * weight) << "row " << row << ": weighted position is half the period";
    EXPECT_EQ(*std::max_element(kernels[row].begin(), kernels[row].end()), 16);
  }
  // A ramp through the pixel is flat for the filter; a dip is negative.
  const std::vector<std::array<int, 2>> line = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  auto ramp = [](int dx, int, std::int32_t& v) { return v = 100 + 10 * dx, true; };
  EXPECT_EQ(PeriodFilter(100, 8, line, ramp), 0);
  auto bowl = [](int dx, int, std::int32_t& v) { return v = 100 + 10 * std::abs(dx), true; };
  EXPECT_EQ(PeriodFilter(100, 8, line, bowl), -40);
  // Only one side present: its mean alone.
  auto oneSide = [](int dx, int, std::int32_t& v) { return dx > 0 && (v = 90, true); };
  EXPECT_EQ(PeriodFilter(100, 8, line, oneSide), 10);
  EXPECT_EQ(PeriodFilter(100, 1, line, ramp), 100);  // no weight: mean 0
}

// The taps against the filter sample by sample: every kernel row, random
// lines of any length (none, shorter than the row, longer than the kernel)
// and random pixels of an odd-sized image, 0 and 255 among them; the 2 x 2
// block form against the single-pixel one.
TEST(Finger6Binarisation, PeriodTapsMatchTheFilter) {
  const int w = 41, h = 33;
  std::mt19937 rng(11);
  std::vector<std::uint8_t> img(std::size_t(w) * h);
  for (int trial = 0; trial < 400; ++trial) {
    // Every fourth image all 255: the largest sums the taps can meet.
    for (auto& v : img) v = trial % 4 == 3 ? 255 : rng() % 5 == 0 ? std::uint8_t(rng() % 2 * 255) : std::uint8_t(rng());
    std::vector<std::array<int, 2>> line(rng() % 14);
    for (auto& s : line) s = {int(rng() % 21) - 10, int(rng() % 21) - 10};
    const int row = int(rng() % 13);
    const PeriodTaps taps = MakePeriodTaps(row, line, w);
    ASSERT_LE(taps.count, PeriodTaps::kMost);
    for (int y = 10; y < h - 10; ++y)
      for (int x = 10; x < w - 10; ++x) {
        const std::uint8_t* at = img.data() + y * w + x;
        const std::int32_t plain = PeriodFilter(*at, row, line, [&](int dx, int dy, std::int32_t& v) {
          v = at[dy * w + dx];
          return true;
        });
        ASSERT_EQ(ApplyPeriodTaps(taps, at), plain) << "trial " << trial << " row " << row << " at " << x << "," << y;
      }
    // Four at once equal one at a time.
    for (int y = 10; y < h - 11; ++y)
      for (int x = 10; x < w - 11; ++x) {
        const std::uint8_t* at = img.data() + y * w + x;
        std::array<std::int32_t, 4> block{};
        ApplyPeriodTapsBlock(taps, at, w, block);
        const std::array<std::int32_t, 4> single{ApplyPeriodTaps(taps, at), ApplyPeriodTaps(taps, at + 1),
                                                 ApplyPeriodTaps(taps, at + w), ApplyPeriodTaps(taps, at + w + 1)};
        ASSERT_EQ(block, single) << "trial " << trial << " row " << row << " at " << x << "," << y;
      }
  }
}

struct Planted {
  int across;      // direction across the ridges, degrees
  double period;   // pixels
  int flags = 0;   // 1: first option flag, 2: second
};

// A 256 x 256 analysis of ridges at the angle with everything stage 18
// reads planted at level 1: the finger inside columns and rows 24..231, a
// candidate patch at blocks 40..59 x 40..59, contrast rising with x.
void Prepare(Codex& codex, std::vector<std::uint8_t>& pixels, const Planted& p) {
  const int w = 256, h = 256;
  pixels.resize(std::size_t(w) * h);
  const double c = std::cos(p.across * M_PI / 180), s = std::sin(p.across * M_PI / 180);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[std::size_t(y) * w + x] = std::uint8_t(128 + 100 * std::cos(2 * M_PI * (x * c + y * s) / p.period));
  ASSERT_NO_FATAL_FAILURE(test::AnalysePixels(codex, pixels, w, h, std::uint8_t(p.flags & 1), std::uint8_t(p.flags >> 1)));
  std::copy(pixels.begin(), pixels.end(), codex.AcquireWorkBuffer(0, WorkKey::WorkImageCopy));
  const Level& g = codex.level(1);
  auto plant = [&](int key, auto&& f) { test::PlantLevel1(codex, key, f); };
  plant(128, [](int x, int y) { return x >= 12 && x < 116 && y >= 12 && y < 116 ? kFingerMark : kWeakMark; });
  plant(129, [](int x, int y) { return x >= 40 && x < 60 && y >= 40 && y < 60 ? 2 : 0; });
  plant(145, [&](int x, int) { return 127 + x * 128 / g.width; });
  plant(36, [&](int, int) { return (p.across + 90) % 180; });
  plant(48, [](int, int) { return 1; });
  plant(49, [](int, int) { return 0; });
  plant(56, [&](int, int) { return int(std::lround(p.period)); });
  plant(161, [](int, int) { return 0; });
}

TEST(Finger6Binarisation, RidgeMapFollowsTheRidges) {
  const Planted cases[] = {{0, 9}, {90, 9}, {30, 8}, {45, 10}, {135, 7}, {60, 11, 1}, {0, 6, 2}};
  for (const Planted& p : cases) {
    Codex codex;
    std::vector<std::uint8_t> pixels;
    Prepare(codex, pixels, p);
    RunBinarisationStage(codex);
    const std::uint8_t* map = codex.FindWorkBuffer(0, WorkKey::LabelPlane);
    const std::uint8_t* copy = codex.FindWorkBuffer(0, WorkKey::Skeleton);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(codex.FindWorkBuffer(1, WorkKey::ScratchA), nullptr);
    int agree = 0, counted = 0, outside = 0, outsideRight = 0, nearCandidate = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        const int i = y * 256 + x;
        ASSERT_EQ(map[i], copy[i]);
        ASSERT_TRUE(map[i] == 3 || map[i] == 128 || map[i] == 255);
        const bool finger = x >= 26 && x < 230 && y >= 26 && y < 230;
        if (x < 24 || x >= 232 || y < 24 || y >= 232) {
          ++outside;
          outsideRight += map[i] == 255;
          continue;
        }
        if (!finger || std::abs(pixels[i] - 128) < 50) continue;
        ++counted;
        const bool ridge = pixels[i] < 128;  // dark
        const bool good = (map[i] == 3) == ridge;
        agree += good;
        nearCandidate += good && x >= 80 && x < 120 && y >= 80 && y < 120;
      }
    EXPECT_EQ(outsideRight, outside) << p.across;
    EXPECT_GE(agree, counted * 98 / 100) << "across " << p.across << " period " << p.period << ": " << agree
                                        << " of " << counted;
    EXPECT_GT(nearCandidate, 0);
    // Budgets: 4 where the contrast is none, 0 at the largest.
    const std::uint8_t* budget = codex.FindWorkBuffer(1, WorkKey::ThinningBudget);
    EXPECT_EQ(budget[0], 4);
    EXPECT_EQ(budget[127], 0);
    EXPECT_EQ(codex.tone.tableB[0], 0);
  }
}

}  // namespace
}  // namespace finger6
