// The period-response bins away from the edges against the form that checks
// every step, on random direction and weight planes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PeriodBins.h"
#include "finger6/extract/Codex.h"

namespace finger6 {
namespace {

TEST(Finger6PeriodBins, MatchTheCheckedFormEverywhere) {
  Codex codex;
  codex.BuildPyramidTables(61, 47);
  const Level& g = codex.level(0);
  // The default-free fixed seed gives the same planes on every run, so a failing angle and pixel
  // can be reproduced.
  std::mt19937 rng(14);
  std::vector<std::uint8_t> dir(std::size_t(g.pixels)), weight(std::size_t(g.pixels));
  for (int i = 0; i < g.pixels; ++i) {
    dir[std::size_t(i)] = std::uint8_t(rng() % 180);
    // About a third of the weights are forced to 0; the rest are 255 or a random byte, about half
    // each.
    weight[std::size_t(i)] = rng() % 3 == 0 ? 0 : std::uint8_t(rng() % 2 == 0 ? 255 : rng());
  }
  BinSteps steps;
  int contributing = 0;
  // Steps of 11 give 33 angles, 0 to 352, no two of them equal modulo 180.
  for (int angle = 0; angle < 360; angle += 11) {
    steps.Set(RecordLine(angle, 12), g.width);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        // Zeroed anew for each pixel, so the bins can be compared even where both calls return
        // false.
        std::array<std::int32_t, 13> fast{}, checked{};
        const bool a = PixelBins(g, dir.data(), weight.data(), x, y, steps, fast);
        const bool b = PixelBinsChecked(g, dir.data(), weight.data(), x, y, steps, checked);
        ASSERT_EQ(a, b) << "angle " << angle << " at " << x << "," << y;
        ASSERT_EQ(fast, checked) << "angle " << angle << " at " << x << "," << y;
        contributing += a;
      }
  }
  // Two forms that returned false everywhere would also agree; this count rules out such an empty
  // pass.
  EXPECT_GT(contributing, 1000);
}

}  // namespace
}  // namespace finger6
