#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "finger7/AngleRoot.h"
#include "finger7/BitStream.h"

namespace {

using namespace finger7;

TEST(Finger7AngleRoot, CosSquaredSignedCasesAndEveryAngleWithinOneUnit) {
  const std::pair<int, int> cases[] = {{0, 8192},     {90, 0},     {270, 0},      {180, -8192}, {45, 4096},
                                       {315, 4096},   {135, -4096}, {225, -4096}, {-1, 8190},   {360, 8192},
                                       {-360, 8192},  {721, 8190},  {-181, -8190}};
  for (auto [angle, value] : cases) EXPECT_EQ(CosSquaredSigned(angle), value) << angle;
  for (int a = -720; a <= 720; ++a) {
    const double c = std::cos(a * M_PI / 180.0);
    EXPECT_NEAR(CosSquaredSigned(a), 8192.0 * c * std::abs(c), 1.0) << a;
  }
}

// Any angle gives the value of its residue in 0..359, from the extremes of
// int to seeded angles of every size.
TEST(Finger7AngleRoot, CosSquaredSignedOfAnyAngleIsThatOfItsResidue) {
  const auto residue = [](std::int64_t a) { return std::int32_t(((a % 360) + 360) % 360); };
  std::vector<std::int32_t> angles = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, -359, -360, -361, 359, 360, 361};
  std::mt19937 random(20261);
  for (int i = 0; i < 20000; ++i) angles.push_back(std::int32_t(random()) >> (i % 31));
  for (std::int32_t a = -1500; a <= 1500; ++a) angles.push_back(a);
  for (const std::int32_t a : angles) {
    const std::int32_t r = residue(a);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 360);
    EXPECT_EQ(CosSquaredSigned(a), CosSquaredSigned(r)) << a;
  }
}

TEST(Finger7AngleRoot, AngleOfVectorCases) {
  struct Case {
    int dx, dy, angle;
  };
  const Case cases[] = {{0, 0, 0},     {0, 5, 90},      {0, -5, 270},  {5, 0, 0},        {-5, 0, 180},
                        {1, 1, 45},    {-1, 1, 135},    {-1, -1, 225}, {1, -1, 315},     {1000, 1, 1},
                        {1000, -1, 359}, {1, 1000, 89}, {-1000, 1, 179}, {-1, -1000, 269}, {2, 1, 27}};
  for (const Case& c : cases) EXPECT_EQ(AngleOfVector(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
  // Within two degrees of the exact angle all round.
  for (int a = 0; a < 360; ++a) {
    const int dx = int(std::lround(1000 * std::cos(a * M_PI / 180))), dy = int(std::lround(1000 * std::sin(a * M_PI / 180)));
    const int diff = (AngleOfVector(dx, dy) - a + 540) % 360 - 180;
    EXPECT_LE(std::abs(diff), 2) << a;
  }
}

TEST(Finger7AngleRoot, AngleOfVectorIsScaleFreeUpToTheIntegerLimit) {
  // The tangent ratio of (s dx, s dy) is that of (dx, dy): large components,
  // past the 32-bit quotient, must give the small vector's angle.
  for (int dx = -40; dx <= 40; dx += 3)
    for (int dy = -40; dy <= 40; dy += 7)
      for (const int scale : {1 << 16, 1 << 19, (1 << 25) + 1, 50000000})
        EXPECT_EQ(AngleOfVector(dx * scale, dy * scale), AngleOfVector(dx, dy)) << dx << "," << dy << " x " << scale;
  EXPECT_EQ(AngleOfVector(-2147483647 - 1, -2147483647 - 1), 225);
  EXPECT_EQ(AngleOfVector(2147483647, -2147483647 - 1), AngleOfVector(1, -1));
}

TEST(Finger7AngleRoot, IntSqrtTableAndRecursion) {
  const std::pair<int, int> cases[] = {{-5, 0},       {0, 0},         {1, 1},         {2, 1},
                                       {3, 2},        {6, 2},         {7, 3},         {65024, 255},
                                       {65025, 254},  {100000, 316}, {INT32_MAX, 46832}};
  for (auto [a, root] : cases) EXPECT_EQ(IntSqrt(a), root) << a;
  // The recursion against its plain form.
  std::function<int(int)> plain = [&plain](int a) {
    return a < 65025 ? IntSqrt(a) : (6 * (plain(a / 5) + plain(a / 3) + plain(a / 2)) + 8 * plain(a / 4) + 4 * plain(a / 6)) / 16;
  };
  for (int a : {65025, 70000, 123456, 1000000, 33554432, 99999999}) EXPECT_EQ(IntSqrt(a), plain(a)) << a;
  // Across the range served from the wide table and just past it.
  for (int a = 65025; a < (1 << 21) + 4000; a += 997) ASSERT_EQ(IntSqrt(a), plain(a)) << a;
  for (int a : {(1 << 21) - 1, 1 << 21, (1 << 21) + 1}) EXPECT_EQ(IntSqrt(a), plain(a)) << a;
  for (int a = 0; a < 65025; ++a) ASSERT_EQ(IntSqrt(a), int(std::floor(std::sqrt(double(a)) + 0.5))) << a;
}

// The inline table route gives the plain route's root for every a up to
// past the wide table, the ends of the range and a random spread above.
TEST(Finger7AngleRoot, IntSqrtMatchesPlainForm) {
  for (int a = -70000; a < (1 << 21) + 70000; ++a) ASSERT_EQ(IntSqrt(a), PlainIntSqrt(a)) << a;
  for (int a : {INT32_MIN, INT32_MIN + 1, -1, INT32_MAX, INT32_MAX - 1}) EXPECT_EQ(IntSqrt(a), PlainIntSqrt(a)) << a;
  std::mt19937 rng(21);
  for (int i = 0; i < 20000; ++i) {
    const auto a = std::int32_t(rng() & 0x7FFFFFFF);
    ASSERT_EQ(IntSqrt(a), PlainIntSqrt(a)) << a;
  }
}

TEST(Finger7AngleRoot, BitsFor) {
  const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {255, 8}, {256, 9}, {2550, 12}};
  for (auto [v, n] : cases) EXPECT_EQ(BitsFor(v), n) << v;
}

}  // namespace
