/*
 * Pins the matcher's integer tables and small formulas to literal values, so that a change in
 * rounding, in a table entry or at a wrap shows up at the exact argument. Directions are counted
 * in codes, 80 to a full turn, and many cases sit on the borders where a clamp or a wrap sets in.
 */
#include "finger7/MatcherTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace finger7 {
namespace {

TEST(MatcherTables, DistanceTolerance) {
  // The expected values follow 6 + d / 10, rounded half up and capped at 40: 334 gives 39.4 and so
  // 39, 335 gives 39.5 and so 40.
  for (int d = 0; d <= 4; ++d) EXPECT_EQ(DistanceTolerance(d), 6) << d;
  EXPECT_EQ(DistanceTolerance(5), 7);
  EXPECT_EQ(DistanceTolerance(100), 16);
  EXPECT_EQ(DistanceTolerance(334), 39);
  for (int d : {335, 1000, 5800, 100000}) EXPECT_EQ(DistanceTolerance(d), 40) << d;
  EXPECT_TRUE(DistancesAgree(100, 116));
  EXPECT_TRUE(DistancesAgree(100, 118));  // the larger one picks the tolerance: 18
  EXPECT_FALSE(DistancesAgree(119, 100));
}

TEST(MatcherTables, PairWeightAsTabled) {
  const int rows[8][8] = {{10, 10, 10, 6, 3, 1, 1, 0}, {10, 10, 6, 4, 2, 1, 1, 0}, {6, 6, 4, 3, 2, 1, 1, 0},
                          {4, 4, 3, 2, 1, 1, 1, 0},     {3, 2, 2, 1, 1, 1, 1, 0},  {1, 1, 1, 1, 1, 1, 1, 0},
                          {0, 0, 0, 0, 0, 0, 0, 0},     {0, 0, 0, 0, 0, 0, 0, 0}};
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b) EXPECT_EQ(PairWeight(a, b), rows[a][b]) << a << "," << b;
  static_assert(std::is_same_v<decltype(PairWeight(0, 0)), std::int16_t>);
}

TEST(MatcherTables, Cos100AndSine) {
  const int expected[21] = {100, 100, 99, 97, 95, 92, 89, 85, 81, 76, 71, 65, 59, 52, 45, 38, 31, 23, 16, 8, 0};
  for (int k = 0; k <= 20; ++k) {
    EXPECT_EQ(Cos100(k), expected[k]) << k;
    EXPECT_EQ(Cos100(40 - k), -expected[k]) << k;
  }
  EXPECT_EQ(Sin100(20), 100);
  EXPECT_EQ(Sin100(-20), -100);
  EXPECT_EQ(Sin100(10), 71);
  EXPECT_EQ(Sin100(0), 0);
  EXPECT_EQ(Sin100(40), 0);
}

TEST(MatcherTables, DirectionArithmetic) {
  // Only one turn is folded back: 79 becomes -1, while 81, -81 and 200 lie outside -80 to 80 and
  // give 81 instead of a wrapped code.
  struct {
    int d, diff, distance;
  } cases[] = {{0, 0, 0}, {40, 40, 40}, {41, -39, 39}, {-39, -39, 39}, {-40, 40, 40}, {80, 0, 0},
               {-80, 0, 0}, {79, -1, 1}, {81, 81, 81}, {-81, 81, 81}, {200, 81, 81}};
  for (const auto& c : cases) {
    EXPECT_EQ(DirectionDiff(c.d), c.diff) << c.d;
    EXPECT_EQ(DirectionDistance(c.d), c.distance) << c.d;
  }
  for (int v = -400; v <= 400; ++v) {
    const int w = WrapDirection(v);
    EXPECT_GE(w, -39);
    EXPECT_LE(w, 40);
    EXPECT_EQ(((w - v) % 80 + 80) % 80, 0) << v;
  }
}

TEST(MatcherTables, PairScore) {
  // The expected values are 4 x min(j, 16) + 2 x (j - rms), so j = 20 gives 64 + 40: only the
  // first term stops growing at 16.
  EXPECT_EQ(PairScore(1, 15), 4);
  EXPECT_EQ(PairScore(16, 0), 96);
  EXPECT_EQ(PairScore(8, 0.5), 32 + 15);
  EXPECT_EQ(PairScore(4, 5.0), 16);  // j - rms below 0 adds nothing
  EXPECT_EQ(PairScore(20, 0), 64 + 40);
}

}  // namespace
}  // namespace finger7
