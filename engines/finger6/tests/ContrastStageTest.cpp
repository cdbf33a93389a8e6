// Stage 16 on planted level-3 inputs: the twelve directional kernels, the
// toned and damped ridge value, the directional minimum and the carrying
// down the pyramid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "DrawnPrints.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/ContrastStage.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ImageExtractor.h"

namespace finger6 {
namespace {

// A flat 256 x 256 analysis at 500 ppi: the pyramid and pools, nothing else.
void Analyse(Codex& codex, std::vector<std::uint8_t>& pixels) {
  // The caller owns the pixel vector, so it stays alive while the stage runs after this helper has
  // returned.
  pixels.assign(256 * 256, 128);
  // A fatal failure inside a helper leaves only that helper; the macro makes Analyse return as
  // well.
  ASSERT_NO_FATAL_FAILURE(test::AnalysePixels(codex, pixels, 256, 256));
}

template <class F>
void Plant(Codex& codex, int key, F&& f) {
  // The plane is filled row by row at the level's own width with no padding, the same layout that
  // At() reads.
  std::uint8_t* b = codex.AcquireWorkBuffer(3, key);
  const Level& g = codex.level(3);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) b[y * g.width + x] = std::uint8_t(f(x, y));
}

// Strongest response, disagreement and uncertainty per level-3 pixel; period
// code 8 everywhere.
template <class F>
void RunOn(Codex& codex, F&& inputs) {
  // The planes must be in place before the stage runs. The three numbers from inputs(x, y) go to
  // keys 116, 117 and 118 in that order.
  Plant(codex, 116, [&](int x, int y) { return inputs(x, y)[0]; });
  Plant(codex, 117, [&](int x, int y) { return inputs(x, y)[1]; });
  Plant(codex, 118, [&](int x, int y) { return inputs(x, y)[2]; });
  Plant(codex, 56, [](int, int) { return 8; });
  RunContrastStage(codex, 1);
}

// There is no null check here: FindWorkBuffer gives nullptr for a plane that is not there, so ask
// only for planes the stage leaves behind.
int At(const Codex& codex, int key, int lv, int x, int y) {
  return codex.FindWorkBuffer(lv, key)[y * codex.level(lv).width + x];
}

TEST(Finger6Contrast, DirectionalKernels) {
  // Weights by the angle between kernel and neighbour axis.
  const int byDistance[7] = {32, 30, 24, 16, 8, 2, 0};
  // Neighbours n and n + 4 lie opposite each other and so share one axis.
  static const int axis[8] = {0, 45, 90, 135, 0, 45, 90, 135};
  const auto& kernels = DirectionalKernels();
  for (int k = 0; k < 12; ++k) {
    int sum = 0;
    for (int n = 0; n < 8; ++n) {
      // An axis has no sense of direction, so angles of 90 and more fold back: kernel 11 at 165
      // degrees against axis 0 gives 180 - 165 = 15, weight 30.
      int d = std::abs(15 * k - axis[n]);
      if (d >= 90) d = 180 - d;
      if (d % 15 == 0) {
        EXPECT_EQ(kernels[k].weight[n], byDistance[d / 15]) << k << " " << n;
      }
      EXPECT_EQ(kernels[k].weight[n], kernels[k].weight[(n + 4) % 8]) << "both neighbours of an axis";
      sum += kernels[k].weight[n];
    }
    EXPECT_EQ(kernels[k].weight[8], 32);
    EXPECT_EQ(kernels[k].sum, sum + 32);
  }
  // For kernel 0 the axes 0, 45, 90 and 135 weigh 32, 16, 0 and 16, each counted twice, plus 32
  // for the centre: 160.
  EXPECT_EQ(kernels[0].sum, 32 + 2 * (32 + 16 + 0 + 16));
  // One value everywhere: every kernel gives it back.
  for (int v : {0, 1, 127, 254, 255}) {
    Neighbourhood same;
    same.fill(v);
    for (const DirectionalKernel& k : kernels) EXPECT_EQ(ApplyDirectionalKernel(same, k), v);
  }
  DirectionalKernel zero{};
  EXPECT_EQ(ApplyDirectionalKernel(Neighbourhood{}, zero), 0);  // a sum of 0 counts as 1
}

// The least smoothing against the twelve kernels applied one by one, on
// random byte neighbourhoods, constant ones and a few signed values.
TEST(Finger6Contrast, LeastSmoothingMatchesEveryKernel) {
  auto plain = [](const Neighbourhood& v) {
    // Starting at 255 caps the result, so the fast version has to cap at 255 too.
    std::int32_t least = 255;
    for (const DirectionalKernel& k : DirectionalKernels()) least = std::min(least, ApplyDirectionalKernel(v, k));
    return least;
  };
  // The fixed seed gives the same cases on every run, so a failure can be repeated.
  std::mt19937 rng(16);
  std::vector<Neighbourhood> cases;
  for (int v = 0; v < 256; ++v) cases.push_back(Neighbourhood{v, v, v, v, v, v, v, v, v});
  for (int i = 0; i < 200000; ++i) {
    Neighbourhood v;
    // About a quarter of the values are forced to 0 or 255, so that hard edges turn up often among
    // the random ones.
    for (auto& x : v) x = rng() % 4 == 0 ? std::int32_t(rng() % 2 * 255) : std::int32_t(rng() % 256);
    cases.push_back(v);
  }
  // Division rounds a negative sum toward zero while a right shift rounds it down, so a shortcut
  // that holds for bytes can still differ here.
  cases.push_back(Neighbourhood{-300, -255, 0, 5, -1, 0, 0, 0, -40});
  // The centre alone adds 100000 x 32 / 160 = 20000 to each mean, so the cap of 255 decides.
  cases.push_back(Neighbourhood{100000, 0, 0, 0, 0, 0, 0, 0, 100000});
  for (const Neighbourhood& v : cases) ASSERT_EQ(LeastDirectionalSmoothing(v), plain(v)) << v[0] << " " << v[8];
}

TEST(Finger6Contrast, UniformFieldsAndLevels) {
  struct Case {
    const char* name;
    int disagreement, uncertainty;
  } cases[] = {{"certain", 0, 0}, {"angle 60", 0, 48}, {"angle 180", 90, 90}};
  // Set by the first case and used by the next two, so "certain" has to stay first in the table.
  int certain = 0;
  for (const Case& c : cases) {
    Codex codex;
    std::vector<std::uint8_t> pixels;
    Analyse(codex, pixels);
    RunOn(codex, [&](int, int) { return std::array<int, 3>{150, c.disagreement, c.uncertainty}; });
    for (int lv = 0; lv <= 3; ++lv) {
      // The scratch planes must be gone from all four levels once the stage returns.
      EXPECT_EQ(codex.FindWorkBuffer(lv, WorkKey::ScratchA), nullptr) << c.name << lv;
      EXPECT_EQ(codex.FindWorkBuffer(lv, WorkKey::ScratchB), nullptr) << c.name << lv;
    }
    EXPECT_EQ(codex.FindWorkBuffer(0, WorkKey::Contrast), nullptr);
    EXPECT_EQ(At(codex, 3, 0, 5, 5), 255);
    EXPECT_EQ(At(codex, 6, 0, 5, 5), 127);
    const int inner = At(codex, 145, 3, 10, 10);
    if (c.uncertainty == 0) certain = inner - 127;
    // The expected ridge value follows the cosine of the named angle: 1 for no uncertainty, 1/2 at
    // 60 degrees, -1 at 180.
    const int expected = c.uncertainty == 0 ? certain : c.uncertainty == 48 ? certain / 2 : -certain;
    EXPECT_NEAR(inner - 127, expected, 1) << c.name;
    // Without this floor a stage that gave 127 everywhere would pass, since 0, 0 / 2 and -0 all
    // agree.
    EXPECT_GT(certain, 40);
    const Level& g3 = codex.level(3);
    for (int lv = 1; lv <= 3; ++lv) {
      const Level& g = codex.level(lv);
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
          const bool border = x == 0 || y == 0 || x == g.width - 1 || y == g.height - 1;
          const int v = At(codex, 145, lv, x, y);
          ASSERT_EQ(At(codex, 57, lv, x, y), 40) << c.name;  // (8 - 3) x 8
          // Only the part above 127 counts: 190 gives 63 x 63 / 127 = 31, 255 gives 63, and 127 or
          // less gives 0.
          ASSERT_EQ(At(codex, 147, lv, x, y), std::max(v - 127, 0) * 63 / 127);
          // Away from what the level-3 border rule reaches below it.
          const int reach = lv == 3 ? 0 : lv == 2 ? 3 : 7;
          // The one-pixel border of level 3 grows to 2 x 1 + 1 = 3 pixels at level 2 and 2 x 3 + 1
          // = 7 at level 1. Pixels inside that reach are not compared with the inner value.
          const bool clear = x >= reach && y >= reach && x < g.width - reach && y < g.height - reach;
          if (lv == 3 && border) {
            // The border keeps 84 percent of the distance from 127: an inner 190 becomes 63 x 84 /
            // 100 + 127 = 179, and 64 becomes 75.
            ASSERT_EQ(v, (inner - 127) * 84 / 100 + 127) << c.name << " level-3 border " << x << "," << y;
          } else if (clear) {
            ASSERT_EQ(v, inner) << c.name << " level " << lv << " at " << x << "," << y;
          }
        }
    }
    EXPECT_EQ(g3.width, 32);
  }
}

