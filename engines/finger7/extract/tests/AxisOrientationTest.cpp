#include <gtest/gtest.h>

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

}  // namespace
