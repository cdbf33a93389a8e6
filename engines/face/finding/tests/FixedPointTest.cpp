/*
 * Pins integer sine, cosine, square root, sigmoid and logarithm results to exact values, then
 * sweeps ranges for properties that single cases would miss. Sine and cosine take whole degrees
 * and are scaled by 1024. The sigmoid's knots are also compared with numpy, and that test is
 * skipped where numpy is missing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NumpyReference.h"
#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

struct Case {
  int32_t argument;
  int32_t expected;
};

TEST(FixedPointTest, SineAndCosineOfTheFoldedAngle) {
  // Second-quadrant sines match the cosine table: 150 gives 511, which is CosDeg(60), while 30
  // gives 512. The smallest int32 is -5965232 * 360 - 128, so it must fold to 360 - 128 = 232.
  const Case sines[] = {{0, 0},      {1, 17},     {30, 512},    {45, 724},  {89, 1023},  {90, 1024},
                        {150, 511},  {180, 0},    {270, -1024}, {360, 0},   {390, 512},  {-90, -1024},
                        {720, 0},    {-360, 0},   {-30, -511},  {450, 1024}, {std::numeric_limits<int32_t>::min(), SinDeg(232)}};
  for (const Case& c : sines) EXPECT_EQ(SinDeg(c.argument), c.expected) << "SinDeg(" << c.argument << ")";
  const Case cosines[] = {{0, 1024},   {1, 1023},  {60, 511},  {89, 17},   {90, 0},    {120, -512},
                          {180, -1024}, {270, 0},  {360, 1024}, {-60, 512}, {420, 511}, {300, 512}};
  for (const Case& c : cosines) EXPECT_EQ(CosDeg(c.argument), c.expected) << "CosDeg(" << c.argument << ")";
}

TEST(FixedPointTest, QuarterTablesAreFloorsOfTheExactValues) {
  // Sine is the floor of 1024 sin everywhere; cosine too except 511 at 60.
  for (int32_t d = 0; d <= 90; ++d) {
    const double radians = d * M_PI / 180.0;
    // The 1e-9 absorbs error in the double sine: at 30 degrees the product falls just under 512,
    // and floor alone would give 511.
    EXPECT_EQ(SinDeg(d), static_cast<int32_t>(std::floor(1024.0 * std::sin(radians) + 1e-9))) << d;
    if (d == 60) continue;
    EXPECT_EQ(CosDeg(d), static_cast<int32_t>(std::floor(1024.0 * std::cos(radians) + 1e-9))) << d;
  }
}

TEST(FixedPointTest, IntegerSquareRoot) {
  const Case cases[] = {{0, 0},         {1, 1},          {15, 3},     {16, 4},     {(1 << 30) - 1, 32767},
                        {1 << 30, 32768}, {0x7FFFFFFF, 46340}, {-5, 0}, {std::numeric_limits<int32_t>::min(), 0},
                        {46340 * 46340, 46340}, {46340 * 46340 - 1, 46339}};
  for (const Case& c : cases) EXPECT_EQ(ISqrt(c.argument), c.expected) << "ISqrt(" << c.argument << ")";
  // A 64-bit counter lets the loop pass the int32 maximum and end, and keeps (r + 1) * (r + 1)
  // exact at 46341 squared.
  for (int64_t v = 0; v <= 0x7FFFFFFF; v += 9973) {
    const int64_t r = ISqrt(static_cast<int32_t>(v));
    ASSERT_TRUE(r * r <= v && (r + 1) * (r + 1) > v) << v;
  }
}

TEST(FixedPointTest, BipolarSigmoid) {
  // Interpolation rounds down, so signs do not mirror: 256 lies halfway between 0 and 251, and
  // 125.5 becomes 125 while -125.5 becomes -126. Beyond 7168 on either side the result jumps to
  // the full 1024.
  const Case cases[] = {{0, 0},        {1, 0},         {-1, -1},       {256, 125},     {-256, -126},
                        {512, 251},    {1024, 473},    {2048, 780},    {7168, 1022},   {7169, 1024},
                        {-7168, -1022}, {-7169, -1024}, {std::numeric_limits<int32_t>::min(), -1024},
                        {std::numeric_limits<int32_t>::max(), 1024}};
  for (const Case& c : cases) EXPECT_EQ(BipolarSigmoid(c.argument), c.expected) << "BipolarSigmoid(" << c.argument << ")";
  for (int32_t x = -7168; x < 7168; ++x) ASSERT_LE(BipolarSigmoid(x), BipolarSigmoid(x + 1)) << x;
}

TEST(FixedPointTest, SigmoidKnotsEqualRoundedTanhFromNumpy) {
  std::string reason;
  if (!testing::NumpyReference::Available(reason)) GTEST_SKIP() << reason;
  testing::NumpyReference reference(FACE_FINDING_TEST_DIR "/reference.py");
  ASSERT_TRUE(reference.Run("knots"));
  const std::vector<int32_t> knots = reference.Read<int32_t>("knots.i32");
  ASSERT_EQ(knots.size(), 29u);
  // Knots are 512 apart, so 29 of them span -7168 to 7168; knot 14 is at zero.
  for (int32_t i = 0; i < 29; ++i) EXPECT_EQ(BipolarSigmoid(512 * i - 7168), knots[i]) << "knot " << i;
}

TEST(FixedPointTest, FloorLog2) {
  // Cases start at 1 because zero has no logarithm. The last two set the top bit, which a signed
  // reading would take as negative.
  const std::pair<uint32_t, int32_t> cases[] = {{1, 0}, {2, 1}, {3, 1}, {32, 5}, {64, 6}, {65, 6}, {0x80000000u, 31}, {0xFFFFFFFFu, 31}};
  for (const auto& [v, expected] : cases) EXPECT_EQ(FloorLog2(v), expected) << v;
}

TEST(FixedPointTest, SqrtFRoundsTheDoubleRoot) {
  EXPECT_EQ(SqrtF(4.0f), 2.0f);
  EXPECT_EQ(SqrtF(2.0f), static_cast<float>(std::sqrt(2.0)));
  EXPECT_TRUE(std::isnan(SqrtF(-1.0f)));
}

}  // namespace
}  // namespace Calder
