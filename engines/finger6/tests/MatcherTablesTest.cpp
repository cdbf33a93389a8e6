/*
 * Checks the matcher's lookup tables and the integer geometry built on them. The tables are
 * compared entry by entry with values printed by a python model, while directions, distances and
 * scaled sines are compared with hand-worked cases and the floating-point functions. The last test
 * checks the structure of the slot and compatibility tables, which have no formula to compare with
 * here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "MatcherModel.h"
#include "finger6/match/MatcherTables.h"

namespace finger6 {
namespace {

TEST(Finger6MatcherTables, AgreeWithPython) {
  if (!test::HaveMatcherModel()) GTEST_SKIP() << "/usr/bin/python3 is missing";
  std::istringstream lines(test::MatcherModel("tables"));
  const MatcherTables& t = matcherTables();
  int checked = 0;
  for (std::string name; lines >> name;) {
    int i = 0;
    lines >> i;
    if (name == "atan") {
      double degrees = 0;
      lines >> degrees;
      // Arc tangents are held to a tolerance, unlike the other tables, so the check below also
      // demands that they never fall from one entry to the next.
      EXPECT_LT(std::fabs(kArcTangentDegrees[i] - degrees), 0.75) << "atan " << i;
      if (i > 0) {
        EXPECT_GE(kArcTangentDegrees[i], kArcTangentDegrees[i - 1]);
      }
    } else {
      long long value = 0;
      lines >> value;
      if (name == "cos") {
        EXPECT_EQ(kCosine20[i], value) << "cos " << i;
      }
      if (name == "sqrt") {
        EXPECT_EQ(t.squareRoot[i], value) << "sqrt " << i;
      }
      if (name == "bits") {
        EXPECT_EQ(kBitCount[i], value) << "bits " << i;
      }
    }
    ++checked;
  }
  // Without this total, a model that printed nothing would pass, since the loop would compare
  // nothing.
  EXPECT_EQ(checked, 130 + 91 + 9872 + 256);
  EXPECT_EQ(t.squareRoot[9871], 99);
}

TEST(Finger6MatcherTables, DirectionsAndDistances) {
  struct Case {
    int dx, dy, direction;
  };
  for (const Case& c : {Case{5, 0, 0}, Case{0, -3, 270}, Case{1, 1, 45}, Case{-1, 1, 135}, Case{-2, -1, 207},
                        Case{3, -100, 272}, Case{0, 0, 0}, Case{0, 7, 90}, Case{-4, 0, 180}})
    EXPECT_EQ(directionOf(c.dx, c.dy), c.direction) << c.dx << "," << c.dy;
  EXPECT_EQ(approxDistance(70, 70), 99) << "9800 is still in the table";
  // 100 and 30 give a squared length of 10900, past the last table index of 9871, so the longer
  // side plus three eighths of the shorter is used. This overshoots: the exact length is 104.4,
  // which tableDistance meets below.
  EXPECT_EQ(approxDistance(100, 30), 111) << "100 + 90 / 8";
  EXPECT_EQ(approxDistance(-30, -100), 111);
  EXPECT_EQ(tableDistance(100, 30), 104);

  // Over a grid the table direction stays within 1.5 degrees of atan2.
  for (int dx = -60; dx <= 60; ++dx)
    for (int dy = -60; dy <= 60; ++dy) {
      if (dx == 0 && dy == 0) continue;
      const double exact = std::atan2(dy, dx) * 180.0 / M_PI;
      // Adding 720 keeps fmod's argument positive, and the next line folds the result to
      // -180..180. For (60, -1), 359 against -0.95 gives 359.95 and then -0.05, not an error of a
      // full turn.
      double diff = std::fmod(directionOf(dx, dy) - exact + 720.0, 360.0);
      if (diff > 180) diff -= 360;
      ASSERT_LT(std::fabs(diff), 1.5) << dx << "," << dy;
    }
}

TEST(Finger6MatcherTables, ScaledTrigonometry) {
  EXPECT_EQ(scaledCos(100, 90), 0);
  EXPECT_EQ(scaledSin(100, 90), 100);
  EXPECT_EQ(scaledCos(100, 180), -100);
  EXPECT_EQ(scaledSin(100, 270), -100);
  EXPECT_EQ(scaledCos(100, 0), 100);
  // The sign comes after the shift: -((7 x C[60]) >> 20) = -3, not -4.
  EXPECT_EQ(scaledCos(7, 120), -3);
  EXPECT_EQ(scaledSin(7, 210), -3);
  for (int a = 0; a < 360; ++a) {
    // Dropping the fraction can lose almost one unit, and the rounded table entry adds a trace
    // more, hence 1.01.
    EXPECT_NEAR(scaledCos(1000, a), 1000 * std::cos(a * M_PI / 180), 1.01) << a;
    EXPECT_NEAR(scaledSin(1000, a), 1000 * std::sin(a * M_PI / 180), 1.01) << a;
  }
}

TEST(Finger6MatcherTables, CompatibilityTables) {
  const MatcherTables& t = matcherTables();
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) EXPECT_EQ(t.c1[a][b], t.c1[b][a]) << a << "," << b;
  EXPECT_EQ(t.c1[3][1], 1);
  EXPECT_EQ(t.c1[14][15], 0);
  EXPECT_EQ(t.c2[1][7], 1);
  // Unlike c1, c2 is not symmetric, so the order of its two codes matters and swapping them
  // changes the answer.
  EXPECT_EQ(t.c2[7][1], 0);
  for (int code : {0, 4, 8, 12})
    for (int b = 0; b < 16; ++b) EXPECT_EQ(t.c1[code][b] + t.c2[code][b], 0) << code;
  // Each alternative order is a permutation of the slots it names.
  for (const auto& row : kSlotPermutation) {
    std::array<int, kNeighbourSlots> seen{};
    for (std::int8_t s : row)
      if (s >= 0) {
        // A slot named twice in a row would be visited twice when neighbours are walked in that
        // order. Negative entries name no slot and may repeat.
        ASSERT_EQ(++seen[s], 1);
      }
  }
  // Fixed entries pin the layout itself, since a row in the wrong order would still pass as a
  // permutation.
  EXPECT_EQ(kSlotPermutation[6][34], 34);
  EXPECT_EQ(kSlotPositions[3][34].side, 3);
  EXPECT_EQ(kSlotPositions[3][34].ridge, 9);
  EXPECT_EQ(kSlotContinuation[4][0], -1);
  EXPECT_EQ(kSlotContinuation[5][29], 34);
}

}  // namespace
}  // namespace finger6
