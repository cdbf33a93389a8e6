/*
 * Checks the directional ridge filter, the ridge-pixel stage that works on its results, and the
 * narrow kernels and divisors that stand in for integer division. The filter tests fill a few
 * planes of a codex by hand, run either the whole stage or one step of it, and read the result
 * planes back. Level 3 is filtered first and its results become the inputs of the next finer
 * level, so some tests look one level down as well. Expected values come from hand arithmetic,
 * from a plain integer definition, or from a second run that may differ only in code path or in
 * leftover bytes. In contrast and response planes 127 is the neutral value.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>

#include "RidgeTestSupport.h"
#include "SamePlanes.h"
#include "wizard77/NarrowDivisor.h"
#include "wizard77/RidgeKernels.h"
#include "wizard77/OrientationPyramid.h"
#include "wizard77/FixedDivisor.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/RidgeBinarisation.h"

namespace {

using namespace wizard77;
using stagetest::FillPlane;

// Level-3 stage-15 results: strength, spread, disagreement and period.
std::unique_ptr<Codex> PeriodCodex(int blocks, std::uint8_t strength, std::uint8_t spread, std::uint8_t disagreement,
                                   std::uint8_t period) {
  // Each level halves the side, so eight pixels a block give a level-3 plane of exactly blocks x
  // blocks bytes.
  auto codex = stagetest::EmptyCodex(blocks * 8, blocks * 8);
  FillPlane(*codex, 3, kPlanePeriodStrength, strength);
  FillPlane(*codex, 3, kPlanePeriodSpread, spread);
  FillPlane(*codex, 3, kPlaneDisagreement, disagreement);
  FillPlane(*codex, 3, kPlaneRidgePeriod, period);
  return codex;
}

// Counts the pixels that differ from value, so a wrong plane gives one failure with a number
// instead of one failure a pixel.
int CountOff(Codex& codex, int level, int key, int value) {
  const std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  EXPECT_NE(plane, nullptr) << "level " << level << " plane " << key;
  // A missing plane gives -1, which can't be mistaken for the 0 of a plane that matches
  // everywhere.
  if (plane == nullptr) return -1;
  int off = 0;
  for (int i = 0; i < codex.LevelPixels(level); ++i) off += plane[i] != value;
  return off;
}

TEST(Finger7RidgeFilter, FlatContrastAndPeriodCodes) {
  struct Case {
    std::uint8_t strength, spread, disagreement, period;
    int response, quality, code;
  };
  // The expected code is eight times the period's distance from 4: period 17 gives 13 * 8 = 104
  // and period 10 gives 6 * 8 = 48. Strength 0 keeps the response at the neutral 127 and the
  // quality at 0, whatever the spread and disagreement are.
  const Case cases[] = {
      {0, 0, 0, 4, 127, 0, 0},      // no contrast
      {0, 90, 90, 17, 127, 0, 104},
      {0, 20, 10, 10, 127, 0, 48},
  };
  for (const Case& c : cases) {
    auto codex = PeriodCodex(10, c.strength, c.spread, c.disagreement, c.period);
    DirectionalRidgeFilter(*codex);
    EXPECT_EQ(codex->Stage(), kStageRidgeFilter);
    // Just level 3 was filled, so right values on levels 2 and 1 show that the results were handed
    // down.
    for (int level = 1; level <= 3; ++level) {
      EXPECT_EQ(CountOff(*codex, level, kPlaneRidgeResponse, c.response), 0) << "level " << level;
      EXPECT_EQ(CountOff(*codex, level, kPlaneRidgeQuality, c.quality), 0) << "level " << level;
      EXPECT_EQ(CountOff(*codex, level, kPlanePeriodCode, c.code), 0) << "level " << level;
      // The signed contrast and the working period code are passed between levels only, and the
      // stage must have released them when it ends.
      EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneSignedContrast), nullptr);
      EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneWorkingPeriodCode), nullptr);
    }
    for (const int key : {3, 4, 5, 6}) EXPECT_NE(codex->FindWorkBuffer(0, key), nullptr) << "level-0 plane " << key;
  }
}

// The filter takes level-0 planes 3..6 without filling them: the ridge-pixel
// stage must write each of their bytes before reading it, so whatever they
// held beforehand leaves the same planes. Usable, unusable and near-integral
// pixels at even and odd sizes, on noise and on a grating.
TEST(Finger7RidgeFilter, RidgePixelPlanesDoNotDependOnWhatTheyHeld) {
  struct Case {
    int side, degrees, period;
    bool noise;
  };
  const Case cases[] = {{64, 0, 8, false}, {41, 45, 6, true}, {57, 120, 11, true}, {43, 90, 5, false}};
  // Builds one case and binarises it. The generator is seeded from the case alone (64 and 0 give
  // 448), so runs of the same case get the same flags, types and responses and differ in nothing
  // but the bytes from before.
  const auto run = [](const Case& c, const std::function<std::uint8_t(int)>& before) {
    std::mt19937 random(static_cast<unsigned>(c.side * 7 + c.degrees));
    const stagetest::PixelSource grating = stagetest::RidgeGrating(c.degrees, c.period);
    // A fixed formula of the position rather than a generator, so the picture doesn't depend on
    // the order in which pixels are asked for.
    const stagetest::PixelSource noise = [](int x, int y) { return static_cast<std::uint8_t>((x * 73 + y * 151) * 97 >> 3); };
    auto codex = stagetest::UsableRidgeCodex(c.side, c.side, c.noise ? noise : grating, c.degrees, c.period, 190);
    const int n1 = codex->LevelPixels(1);
    std::uint8_t* flags = codex->FindWorkBuffer(1, kPlaneBlockFlags);
    std::uint8_t* type = codex->FindWorkBuffer(1, kPlaneIntegralType);
    std::uint8_t* response = codex->FindWorkBuffer(1, kPlaneRidgeResponse);
    for (int i = 0; i < n1; ++i) {
      // About one pixel in eight becomes unusable and another one in eight lies near an integral;
      // the other six values leave both planes as they were.
      const unsigned r = random() % 8;
      if (r == 0) flags[i] = kFlagBright;  // unusable
      if (r == 1) type[i] = 8 | 128;       // near an integral
      response[i] = static_cast<std::uint8_t>(128 + random() % 128);
    }
    // The planes must be filled after the codex is built and before the stage runs, because this
    // is the state the stage finds them in.
    for (const int key : {3, 4, 5, 6}) {
      std::uint8_t* plane = codex->AcquireWorkBuffer(0, key);
      for (int i = 0; i < codex->LevelPixels(0); ++i) plane[i] = before(i);
    }
    BinariseRidgePixels(*codex);
    return codex;
  };
  // Zeros, all bits set, and a pattern that changes from pixel to pixel. As 37 is odd, the pattern
  // takes every byte value once in each run of 256 pixels, so a read of a stale byte isn't hidden
  // by a constant fill.
  const std::function<std::uint8_t(int)> fills[] = {[](int) { return std::uint8_t{0}; },
                                                    [](int) { return std::uint8_t{255}; },
                                                    [](int i) { return static_cast<std::uint8_t>(i * 37 + 11); }};
  for (const Case& c : cases) {
    const auto first = run(c, fills[0]);
    // Comparing each later fill with the first is enough, since planes equal to the same plane are
    // equal to each other.
    for (std::size_t f = 1; f < std::size(fills); ++f) {
      const auto other = run(c, fills[f]);
      for (const int key : {3, 4, 5, 6}) {
        const std::uint8_t* a = first->FindWorkBuffer(0, key);
        const std::uint8_t* b = other->FindWorkBuffer(0, key);
        // Fatal checks, because std::equal below would read through a null pointer.
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(std::equal(a, a + first->LevelPixels(0), b))
            << "side " << c.side << " plane " << key << " after fill " << f;
      }
    }
  }
}

TEST(Finger7RidgeFilter, ContrastSignFollowsTheAngles) {
  // Uniform strong blocks: agreement gives contrast above 127, an angle of
  // 180 (spread and disagreement 90) turns it below.
  for (const auto& [spread, disagreement, above] :
       {std::tuple{0, 0, true}, std::tuple{90, 90, false}, std::tuple{36, 0, true}}) {
    // 36 and 0 make an angle of 45 degrees: about 0.7 of the full contrast.
    auto codex = PeriodCodex(8, 200, static_cast<std::uint8_t>(spread), static_cast<std::uint8_t>(disagreement), 9);
    // Runs the contrast step alone, so the signed contrast plane is still there to be read; the
    // full stage releases it.
    BuildSignedContrast(*codex);
    const int v = codex->FindWorkBuffer(3, kPlaneSignedContrast)[0];
    // The bounds lie well away from the neutral 127 on both sides, so the test fixes the sign and
    // a rough size of the contrast, not its rounding.
    if (above) EXPECT_GT(v, 180) << spread << " " << disagreement;
    else EXPECT_LT(v, 60) << spread << " " << disagreement;
  }
  // The mark-up contrast option scales by another M0.
  auto plain = PeriodCodex(8, 100, 0, 0, 9);
  // Both codices hold the same planes and differ in markupContrast alone, so a different contrast
  // can come from nothing else.
  auto markup = PeriodCodex(8, 100, 0, 0, 9);
  markup->markupContrast = 1;
  BuildSignedContrast(*plain);
  BuildSignedContrast(*markup);
  EXPECT_NE(markup->FindWorkBuffer(3, kPlaneSignedContrast)[0], plain->FindWorkBuffer(3, kPlaneSignedContrast)[0]);
}

TEST(Finger7RidgeFilter, BorderAndKernelResponses) {
  auto codex = stagetest::EmptyCodex(80, 80);
  const int w = codex->LevelWidth(3);
  // A neutral background: level 3 is 10 x 10 blocks here, and just the blocks set below can move a
  // response away from 127.
  FillPlane(*codex, 3, kPlaneSignedContrast, 127);
  FillPlane(*codex, 3, kPlaneWorkingPeriodCode, 40);
  std::uint8_t* contrast = codex->FindWorkBuffer(3, kPlaneSignedContrast);
  std::uint8_t* code = codex->FindWorkBuffer(3, kPlaneWorkingPeriodCode);
  // In integers 128 * 84 / 100 is 107, which gives 234, and 127 * 84 / 100 is 106, which gives 21.
  // Truncating before the subtraction matters: 20.32 would otherwise become 20.
  contrast[0] = 255;           // border: 127 + 128 * 84 / 100
  contrast[w - 1] = 0;         // border: 127 - 127 * 84 / 100
  // The 3 x 3 window of this block spans 2 to 4 both ways, so the bright area that starts at 5
  // doesn't reach it.
  contrast[3 * w + 3] = 255;   // a lone bright block
  for (int y = 5; y <= 7; ++y)
    for (int x = 5; x <= 7; ++x) contrast[y * w + x] = 255;  // a bright 3 x 3 area
  code[8 * w + 2] = 120;       // one neighbour of (2, 7) and (3, 7)
  FilterRidgeLevel(*codex, 3);
  const std::uint8_t* response = codex->FindWorkBuffer(3, kPlaneRidgeResponse);
  const std::uint8_t* quality = codex->FindWorkBuffer(3, kPlaneRidgeQuality);
  const std::uint8_t* periodCode = codex->FindWorkBuffer(3, kPlanePeriodCode);
  EXPECT_EQ(response[0], 234);
  // The response is 107 above neutral, and 107 * 63 / 127 is 53. The full response 255 gives 128 *
  // 63 / 127 = 63, the value expected for the middle of the bright area, and a response below 127
  // gives 0.
  EXPECT_EQ(quality[0], 53);
  EXPECT_EQ(response[w - 1], 21);
  EXPECT_EQ(quality[w - 1], 0);
  // The response is the least over the kernels, so one bright block among neutral ones stays well
  // short of 255, while a block whose whole window is bright reaches it.
  EXPECT_LT(response[3 * w + 3], 200);
  EXPECT_EQ(response[6 * w + 6], 255);
  EXPECT_EQ(quality[6 * w + 6], 63);
  // The mean of the eight neighbours, rounded: (280 + 120 + 4) >> 3 is 50.
  EXPECT_EQ(periodCode[7 * w + 2], (7 * 40 + 120 + 4) >> 3);
  EXPECT_EQ(periodCode[8 * w + 2], 40);  // its own 120 is not part of the mean
  EXPECT_EQ(periodCode[w - 1], 40);
  // The coarse results become the finer level's inputs, 2 x 2 each.
  const std::uint8_t* fine = codex->FindWorkBuffer(2, kPlaneSignedContrast);
  ASSERT_NE(fine, nullptr);
  const int fw = codex->LevelWidth(2);
  // Fine block (13, 13) halves to coarse (6, 6), (1, 1) to the corner (0, 0), and (5, 15) below to
  // (2, 7) with its mean code 50.
  EXPECT_EQ(fine[13 * fw + 13], 255);
  EXPECT_EQ(fine[1 * fw + 1], 234);
  EXPECT_EQ(codex->FindWorkBuffer(2, kPlaneWorkingPeriodCode)[15 * fw + 5], (7 * 40 + 120 + 4) >> 3);
}

TEST(Finger7RidgeFilter, FastPathsMatchThePlainOnesOnRandomPlanes) {
  // Widths whose inner rows end with every tail past the runs of eight and
  // sixteen pixels; the planes handed to the finer level as well.
  for (const int width : {64, 72, 80, 88, 200, 236, 262})
    for (int level = 1; level <= 3; ++level) {
      std::array<std::unique_ptr<Codex>, 2> codices;
      for (auto& codex : codices) {
        codex = stagetest::EmptyCodex(width, 96);
        // Seeded inside the loop over the two codices, so both start from the same bytes.
        std::uint32_t state = static_cast<std::uint32_t>(width * 7 + level);
        for (const int key : {kPlaneSignedContrast, kPlaneWorkingPeriodCode}) {
          std::uint8_t* plane = codex->AcquireWorkBuffer(level, key);
          for (int i = 0; i < codex->LevelPixels(level); ++i) {
            // Takes the top byte, because the low bits of such a power-of-two generator repeat
            // after short periods.
            state = state * 1664525u + 1013904223u;
            plane[i] = static_cast<std::uint8_t>(state >> 24);
          }
        }
      }
      FilterRidgeLevel(*codices[0], level);
      // The same call with the portable code path; both codices must end up equal byte for byte.
      stagetest::Portably([&] { FilterRidgeLevel(*codices[1], level); });
      for (const int key : {kPlaneRidgeResponse, kPlaneRidgeQuality, kPlanePeriodCode})
        ASSERT_TRUE(stagetest::SamePlane(*codices[0], *codices[1], level, key)) << "width " << width;
      // Level 1 is the finest level the filter works on, so it has no finer inputs to compare.
      if (level > 1) {
        for (const int key : {kPlaneSignedContrast, kPlaneWorkingPeriodCode})
          ASSERT_TRUE(stagetest::SamePlane(*codices[0], *codices[1], level - 1, key)) << "width " << width;
      }
    }
}

TEST(Finger7RidgeFilter, MissingPlanes) {
  auto codex = stagetest::EmptyCodex(64, 64);
  // One of the needed planes is present and the others are not, which must fail in the same way as
  // none at all.
  FillPlane(*codex, 3, kPlanePeriodSpread, 0);
  stagetest::ExpectStageCode([&] { DirectionalRidgeFilter(*codex); }, kMissingPlane);
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { DirectionalRidgeFilter(*empty); }, kMissingPlane);
  // A failed run must not mark the stage as reached, or later steps would take its planes for
  // granted.
  EXPECT_NE(empty->Stage(), kStageRidgeFilter);
}

}  // namespace

namespace {

TEST(Finger7RidgeKernels, NarrowKernelsMatchTheirDefinition) {
  // The portable and the dispatched kernel against the least rounded
  // response of every kernel, worked out here by plain division; random
  // rows, flat and striped ones (sums far below 0 and at the top).
  Codex codex;
  const std::optional<NarrowKernels> kernels = NarrowKernelsOf(codex);
  ASSERT_TRUE(kernels.has_value());
  // Works out one pixel the slow way: each kernel's weighted sum over the 3 x 3 window, divided
  // with rounding, then the least of them. The clamp comes last, so a negative least response
  // gives 0.
  const auto definition = [&](const std::uint8_t* p, int w) {
    int least = 255;
    for (int k = 0; k < kKernels; ++k) {
      const DirectionalKernel& kernel = codex.Kernel(k);
      // A kernel with divisor 0 takes no part; dividing by it would be undefined.
      if (kernel.divisor == 0) continue;
      const int window[9] = {p[-w - 1], p[-w], p[-w + 1], p[-1], p[0], p[1], p[w - 1], p[w], p[w + 1]};
      int sum = 0;
      for (int j = 0; j < 9; ++j) sum += kernel.weights[static_cast<std::size_t>(j)] * window[j];
      const int d = kernel.divisor;
      // Rounds halves away from zero on both sides. With d = 4 a sum of 7 gives 9 / 4 = 2 and a
      // sum of -7 gives -(9 / 4) = -2.
      least = std::min(least, sum >= 0 ? (sum + d / 2) / d : -((d / 2 - sum) / d));
    }
    return std::clamp(least, 0, 255);
  };
  // Three rows are just enough for one row of windows, and 75 columns leave 73 inner pixels, the
  // largest n below.
  constexpr int kWidth = 75, kRows = 3;
  std::uint32_t state = 17;
  const std::function<std::uint8_t(int, int)> fills[] = {
      [&](int, int) { return static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24); },
      [](int, int) { return std::uint8_t{255}; },
      [](int, int) { return std::uint8_t{0}; },
      [](int x, int) { return static_cast<std::uint8_t>(x % 2 == 0 ? 255 : 0); },
      [](int, int y) { return static_cast<std::uint8_t>(y == 1 ? 255 : 0); },
      [](int x, int y) { return static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : 255); },
  };
  for (const auto& fill : fills)
    for (int n : {0, 7, 8, 15, 16, 24, 31, 73}) {
      std::array<std::uint8_t, kWidth * kRows> plane{};
      for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kWidth; ++x) plane[static_cast<std::size_t>(y * kWidth + x)] = fill(x, y);
      // Second pixel of the middle row, the first one whose whole window lies inside the plane.
      const std::uint8_t* p = plane.data() + kWidth + 1;
      for (const NarrowResponseKernel kernel : {BaselineKernels().narrowResponses, ChosenKernels().narrowResponses}) {
        std::array<std::uint8_t, kWidth> out{};
        const int done = kernel(*kernels, p, kWidth, n, out.data());
        // The kernel handles whole runs of eight and reports how far it got: 7 gives 0, 31 gives
        // 24 and 73 gives 72. The rest is left to the caller, so only the first done bytes are
        // compared.
        EXPECT_EQ(done, n / 8 * 8);
        for (int x = 0; x < done; ++x) ASSERT_EQ(out[static_cast<std::size_t>(x)], definition(p + x, kWidth)) << "n " << n << " x " << x;
      }
    }
}

TEST(Finger7NarrowDivisor, QuotientsEqualIntegerDivisionUpToTheLimit) {
  // Every divisor the kernels (halves up to 144), the quality scale and the
  // harmonics (24) need has a 16-bit form; every form found is exact up to
  // its limit.
  for (std::uint32_t d = 2; d <= 180; ++d) EXPECT_TRUE(NarrowDivisor::For(d, 256 * d).has_value()) << d;
  EXPECT_TRUE(NarrowDivisor::For(127, 128 * 63).has_value());
  EXPECT_TRUE(NarrowDivisor::For(24, 16 * 255).has_value());
  // A divisor of 1 is refused, as is a limit of 0x10000, which no longer fits 16 bits.
  EXPECT_FALSE(NarrowDivisor::For(1, 100).has_value());
  EXPECT_FALSE(NarrowDivisor::For(7, 0x10000).has_value());
  int checked = 0;
  for (std::uint32_t d = 2; d <= 700; ++d) {
    // From d = 256 on, 256 * d no longer fits 16 bits, so the limit stays at 0xFFFF.
    const std::uint32_t limit = std::min<std::uint32_t>(256 * d, 0xFFFF);
    const std::optional<NarrowDivisor> divisor = NarrowDivisor::For(d, limit);
    if (!divisor) continue;
    ++checked;
    for (std::uint32_t n = 0; n <= limit; ++n) ASSERT_EQ(divisor->Quotient(n), n / d) << n << " / " << d;
  }
  // Divisors without a narrow form are skipped above, so this lower bound keeps the loop from
  // passing with hardly anything checked.
  EXPECT_GE(checked, 254);
}

TEST(Finger7FixedDivisor, QuotientsEqualIntegerDivisionUpToTheBound) {
  // Every numerator of the kernel sums' range for every kernel divisor, and
  // the top of the exact range for larger divisors.
  for (std::uint32_t d = 1; d <= 300; ++d) {
    const wizard77::FixedDivisor divisor(d);
    for (std::int32_t sum = -80000; sum <= 80000; ++sum) {
      // Integer division truncates towards zero, so half the divisor is added with the sign of the
      // sum: -7 by 4 becomes -9 / 4 = -2.
      const std::int32_t expected = sum >= 0 ? (sum + static_cast<std::int32_t>(d) / 2) / static_cast<std::int32_t>(d)
                                             : (sum - static_cast<std::int32_t>(d) / 2) / static_cast<std::int32_t>(d);
      // A bare comparison, with a gtest macro only on failure, as this line runs 48 million times.
      if (divisor.Rounded(sum) != expected) FAIL() << sum << " / " << d;
    }
  }
  for (const std::uint32_t d : {4095u, 4096u, 65535u}) {
    const wizard77::FixedDivisor divisor(d);
    const std::uint32_t top = static_cast<std::uint32_t>((std::uint64_t{1} << 32) / d - 1);
    for (std::uint32_t n = top - 100000; n <= top; ++n) ASSERT_EQ(divisor.Quotient(n), n / d) << n << " / " << d;
  }
}

}  // namespace
