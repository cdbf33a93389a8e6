#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "wizard77/Angles.h"
#include "wizard77/AxisOrientation.h"

namespace {

using namespace wizard77;

TEST(Finger7AxisOrientation, SectorOrientationsHalveTheVectorAngleOrKeepTheCentre) {
  const std::int32_t x[8] = {1, 0, -1, 0, 0, 5, 0, 3};
  const std::int32_t y[8] = {0, 1, 0, -1, 0, 5, 0, 0};
  std::int32_t out[8];
  SectorOrientations(x, y, out, 77);
  const std::int32_t expected[8] = {0, 45, 90, 135, 77, 22, 77, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(out[k], expected[k]) << k;
}

TEST(Finger7AxisOrientation, ChoosesTheCheapestAxisWithTheLaterSectorOnTies) {
  struct Case {
    std::int32_t v[8];
    std::int32_t c0, s, expected;
  };
  const Case cases[] = {
      {{30, 30, 30, 30, 30, 30, 30, 30}, 0, 0, 30},
      {{30, 30, 30, 30, 30, 30, 30, 30}, 133, 0, 30},
      {{10, 10, 10, 100, 10, 10, 10, 100}, 0, 0, 100},  // every axis costs 0: sector 7 wins
      {{10, 10, 10, 100, 10, 10, 10, 90}, 0, 0, 10},    // axes 3 and 7 cost 5
      {{170, 170, 170, 170, 5, 5, 5, 5}, 0, 0, 177},    // straddling 0: the axial mean, not 87
  };
  for (const auto& c : cases) EXPECT_EQ(BestAxisOrientation(c.v, c.c0, c.s), c.expected) << c.v[3] << " " << c.v[7];
  const std::int32_t uniform[8] = {44, 44, 44, 44, 44, 44, 44, 44};
  EXPECT_EQ(BestAxisOrientation(uniform, 0), 44);
}

TEST(Finger7AxisOrientation, EveryAxisCostedByItsDefinition) {
  // Axis k from q = c0 + 45 k: the axial mean l of sectors k and k + 4 about
  // q, costed by their larger distance to l and the Poincare sum's term;
  // the last least cost wins, none at or under kNoAxisCost keeps c0.
  const auto reference = [](const std::int32_t v[8], std::int32_t c0, std::int32_t s) {
    std::int32_t best = kNoAxisCost, result = NormaliseAngle180(c0);
    for (int k = 0; k < 8; ++k) {
      const std::int32_t q = NormaliseAngle360(c0 + 45 * k), e = v[k], g = v[(k + 4) % 8];
      const std::int32_t l = NormaliseAngle180(q + (AngleDiffAxial(g, q) + AngleDiffAxial(e, q)) / 2);
      const std::int32_t u = AngleDiffAxial(v[(k + 3) % 8], v[(k + 2) % 8]);
      const std::int32_t w = AngleDiffAxial(v[(k + 1) % 8], v[(k + 2) % 8]);
      std::int32_t cost = std::max(AxialAngleDistance(g, l), AxialAngleDistance(e, l));
      const std::int32_t bend = AngleDiffAxial(g, l) + AngleDiffAxial(e, l);
      cost += s == 180 || s == 360 ? 4 * w - 4 * u : s == -180 ? (w - u) / -4 : bend * bend;
      if (cost <= best) best = cost, result = l;
    }
    return result;
  };
  std::mt19937 random(11);
  for (int trial = 0; trial < 20000; ++trial) {
    std::int32_t v[8];
    const bool wide = trial % 10 == 0;  // now and then angles past 359 or below 0
    for (std::int32_t& a : v) a = wide ? static_cast<std::int32_t>(random() % 900) - 200 : static_cast<std::int32_t>(random() % 360);
    const std::int32_t c0 = wide ? static_cast<std::int32_t>(random() % 900) - 200 : static_cast<std::int32_t>(random() % 360);
    for (const std::int32_t s : {0, 180, 360, -180, 90})
      ASSERT_EQ(BestAxisOrientation(v, c0, s), reference(v, c0, s)) << trial << " s " << s;
  }
}

}  // namespace