TEST(Finger6Contrast, LinesInEveryDirectionComeOutLow) {
  // A one-block-wide line of full uncertainty (ridge value below 127) across
  // certain blocks, at 0, 45, 90, 135 and 30 degrees through (16, 16).
  for (int angle : {0, 30, 45, 90, 135}) {
    Codex codex;
    std::vector<std::uint8_t> pixels;
    Analyse(codex, pixels);
    const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
    // Distance at right angles to the line through (16, 16); under half a block gives a line one
    // block wide, such as only y = 16 at 0 degrees.
    auto onLine = [&](int x, int y) { return std::abs(-(x - 16) * s + (y - 16) * c) < 0.5; };
    RunOn(codex, [&](int x, int y) { return std::array<int, 3>{150, onLine(x, y) ? 90 : 0, onLine(x, y) ? 90 : 0}; });
    int low = 0, line = 0;
    // The window stays 8 blocks from the edge of the 32 x 32 level, so the border rule cannot
    // touch the result.
    for (int y = 8; y < 24; ++y)
      for (int x = 8; x < 24; ++x) {
        const int v = At(codex, 145, 3, x, y);
        if (onLine(x, y)) {
          ++line;
          low += v < 127;
        } else if (std::abs(-(x - 16) * s + (y - 16) * c) >= 2.5) {
          ASSERT_GT(v, 160) << angle << " degrees, off the line at " << x << "," << y;
        }
      }
    // Comparing the counts demands that every line block is low, and the message shows how many
    // were missed.
    EXPECT_EQ(low, line) << angle << " degrees: " << low << " of " << line << " line blocks below 127";
  }
}

}  // namespace
}  // namespace finger6
