/*
 * Checks AxialBlockSums and FourthLargestOf8x8 against slow, direct computations on seeded random
 * planes. PlainSums visits a rectangle pixel by pixel and serves as the expected value, while
 * WeightTables supplies weight curves of different shapes, each given to its own AxialBlockSums.
 * Both sides of a comparison read the same planes with the same stride, rectangle and reference.
 * Results must agree exactly, so the rounding steps in PlainSums are part of the contract.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <vector>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/OrientationField.h"
#include "wizard77/TableTools.h"

namespace {

using namespace wizard77;

// The per-pixel definition the block sums replace.
AxialSums PlainSums(const std::array<std::int32_t, 256>& weight, const std::uint8_t* magnitude,
                    const std::uint8_t* direction, std::ptrdiff_t stride, std::int32_t x0, std::int32_t x1,
                    std::int32_t y0, std::int32_t y1, std::int32_t reference) {
  AxialSums sums;
  // The four largest positive weights so far, with the smallest of them in the last slot. The
  // zeros it starts with are never displaced by a zero or negative weight, so a rectangle with
  // fewer than four positive weights reports 0 as its fourth.
  std::int32_t top[4] = {0, 0, 0, 0};
  for (std::int32_t y = y0; y < y1; ++y)
    for (std::int32_t x = x0; x < x1; ++x) {
      const std::ptrdiff_t i = y * stride + x;
      const std::int32_t s = weight[magnitude[i]];
      // The stored direction is doubled before the subtraction, so reference counts in half steps
      // of a direction: direction 50 and reference 100 give a difference of 0.
      const std::int32_t f = AxialDistanceOf(2 * direction[i] - reference);
      const std::int64_t c = finger7::CosSquaredSigned(f), n = SinSquaredSigned(f);
      // The factor is applied twice with a rounding after each product. Multiplying by c * c and
      // rounding once could differ in the last unit, and the test compares for equality.
      sums.along += Round8192Unsigned(c * Round8192Unsigned(c * s));
      sums.across += Round8192Unsigned(n * Round8192Unsigned(n * s));
      if (s > top[3]) {
        top[3] = s;
        KeepTopFour(top);
      }
    }
  sums.fourth = top[3];
  return sums;
}

// Weight tables of every kind the sums take apart: ascending within a byte
// (the extractor's curves) and up to the packed terms' range, ascending past
// it, not ascending, negative and all zero.
std::vector<std::pair<const char*, std::array<std::int32_t, 256>>> WeightTables() {
  std::mt19937 random(11);
  std::vector<std::pair<const char*, std::array<std::int32_t, 256>>> tables;
  std::array<std::int32_t, 256> t{};
  // Magnitudes below 15 weigh nothing; above that the curve climbs to (255 - 15) * 254 / 240 =
  // 254, so it stays within a byte.
  for (std::size_t v = 0; v < 256; ++v) t[v] = v < 15 ? 0 : static_cast<std::int32_t>((v - 15) * 254 / 240);
  tables.emplace_back("ascending bytes", t);
  for (std::size_t v = 0; v < 256; ++v) t[v] = static_cast<std::int32_t>(v * 4);
  tables.emplace_back("ascending to 1020", t);
  // The weights leave the range at v = 114, where 114 * 9 = 1026, and end at 2295.
  for (std::size_t v = 0; v < 256; ++v) t[v] = static_cast<std::int32_t>(v * 9);
  tables.emplace_back("ascending past 1023", t);
  for (auto& w : t) w = static_cast<std::int32_t>(random() % 255);
  tables.emplace_back("unordered", t);
  // Runs from -40 to 215, so a block can hold weights of both signs.
  for (std::size_t v = 0; v < 256; ++v) t[v] = static_cast<std::int32_t>(v) - 40;
  tables.emplace_back("negative", t);
  tables.emplace_back("zero", std::array<std::int32_t, 256>{});
  return tables;
}

TEST(Finger7AxialBlockSums, BlocksAndRectanglesMatchThePlainDefinition) {
  constexpr std::int32_t kSide = 24;
  std::mt19937 random(5);
  for (const auto& [name, weights] : WeightTables()) {
    const AxialBlockSums sums(weights);
    for (int trial = 0; trial < 400; ++trial) {
      // Few distinct magnitudes in some trials, so the top four tie; strong
      // gradients along the reference in others, for the largest sums.
      const std::uint32_t spread = trial % 3 == 0 ? 3 : 256;
      // True for trials 2, 7, 12 and so on. It takes precedence over spread when the magnitudes
      // are drawn, giving values from 250 to 255.
      const bool aligned = trial % 5 == 2;
      const std::int32_t reference = static_cast<std::int32_t>(random() % 511);
      std::vector<std::uint8_t> magnitude(kSide * kSide), direction(kSide * kSide);
      // With spread 3 the factor 256 / 3 is 85, so the magnitudes are 0, 85 or 170. With spread
      // 256 the factor is 1 and each byte value can occur.
      for (auto& m : magnitude)
        m = static_cast<std::uint8_t>(aligned ? 250 + random() % 6 : random() % spread * (256 / spread));
      // Aligned directions lie 0 to 2 steps past reference / 2, because reference is in doubled
      // units. The remainder wraps the byte: reference 510 gives 255, 0 or 1. Otherwise odd trials
      // stay below 180 and even ones use the whole byte.
      for (auto& d : direction)
        d = static_cast<std::uint8_t>(aligned ? (reference / 2 + random() % 3) % 256 : random() % (trial % 2 ? 180 : 256));
      // The corner is at most 11 and a side at most 9, so no rectangle reaches past 20 of the 24
      // columns or rows.
      const std::int32_t x0 = static_cast<std::int32_t>(random() % 12), y0 = static_cast<std::int32_t>(random() % 12);
      // Mostly whole 8 x 8 blocks; other rectangles down to empty ones.
      const bool whole = trial % 4 != 0;
      const std::int32_t x1 = x0 + (whole ? 8 : static_cast<std::int32_t>(random() % 10));
      const std::int32_t y1 = y0 + (whole ? 8 : static_cast<std::int32_t>(random() % 10));
      const AxialSums got = sums.Sum(magnitude.data(), direction.data(), kSide, x0, x1, y0, y1, reference);
      const AxialSums want = PlainSums(weights, magnitude.data(), direction.data(), kSide, x0, x1, y0, y1, reference);
      ASSERT_EQ(got.along, want.along) << name << " trial " << trial;
      ASSERT_EQ(got.across, want.across) << name << " trial " << trial;
      ASSERT_EQ(got.fourth, want.fourth) << name << " trial " << trial;
    }
  }
}

TEST(Finger7AxialBlockSums, FourthLargestByteOfEveryBlock) {
  std::mt19937 random(9);
  // Each fill maps a block position to a byte. The ascending one holds 0 to 63 and must give 60;
  // the single bright corner must give 0, since only one value lies above it.
  const std::function<std::uint8_t(int, int)> fills[] = {
      [&](int, int) { return static_cast<std::uint8_t>(random()); },
      [&](int, int) { return static_cast<std::uint8_t>(random() % 4 * 85); },  // many ties
      [](int x, int y) { return static_cast<std::uint8_t>(8 * y + x); },        // ascending
      [](int x, int y) { return static_cast<std::uint8_t>(255 - 8 * y - x); },  // descending
      [](int x, int y) { return static_cast<std::uint8_t>(x == 7 && y == 7 ? 255 : 0); },
      [](int, int) { return std::uint8_t{200}; }};
  for (std::size_t kind = 0; kind < std::size(fills); ++kind)
    for (int trial = 0; trial < 200; ++trial) {
      constexpr std::ptrdiff_t kStride = 13;
      std::vector<std::uint8_t> image(8 * kStride, 77);  // the columns past 8 must not count
      std::vector<std::uint8_t> values;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) values.push_back(image[y * kStride + x] = fills[kind](x, y));
      // Sorting in descending order around index 3 puts the fourth largest value there. Equal
      // values count separately, so four pixels of 255 give 255.
      std::nth_element(values.begin(), values.begin() + 3, values.end(), std::greater<>());
      ASSERT_EQ(FourthLargestOf8x8(image.data(), kStride), values[3]) << "kind " << kind << " trial " << trial;
    }
}

}  // namespace
