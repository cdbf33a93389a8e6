/*
 * Checks how ridge binarisation sorts the pixels of levels 1 to 3 into bright, dark and undecided.
 * The threshold and intensity helpers are held against worked numbers, and the mapped means, the
 * histogram and single vote rounds against slow versions written out here and fed with seeded
 * random input. The later tests run BinariseRidges as a whole and read the flag planes it leaves
 * behind. Data travels through the work buffers of a Codex: a test fills planes by level and key,
 * calls a step and reads the planes back. VoteFlags changes its flags in place, so its expected
 * result has to be worked out before the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <tuple>
#include <vector>

#include "RidgeTestSupport.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RingVisit.h"
#include "wizard77/TableTools.h"

namespace {

using namespace wizard77;
using stagetest::FillPlane;

// The expected value mirrors the peak across the foot of its slope: foot - (peak - foot) = 2 *
// foot - peak. For the hump, bin 204 holds 360 and bin 203 holds 320, the first under 333, which
// gives 2 * 203 - 220 = 186.
TEST(Finger7RidgeBinarisation, BrightThresholdFromTheHistogramPeak) {
  struct Case {
    const char* name;
    std::array<std::int32_t, 256> histogram;
    int expected;
  };
  std::array<std::int32_t, 256> empty{}, flat{}, hump{}, low{};
  for (int b = 200; b <= 255; ++b) flat[b] = 150;  // no bin above 300: peak 255, walk down to 199
  for (int b = 0; b < 256; ++b) hump[b] = std::max(0, 1000 - 40 * std::abs(b - 220));
  // Bins 170 to 179 hold 400 as well, so the count does not end this walk; the expected 2 * 180 -
  // 255 = 105 pins the lower limit of the search.
  for (int b = 170; b <= 255; ++b) low[b] = 400;  // peak at 255, walk stops at 180
  const Case cases[] = {
      {"empty", empty, 255},
      {"flat", flat, 2 * 199 - 255},
      {"hump", hump, 2 * 203 - 220},  // first bin under 1000 / 3 is 203
      {"low", low, 2 * 180 - 255},
  };
  for (const Case& c : cases) EXPECT_EQ(BrightThresholdOf(c.histogram), c.expected) << c.name;
}

TEST(Finger7RidgeBinarisation, MappedIntensity) {
  EXPECT_EQ(MappedIntensity(127, 0), 0);
  EXPECT_EQ(MappedIntensity(127, 255), 255);
  EXPECT_EQ(MappedIntensity(0, 255), 255);   // responses up to 127 do not damp
  EXPECT_EQ(MappedIntensity(254, 255), 0);   // the strongest response damps everything
  EXPECT_LT(MappedIntensity(200, 255), MappedIntensity(150, 255));
  // Without damping the mapping may never fall as the pixel gets brighter; equal neighbours are
  // allowed.
  for (int b = 1; b < 256; ++b) EXPECT_GE(MappedIntensity(127, b), MappedIntensity(127, b - 1)) << b;
}

TEST(Finger7RidgeBinarisation, NeighbourCountsDecideOffTheBorder) {
  // Level 3 of 10 x 10 blocks; bit 1 on (4..6, 4..6) except (6, 6) and the
  // centre (5, 5): the centre sees 7 of 9 and is set although its value is
  // below any threshold; a lone flagged block (1, 8) sees 1 and is cleared.
  auto codex = stagetest::EmptyCodex(80, 80);
  // Both planes are set to zero first, so that only the blocks flagged below can count in the
  // vote.
  FillPlane(*codex, 3, kPlaneBlockFlags, 0);
  FillPlane(*codex, 3, kPlaneMappedMean, 0);
  std::uint8_t* flags = codex->FindWorkBuffer(3, kPlaneBlockFlags);
  const int w = codex->LevelWidth(3);
  for (int y = 4; y <= 6; ++y)
    for (int x = 4; x <= 6; ++x) flags[y * w + x] = kFlagBright;
  flags[6 * w + 6] = flags[5 * w + 5] = 0;
  flags[8 * w + 1] = kFlagBright | kFlagReliable;
  // The last numbers form the threshold for undecided blocks, (7 * most + 2 * least + 9 * 255) /
  // 18. With all values 0 that is 127, so no block here could be set by its value, only by the
  // neighbour count.
  const FlagVote vote{kFlagBright, false, codex->FindWorkBuffer(3, kPlaneMappedMean), 7, 2, 9 * 255, 18, true};
  VoteFlags(*codex, 3, vote, 1);
  EXPECT_TRUE(flags[5 * w + 5] & kFlagBright);
  EXPECT_EQ(flags[8 * w + 1], kFlagReliable);  // cleared, the stage-5 bit kept
}

// The mean mapped intensity of every level and the bright threshold's
// histogram against their definitions pixel by pixel (MappedIntensity
// itself, no table, one count at a time), on random images and responses
// at sizes that do and do not fill the coarse levels' areas.
TEST(Finger7RidgeBinarisation, MappedMeansAndBrightHistogramMatchTheirDefinitions) {
  struct Case {
    int width, height;
    std::uint32_t seed;
  };
  // At 83 pixels the last level-3 column covers only x = 80 to 82, and 7 x 5 is smaller than a
  // single 8 x 8 block, so partly filled blocks are averaged too.
  const Case cases[] = {{80, 80, 1}, {83, 61, 2}, {13, 9, 3}, {200, 37, 4}, {7, 5, 5}};
  for (const Case& c : cases) {
    std::mt19937 random(c.seed);
    auto codex = stagetest::EmptyCodex(c.width, c.height);
    codex->settingC = static_cast<std::int32_t>(100 + random() % 60);
    std::uint8_t* image = codex->AcquireWorkBuffer(0, kPlaneFiltered);
    // At least a quarter of the pixels are pushed to 255, the top end of the mapping and the last
    // histogram bin.
    for (int i = 0; i < c.width * c.height; ++i) image[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? 255 : random() % 256);
    for (int level = 1; level <= 3; ++level) {
      std::uint8_t* response = codex->AcquireWorkBuffer(level, kPlaneRidgeResponse);
      // About a third of the responses are exactly 127, the largest value that does not damp, so
      // both sides of that limit occur.
      for (int i = 0; i < codex->LevelPixels(level); ++i) response[i] = static_cast<std::uint8_t>(random() % 3 == 0 ? 127 : random() % 256);
      MeanMappedIntensity(*codex, level);
      const std::uint8_t* mean = codex->FindWorkBuffer(level, kPlaneMappedMean);
      const int w = codex->LevelWidth(level), h = codex->LevelHeight(level), scale = codex->LevelScale(level);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Only pixels inside the image are summed, and the mean is taken over their number, not
          // over the full block area.
          int sum = 0, count = 0;
          for (int y0 = y * scale; y0 < std::min(c.height, (y + 1) * scale); ++y0)
            for (int x0 = x * scale; x0 < std::min(c.width, (x + 1) * scale); ++x0, ++count)
              sum += MappedIntensity(response[y * w + x], image[y0 * c.width + x0]);
          // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4
          // = 3. A block with no image pixel at all must read 0.
          ASSERT_EQ(mean[y * w + x], count == 0 ? 0 : (sum + count / 2) / count)
              << c.width << "x" << c.height << " level " << level << " at " << x << "," << y;
        }
    }
    HistogramTables expected;
    const std::uint8_t* response3 = codex->FindWorkBuffer(3, kPlaneRidgeResponse);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Each image pixel takes the response of its 8 x 8 block: pixel (17, 9) reads block (2,
        // 1).
        const std::uint8_t a = response3[(y / 8) * codex->LevelWidth(3) + x / 8];
        // Pixels with a response above settingC take one away from their bin instead of adding
        // one, so strong ridges lower the counts and a bin can fall below zero. A response equal
        // to settingC still adds.
        expected.table[static_cast<std::size_t>(MappedIntensity(a, image[y * c.width + x]))] += a > codex->settingC ? -1 : 1;
      }
    // The three smoothing passes run one after another on the same table, so the order of the
    // widths is part of the expected result.
    for (const int halfWidth : {1, 5, 3}) expected.SmoothTable(halfWidth);
    // This call has to come before the table comparison below, because it leaves the smoothed
    // histogram in the codex.
    EXPECT_EQ(BrightThreshold(*codex), BrightThresholdOf(expected.table)) << c.width << "x" << c.height;
    EXPECT_EQ(codex->histogram.table, expected.table) << c.width << "x" << c.height;
  }
}

// One vote round written out pixel by pixel (3 x 3 counts, ring shares by
// the ring walk, the ring extremes of undecided pixels) against VoteFlags on
// random flags and values, for both votes, ring sizes 1..3 and level widths
// that are and are not multiples of 16.
TEST(Finger7RidgeBinarisation, VoteRoundMatchesItsDefinition) {
  std::mt19937 random(1712);
  for (const int width : {40, 64, 70, 131})
    for (const bool dark : {false, true})
      for (std::int32_t k = 1; k <= 3; ++k) {
        auto codex = stagetest::EmptyCodex(width, 58);
        // settingA falls in 40 to 79 and settingB in 10 to 39, so the lower limit stays under the
        // upper one and the undecided range is not empty.
        codex->settingA = static_cast<std::int32_t>(40 + random() % 40);
        codex->settingB = static_cast<std::int32_t>(10 + random() % 30);
        std::uint8_t* flags = codex->AcquireWorkBuffer(1, kPlaneBlockFlags);
        std::uint8_t* values = codex->AcquireWorkBuffer(1, kPlaneMappedMean);
        const int w = codex->LevelWidth(1), h = codex->LevelHeight(1), n = w * h;
        // The mix holds pixels with both bits, which the dark vote must skip, and pixels with only
        // kFlagReliable, which must not count as votes and must keep their bit.
        const std::uint8_t bits[] = {0, kFlagBright, kFlagDark, kFlagBright | kFlagDark, kFlagReliable};
        for (int i = 0; i < n; ++i) {
          flags[i] = bits[random() % 5];
          values[i] = static_cast<std::uint8_t>(random());
        }
        // With a ring maximum of 200 and minimum of 20, the dark threshold is (800 + 20 + 540) /
        // 14 = 97 and the bright one (1400 + 40 + 1350) / 18 = 155. Dark sets values below its
        // threshold, bright sets values above.
        const FlagVote vote = dark ? FlagVote{kFlagDark, true, values, 4, 1, 9 * 60, 14, false}
                                   : FlagVote{kFlagBright, false, values, 7, 2, 9 * 150, 18, true};
        // The expectation grows in a copy while all counts read the untouched flags, so no pixel
        // sees a decision made earlier in the same round.
        std::vector<std::uint8_t> expected(flags, flags + n), classes(static_cast<std::size_t>(n));
        // Reading the copy is sound here: only the dark vote skips, and it never changes a bright
        // bit.
        const auto skipped = [&](int i) { return vote.skipBright && (expected[static_cast<std::size_t>(i)] & kFlagBright); };
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            if (skipped(i)) continue;
            // Border pixels have no full 3 x 3 area and go straight to the ring share.
            if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
              int z = 0;
              for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) z += (flags[i + dy * w + dx] & vote.bit) != 0;
              // The count includes the centre: 0 or 1 clears, 7 to 9 sets, and 2 to 6 leaves the
              // choice to the ring.
              if (z <= 1 || z > 6) {
                classes[static_cast<std::size_t>(i)] = z <= 1 ? 0 : 2;
                continue;
              }
            }
            // The pixel itself counts only for the bit being voted on, whereas ring pixels count
            // when they are bright or dark, whichever vote is running.
            std::int32_t count = (flags[i] & vote.bit) != 0;
            const std::int32_t size = VisitRingValues(*codex, flags, 1, x, y, k, [&](std::uint8_t v) {
              if (v & (kFlagBright | kFlagDark)) ++count;
            });
            // The share runs from 0 to 99 and includes the pixel itself. Five marked out of a ring
            // of 8 plus the centre give 5 * 99 / 9 = 55: set if settingA is 50, undecided if it is
            // 60.
            const std::int32_t q = count * 99 / (size + 1);
            classes[static_cast<std::size_t>(i)] = q > codex->settingA ? 2 : q >= codex->settingB ? 1 : 0;
          }
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            if (skipped(i)) continue;
            bool set = classes[static_cast<std::size_t>(i)] == 2;
            if (classes[static_cast<std::size_t>(i)] == 1) {
              std::int32_t most = values[i], least = values[i];
              // The extremes come from the opposite ring size: round k = 1 looks at ring 3 and k =
              // 3 at ring 1. The pixel's own value takes part in both extremes.
              VisitRingValues(*codex, values, 1, x, y, 4 - k, [&](std::uint8_t v) {
                most = std::max<std::int32_t>(most, v);
                least = std::min<std::int32_t>(least, v);
              });
              const std::int32_t threshold = (vote.maxWeight * most + vote.minWeight * least + vote.base) / vote.divisor;
              // Both comparisons are strict, so a value equal to the threshold clears the bit.
              set = vote.setAbove ? values[i] > threshold : values[i] < threshold;
            }
            std::uint8_t& f = expected[static_cast<std::size_t>(i)];
            f = set ? f | vote.bit : f & static_cast<std::uint8_t>(~vote.bit);
          }
        VoteFlags(*codex, 1, vote, k);
        ASSERT_EQ(std::vector<std::uint8_t>(flags, flags + n), expected) << width << " " << dark << " " << k;
      }
}

// Three regions of eight block columns: bright paper without ridge
// response, a grating with a strong response, dark ink without response.
std::unique_ptr<Codex> RegionCodex(bool keepUnfiltered) {
  constexpr int kWidth = 192, kHeight = 96;
  const auto grating = stagetest::RidgeGrating(0, 8.0);
  auto codex = stagetest::RidgeCodex(kWidth, kHeight, [&](int x, int y) -> std::uint8_t {
    if (x < 64) return 250;
    if (x < 128) return grating(x, y);
    return 20;
  }, 0);
  codex->keepUnfiltered = keepUnfiltered ? 1 : 0;
  for (int level = 1; level <= 3; ++level) {
    std::uint8_t* response = codex->AcquireWorkBuffer(level, kPlaneRidgeResponse);
    const int w = codex->LevelWidth(level), scale = codex->LevelScale(level);
    for (int i = 0; i < codex->LevelPixels(level); ++i) {
      const int x0 = (i % w) * scale;
      // 127 and 100 both leave the intensity undamped, while 230 damps it strongly, so only the
      // middle region counts as ridges.
      response[i] = x0 < 64 ? 127 : x0 < 128 ? 230 : 100;
    }
  }
  // A code of 32 is (8 - 4) x 8, the scale the chain test expects for a period of 8 pixels, which
  // is the period of the grating above.
  FillPlane(*codex, 3, kPlanePeriodCode, 32);
  FillPlane(*codex, 3, kPlaneBlockFlags, kFlagReliable);
  return codex;
}

TEST(Finger7RidgeBinarisation, PaperRidgesAndInkSeparate) {
  auto codex = RegionCodex(false);
  BinariseRidges(*codex);
  EXPECT_EQ(codex->Stage(), kStageRidgeBinarisation);
  for (int level = 1; level <= 3; ++level) {
    const std::uint8_t* flags = codex->FindWorkBuffer(level, kPlaneBlockFlags);
    ASSERT_NE(flags, nullptr);
    const int w = codex->LevelWidth(level), scale = codex->LevelScale(level);
    int wrong = 0, both = 0;
    for (int i = 0; i < codex->LevelPixels(level); ++i) {
      const int x0 = (i % w) * scale, y0 = (i / w) * scale;
      const int bits = flags[i] & (kFlagBright | kFlagDark | kFlagUndecided);
      // Counted before the margin is skipped, so the ban on double flags holds for the whole
      // plane, edges included.
      both += (flags[i] & kFlagBright) && (flags[i] & kFlagDark);
      EXPECT_TRUE(flags[i] & kFlagReliable);
      // Near the image edges and the two seams, votes mix different regions and no class is fixed.
      // What remains is x0 from 8 to 48 for paper, 80 to 112 for ridges and 144 to 183 for ink.
      if (y0 < 16 || y0 >= 80 || std::abs(x0 - 64) < 16 || std::abs(x0 - 128) < 16 || x0 < 8 || x0 >= 184) continue;
      const int expected = x0 < 64 ? kFlagBright : x0 < 128 ? kFlagUndecided : kFlagDark;
      // The three bits are compared together, so a pixel with the right flag plus a second one is
      // also wrong.
      wrong += bits != expected;
    }
    EXPECT_EQ(wrong, 0) << "level " << level;
    EXPECT_EQ(both, 0) << "level " << level;
    // Both pixel class planes must exist and be all zero when the stage ends, while the two planes
    // checked below must no longer be held.
    for (const int key : {kPlanePixelClass, kPlanePixelClassSpare}) {
      const std::uint8_t* plane = codex->FindWorkBuffer(level, key);
      ASSERT_NE(plane, nullptr);
      EXPECT_EQ(std::count(plane, plane + codex->LevelPixels(level), 0), codex->LevelPixels(level));
    }
    EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneVoteClass), nullptr);
    EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneMappedMean), nullptr);
  }
}

// The dark pass leaves bright pixels alone: on blocky random images and
// responses no pixel of any level ends both bright and dark, also where a
// finer bright pixel lies under a dark coarse one.
TEST(Finger7RidgeBinarisation, NoPixelEndsBothBrightAndDark) {
  for (const auto& [width, height, seed] : {std::tuple{192, 96, 1u}, std::tuple{131, 77, 2u}, std::tuple{256, 200, 3u}}) {
    std::mt19937 random(seed);
    // The extra column and row hold the cut-off last cells: at width 131, x = 130 falls in cell 21
    // of 22.
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>((width / 6 + 1) * (height / 6 + 1)));
    for (auto& b : blocks) b = static_cast<std::uint8_t>(random() % 2 == 0 ? 230 + random() % 26 : random() % 256);
    // Cells of 6 pixels do not line up with the 8-pixel blocks of level 3, so bright and dark
    // areas meet inside coarse pixels.
    auto codex = stagetest::RidgeCodex(width, height, [&](int x, int y) { return blocks[static_cast<std::size_t>(y / 6 * (width / 6 + 1) + x / 6)]; }, 0);
    codex->settingC = 120;
    for (int level = 1; level <= 3; ++level) {
      std::uint8_t* response = codex->AcquireWorkBuffer(level, kPlaneRidgeResponse);
      // Responses stay within 60 to 120, so none damps the intensity and none exceeds settingC to
      // be taken off the histogram.
      for (int i = 0; i < codex->LevelPixels(level); ++i) response[i] = static_cast<std::uint8_t>(60 + random() % 61);
    }
    FillPlane(*codex, 3, kPlanePeriodCode, 32);
    FillPlane(*codex, 3, kPlaneBlockFlags, 0);
    BinariseRidges(*codex);
    for (int level = 1; level <= 3; ++level) {
      const std::uint8_t* flags = codex->FindWorkBuffer(level, kPlaneBlockFlags);
      int bright = 0, dark = 0;
      for (int i = 0; i < codex->LevelPixels(level); ++i) {
        ASSERT_FALSE((flags[i] & kFlagBright) && (flags[i] & kFlagDark)) << width << "x" << height << " level " << level << " pixel " << i;
        bright += (flags[i] & kFlagBright) != 0;
        dark += (flags[i] & kFlagDark) != 0;
      }
      // Without bright and dark pixels on each level, the check above would pass while proving
      // nothing.
      EXPECT_GT(bright, 0) << "level " << level;
      EXPECT_GT(dark, 0) << "level " << level;
    }
  }
}

TEST(Finger7RidgeBinarisation, KeepUnfilteredWidensTheUndecidedArea) {
  auto plain = RegionCodex(false);
  auto kept = RegionCodex(true);
  BinariseRidges(*plain);
  BinariseRidges(*kept);
  const std::uint8_t* a = plain->FindWorkBuffer(1, kPlaneBlockFlags);
  const std::uint8_t* b = kept->FindWorkBuffer(1, kPlaneBlockFlags);
  const int w = plain->LevelWidth(1), h = plain->LevelHeight(1);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      // Marks pixels that are undecided in the plain run or touch such a pixel. With
      // keepUnfiltered these must be undecided and nothing else; pixels further away are not
      // checked.
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near |= (a[(y + dy) * w + x + dx] & kFlagUndecided) != 0;
      const std::uint8_t f = b[y * w + x];
      if (near) {
        EXPECT_EQ(f & (kFlagBright | kFlagDark | kFlagUndecided), kFlagUndecided) << x << "," << y;
      }
    }
}

// One codex is given only its period codes and the other no plane at all. Both runs must stop with
// kMissingPlane, and the failed run must not leave the stage marked as reached.
TEST(Finger7RidgeBinarisation, MissingPlanes) {
  auto codex = stagetest::EmptyCodex(64, 64);
  FillPlane(*codex, 3, kPlanePeriodCode, 0);
  stagetest::ExpectStageCode([&] { BinariseRidges(*codex); }, kMissingPlane);
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { BinariseRidges(*empty); }, kMissingPlane);
  EXPECT_NE(empty->Stage(), kStageRidgeBinarisation);
}

}  // namespace
