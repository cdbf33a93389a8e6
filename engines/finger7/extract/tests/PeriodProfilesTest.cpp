/*
 * Exercises the period-profile stage as a whole on synthetic images, and its steps one at a time
 * on seeded planes. The steps hand data on through planes of a shared Codex: the filtered image is
 * smoothed along the ridges at level 0, the smoothed plane gives gradient angles and weights,
 * these are gathered into one profile plane per period at level 1, and the profiles are averaged
 * down to levels 2 and 3. The Plain functions restate a step one pixel or one lane at a time, and
 * the step under test has to give the same values exactly. In those comparisons the expected
 * result is computed before the step runs on the same codex. Several tests also count non-trivial
 * results, so that two empty planes do not pass as a match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "RidgeTestSupport.h"
#include "wizard77/LineTracer.h"
#include "wizard77/PeriodProfiles.h"
#include "wizard77/RidgeLines.h"
#include "wizard77/TableTools.h"
#include "wizard77/VectorAngles.h"

namespace {

using namespace wizard77;
using stagetest::RidgeCodex;
using stagetest::RidgeGrating;

// Deterministic noise 0..255.
std::uint8_t Noise(int x, int y) {
  // Multiplication binds tighter than ^, so each coordinate is scaled before the two are mixed.
  // The arithmetic is unsigned and wraps, which keeps it defined for large coordinates. The top
  // byte is returned because the last multiplication carries the low bits up into it.
  std::uint32_t v = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return static_cast<std::uint8_t>(v >> 24);
}

// Adds up the non-zero bytes of all profile planes of a level, so one pixel can count once per
// period. A missing plane is reported through EXPECT and skipped: the ASSERT macros need a
// function returning void, and this one returns the count.
int NonZeroProfileValues(Codex& codex, int level) {
  int count = 0;
  for (int k = 0; k < kProfilePeriods; ++k) {
    const std::uint8_t* plane = codex.FindWorkBuffer(level, kPlaneProfile + k);
    EXPECT_NE(plane, nullptr) << "level " << level << " period " << k + 4;
    if (plane == nullptr) continue;
    for (int i = 0; i < codex.LevelPixels(level); ++i) count += plane[i] != 0;
  }
  return count;
}

TEST(Finger7PeriodProfiles, FlatImagesLeaveEveryProfileZero) {
  // The empty gradient histogram gives the scale 257: the log table is read
  // at its last entry.
  for (const int value : {0, 127, 255}) {
    auto codex = RidgeCodex(96, 80, [&](int, int) { return static_cast<std::uint8_t>(value); }, 30);
    BuildPeriodProfiles(*codex);
    EXPECT_EQ(codex->Stage(), kStagePeriodProfiles);
    for (int level = 1; level <= 3; ++level) EXPECT_EQ(NonZeroProfileValues(*codex, level), 0) << value;
    // The intermediate level-0 planes have to be gone once the whole stage has run; a null result
    // here is the wanted outcome.
    for (const int key : {kPlaneRidgeSmoothed, kPlaneGradientAngle, kPlaneGradientWeight})
      EXPECT_EQ(codex->FindWorkBuffer(0, key), nullptr) << key;
  }
}

// Looks at one pixel in the middle of level 3, far from the borders. A side of 96 leaves 12 there,
// so the index is 6 * 12 + 6 = 78.
TEST(Finger7PeriodProfiles, GratingProfilesPeakAtTheirPeriod) {
  for (const double period : {6.0, 9.0, 12.0})
    for (const int angle : {0, 45, 110}) {
      auto codex = RidgeCodex(96, 96, RidgeGrating(angle, period), angle);
      BuildPeriodProfiles(*codex);
      const int w = codex->LevelWidth(3);
      const int i = (codex->LevelHeight(3) / 2) * w + w / 2;
      int best = 0, value = 0;
      for (int k = 0; k < kProfilePeriods; ++k) {
        const int v = codex->FindWorkBuffer(3, kPlaneProfile + k)[i];
        // The strict comparison keeps the shortest period when several share the highest value.
        if (v > value) value = v, best = k + kShortestPeriod;
      }
      // This check also covers an empty profile. With no value above 0, best stays 0, the ratio is
      // 0, and the comparison with the nearest whole number below would pass.
      EXPECT_GT(value, 50) << period << " " << angle;
      // The profile's peak is the period or one of its multiples.
      const double ratio = best / period;
      // The peak may be one whole period off, plus 0.1 in the ratio. For period 9 the limit is
      // about 0.211: a best of 10 gives 1.111 and passes, while 11 gives 1.222 and fails.
      EXPECT_NEAR(ratio, std::round(ratio), 1.0 / period + 0.1) << period << " " << angle << " best " << best;
    }
}

// Marks single level-1 pixels and looks at the 2 x 2 block of level-0 pixels under each. Noise is
// used as the image because nearly every pixel of it changes when smoothed, so an unchanged block
// shows that it was left out.
TEST(Finger7PeriodProfiles, IntegralBlocksAreNeitherSmoothedNorProfiled) {
  auto codex = RidgeCodex(96, 96, Noise, 60);
  std::uint8_t* type = codex->FindWorkBuffer(1, kPlaneIntegralType);
  const int w1 = codex->LevelWidth(1);
  type[20 * w1 + 20] = 1;  // core
  type[20 * w1 + 24] = 2;  // delta
  type[20 * w1 + 28] = 8 | 128;  // whorl halo
  // The counterpart to the three marks above: a set type byte alone must not stop the smoothing,
  // the bit has to be one of the integral bits.
  type[20 * w1 + 32] = 4;  // not an integral bit
  SmoothAlongRidges(*codex);
  const std::uint8_t* image = codex->FindWorkBuffer(0, kPlaneFiltered);
  const std::uint8_t* smoothed = codex->FindWorkBuffer(0, kPlaneRidgeSmoothed);
  const int w0 = codex->LevelWidth(0);
  // Counts how many of the four level-0 pixels under a level-1 pixel kept their value. A result of
  // 4 means untouched; smoothed blocks are tested with "less than 4" because single pixels may
  // keep their value by chance.
  auto unchanged = [&](int x1, int y1) {
    int same = 0;
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        const int i = (2 * y1 + dy) * w0 + 2 * x1 + dx;
        same += smoothed[i] == image[i];
      }
    return same;
  };
  EXPECT_EQ(unchanged(20, 20), 4);
  EXPECT_EQ(unchanged(24, 20), 4);
  EXPECT_EQ(unchanged(28, 20), 4);
  EXPECT_LT(unchanged(32, 20), 4);
  EXPECT_EQ(unchanged(2, 20), 4);   // within 3 of the border
  EXPECT_LT(unchanged(3, 20), 4);

  // Every level-1 pixel an integral: a grating gets no profile at all.
  auto flagged = RidgeCodex(96, 96, RidgeGrating(20, 8.0), 20);
  stagetest::FillPlane(*flagged, 1, kPlaneIntegralType, 2);
  BuildPeriodProfiles(*flagged);
  EXPECT_EQ(NonZeroProfileValues(*flagged, 1), 0);
}

// SmoothAlongRidges as first written: each level-0 pixel ranked alone.
std::vector<std::uint8_t> PlainRidgeSmoothing(Codex& codex) {
  // Needs the filtered image at level 0 and the four level-1 planes to be in the codex already;
  // the pointers are used unchecked.
  const std::uint8_t* image = codex.FindWorkBuffer(0, kPlaneFiltered);
  const std::uint8_t* orientation = codex.FindWorkBuffer(1, kPlaneSmoothOrientation);
  const std::uint8_t* side = codex.FindWorkBuffer(1, kPlaneCurvatureSide);
  const std::uint8_t* curvature = codex.FindWorkBuffer(1, kPlaneCurvature);
  const std::uint8_t* type = codex.FindWorkBuffer(1, kPlaneIntegralType);
  const int w0 = codex.LevelWidth(0), h0 = codex.LevelHeight(0), w1 = codex.LevelWidth(1), h1 = codex.LevelHeight(1);
  // Starting from a copy of the image gives the border and the integral blocks their result, as
  // the loops below skip them.
  std::vector<std::uint8_t> out(image, image + codex.LevelPixels(0));
  LineOffsets halfLine(codex, 0);
  // The samples along the half lines are read without a bounds check, so this margin of 3 level-1
  // pixels is the room they have at the edges.
  for (int y1 = 3; y1 < h1 - 3; ++y1)
    for (int x1 = 3; x1 < w1 - 3; ++x1) {
      const int i1 = y1 * w1 + x1;
      if ((type[i1] & kIntegralBits) != 0) continue;
      // The two half lines have angles of their own, so the path can bend with the ridge. They
      // depend on level-1 values alone and serve all four level-0 pixels of the block.
      const auto [firstAngle, secondAngle] = RidgeHalfLineAngles(orientation[i1], side[i1], curvature[i1]);
      const std::vector<LineStep> first = halfLine.At(firstAngle, kRidgeHalfLineLength);
      const std::vector<LineStep> second = halfLine.At(secondAngle, kRidgeHalfLineLength);
      for (int l = 0; l < 4; ++l) {
        // Bit 0 of l selects the column and bit 1 the row: for x1 = 10, y1 = 5, l = 3 gives pixel
        // (21, 11).
        const int x0 = 2 * x1 + (l & 1), y0 = 2 * y1 + (l >> 1);
        if (x0 >= w0 || y0 >= h0) continue;
        // The slots have a fixed layout: 0 is the pixel itself, 1 to 4 run along the first half
        // line, 5 to 8 along the second.
        std::array<std::int32_t, 9> samples{};
        samples[0] = image[y0 * w0 + x0];
        for (int k = 0; k < 4; ++k) {
          samples[1 + k] = image[(y0 + first[k].y) * w0 + x0 + first[k].x];
          samples[5 + k] = image[(y0 + second[k].y) * w0 + x0 + second[k].x];
        }
        // Written to a separate plane, so later pixels still sample the unsmoothed image and the
        // visiting order has no effect.
        out[y0 * w0 + x0] = WeightedRank(samples);
      }
    }
  return out;
}

// Planes of a codex filled from one seeded generator, value by value.
class SeededPlanes {
 public:
  // Keeps a reference, so the codex must outlive this object. Equal seeds with the same fills in
  // the same order on codices of the same size give identical planes.
  SeededPlanes(Codex& codex, std::uint32_t seed) : codex_(codex), state_(seed) {}
  std::uint32_t Next() {
    // A linear congruential step modulo 2^32. Its low bits repeat quickly, the lowest one simply
    // alternating, so the shift drops eight of them before callers take small remainders. The
    // result has 24 bits.
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  template <class Value>
  void Fill(int level, int key, Value value) {
    std::uint8_t* plane = codex_.AcquireWorkBuffer(level, key);
    for (int i = 0; i < codex_.LevelPixels(level); ++i) plane[i] = static_cast<std::uint8_t>(value());
  }

 private:
  Codex& codex_;
  std::uint32_t state_;
};

TEST(Finger7PeriodProfiles, RidgeSmoothingMatchesItsPixelByPixelDefinition) {
  // Odd sizes leave lanes outside the level; integral types break the runs
  // of pixels smoothed in pairs.
  for (const auto& [width, height] : {std::pair{96, 80}, std::pair{101, 77}, std::pair{64, 131}})
    for (std::uint32_t seed : {7u, 8u}) {
      auto codex = stagetest::EmptyCodex(width, height);
      SeededPlanes planes(*codex, seed);
      const auto next = [&] { return planes.Next(); };
      const auto fill = [&](int level, int key, auto value) { planes.Fill(level, key, value); };
      fill(0, kPlaneFiltered, [&] { return next() % 256; });
      fill(1, kPlaneSmoothOrientation, [&] { return next() % 180; });
      fill(1, kPlaneCurvatureSide, [&] { return next() % 2; });
      fill(1, kPlaneCurvature, [&] { return next() % 256; });
      // One pixel in five gets a single bit out of 1, 2, 4 and 8. The 4 is no integral bit, so
      // some marked pixels still have to be smoothed.
      fill(1, kPlaneIntegralType, [&] { return next() % 5 == 0 ? 1 << (next() % 4) : 0; });
      // Computed first, so nothing the stage does to the codex can reach the expected values.
      const std::vector<std::uint8_t> expected = PlainRidgeSmoothing(*codex);
      SmoothAlongRidges(*codex);
      const std::uint8_t* smoothed = codex->FindWorkBuffer(0, kPlaneRidgeSmoothed);
      ASSERT_NE(smoothed, nullptr);
      int changed = 0;
      for (int i = 0; i < codex->LevelPixels(0); ++i) {
        ASSERT_EQ(smoothed[i], expected[i]) << width << " x " << height << " seed " << seed << " pixel " << i;
        changed += smoothed[i] != codex->FindWorkBuffer(0, kPlaneFiltered)[i];
      }
      // Both sides start from the image, so an agreement in which hardly a pixel was smoothed
      // would prove little; more than a quarter must differ from the input.
      EXPECT_GT(changed, codex->LevelPixels(0) / 4) << width << " x " << height;
    }
}

TEST(Finger7PeriodProfiles, LongPeriodsSpreadFartherThanShortOnes) {
  // One profiled level-1 pixel; the others are integral halos.
  struct Case {
    double period;
    int key;         // profile plane that must spread
    int reach;       // farthest distance that plane may reach
  };
  // The reach follows from the bound 3 + k / 2 in integer division. Key 1 is period 5 and gives 3.
  // Key 13 is period 17, twice the grating's 8.5, and gives 3 + 6 = 9.
  for (const Case c : {Case{5.0, 1, 3}, Case{8.5, 13, 9}}) {
    constexpr int kAngle = 0;
    auto codex = RidgeCodex(96, 96, RidgeGrating(kAngle, c.period), kAngle);
    stagetest::FillPlane(*codex, 1, kPlaneIntegralType, 8);
    const int w1 = codex->LevelWidth(1), cx = 24, cy = 24;
    // With every other pixel flagged, each non-zero profile value must have spread from this one
    // pixel, which makes its distance measurable.
    codex->FindWorkBuffer(1, kPlaneIntegralType)[cy * w1 + cx] = 0;
    BuildPeriodProfiles(*codex);
    // Starts below any distance, so a plane that stays empty fails the final check instead of
    // looking like a reach of 0.
    int farthest = -1;
    for (int k = 0; k < kProfilePeriods; ++k) {
      const std::uint8_t* plane = codex->FindWorkBuffer(1, kPlaneProfile + k);
      for (int i = 0; i < codex->LevelPixels(1); ++i) {
        if (plane[i] == 0) continue;
        const int d = codex->Distance(std::abs(i % w1 - cx), std::abs(i / w1 - cy));
        // Holds for every period plane; the equality after the loop then shows that the chosen
        // plane does reach its bound.
        EXPECT_LE(d, 3 + k / 2) << "period " << k + 4 << " at distance " << d;
        if (k == c.key) farthest = std::max(farthest, d);
      }
    }
    EXPECT_EQ(farthest, c.reach) << "grating period " << c.period;
  }
}

TEST(Finger7PeriodProfiles, InteriorGatherMatchesThePlainOneOnRandomPlanes) {
  // Odd sizes put lanes outside the level; zero weights leave lanes out.
  // Angles: ShapeRidgeGradients writes 0..179, the last size takes any byte.
  struct Size {
    int width, height, angles;
  };
  for (const Size size : {Size{96, 80, 180}, Size{101, 77, 180}, Size{64, 131, 180}, Size{97, 91, 256}})
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      std::array<std::unique_ptr<Codex>, 2> codices;
      // Each codex gets a fresh generator with the same seed. The weight fill draws a second
      // number for some pixels only, yet both codices draw the same sequence, so their inputs are
      // equal.
      for (auto& codex : codices) {
        codex = stagetest::EmptyCodex(size.width, size.height);
        SeededPlanes planes(*codex, seed);
        const auto next = [&] { return planes.Next(); };
        const auto fill = [&](int level, int key, auto value) { planes.Fill(level, key, value); };
        fill(0, kPlaneGradientWeight, [&] { return next() % 4 == 0 ? 0 : next() % 256; });
        fill(0, kPlaneGradientAngle, [&] { return next() % static_cast<std::uint32_t>(size.angles); });
        fill(1, kPlaneSmoothOrientation, [&] { return next() % 180; });
        fill(1, kPlaneIntegralType, [&] { return next() % 16 == 0 ? 2 : 0; });
      }
      MeasureProfiles(*codices[0]);
      // The same measurement on equal inputs, this time run through Portably; the two sets of
      // level-1 planes must agree byte for byte.
      stagetest::Portably([&] { MeasureProfiles(*codices[1]); });
      int nonZero = 0;
      for (int k = 0; k < kProfilePeriods; ++k) {
        const std::uint8_t* fast = codices[0]->FindWorkBuffer(1, kPlaneProfile + k);
        const std::uint8_t* plain = codices[1]->FindWorkBuffer(1, kPlaneProfile + k);
        ASSERT_NE(fast, nullptr);
        ASSERT_NE(plain, nullptr);
        for (int i = 0; i < codices[0]->LevelPixels(1); ++i) {
          ASSERT_EQ(fast[i], plain[i]) << size.width << " x " << size.height << " seed " << seed << " period "
                                       << k + kShortestPeriod << " pixel " << i;
          nonZero += fast[i] != 0;
        }
      }
      // Asks for more non-zero values over all periods than level 1 has pixels, which is more than
      // one per pixel on average.
      EXPECT_GT(nonZero, codices[0]->LevelPixels(1)) << size.width << " x " << size.height << " seed " << seed;
    }
}

// The lane choice and finishing of MeasureProfiles as first written, one
// lane at a time.
std::array<std::uint8_t, 16> PlainBestLaneProfile(const detail::ProfileLaneSlots& p) {
  // Picks one of four lanes and turns it into a row of profile bytes. A lane without a negative
  // slot in 1 to 18 cannot be chosen; if that holds for all four, the row is zero.
  std::array<int, 4> anyNegative{}, energy{};
  for (int l = 0; l < 4; ++l)
    for (int j = 18, sum = 0; j >= 1; --j) {
      // Walking down from slot 18, the energy is overwritten at each negative slot, so it ends as
      // the sum of squares from the lowest negative slot up to 18. With 9 in slot 1, -2 in slot 3,
      // 4 in slot 5 and zeros elsewhere it is 16 + 4 = 20; the 9 is left out.
      sum += p[j][l] * p[j][l];
      if (p[j][l] < 0) anyNegative[l] = 1, energy[l] = sum;
    }
  int best = 0, chosen = -1;
  // The >= lets the later lane win a tie: energies 20, 35, 35, 10 choose lane 2.
  for (int l = 0; l < 4; ++l)
    if (anyNegative[l] != 0 && energy[l] >= best) best = energy[l], chosen = l;
  std::array<std::uint8_t, 16> row{};
  if (chosen < 0) return row;
  // The search needs no upper bound, because a chosen lane has a negative slot somewhere in 1 to
  // 18.
  std::size_t first = 1;
  while (p[first][chosen] >= 0) ++first;
  std::array<int, 20> q{};
  // Slots before the first negative one stay 0 in q, which cuts off the lane's leading
  // non-negative part.
  for (std::size_t j = first; j < q.size(); ++j) q[j] = p[j][chosen];
  // Runs upward in place, so a filled slot feeds the next one. A single zero in 5, 0, 7 becomes 5,
  // but in 5, 0, 0, 7 both stay 0, as each has a zero beside it. A negative value does carry on
  // through a run of zeros.
  for (int k = 3; k <= 17; ++k)
    if (q[k] == 0) q[k] = std::min(q[k - 1], q[k + 1]);
  // Row entry k comes from slot k + 5. Negative values, 0 and 1 all become 0, and anything above
  // 255 is held at 255.
  for (int k = 0; k < kProfilePeriods; ++k) row[k] = static_cast<std::uint8_t>(q[k + 5] > 1 ? std::min(q[k + 5], 255) : 0);
  return row;
}

TEST(Finger7PeriodProfiles, BestLaneProfileMatchesTheLaneByLaneDefinition) {
  // Per case how often a slot is 0, how often a non-zero one is negative
  // (out of 16), and whether a lane copies lane 0 for equal energies.
  struct Case {
    int zeros, negatives;
    bool ties;
  };
  // The mixes reach the separate branches: {4, 0} has no negative slot and must give a zero row,
  // {1, 15} is almost wholly negative, and the last two force ties.
  const Case cases[] = {{4, 8, false}, {2, 1, false}, {12, 8, false}, {10, 1, false}, {4, 0, false},
                        {1, 15, false}, {4, 8, true}, {8, 1, true}};
  std::uint32_t state = 11;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int chosenRows = 0;
  for (const Case& c : cases)
    for (int round = 0; round < 3000; ++round) {
      detail::ProfileLaneSlots slots{};
      for (std::size_t j = 1; j < slots.size(); ++j)
        for (int l = 0; l < 4; ++l) {
          if (static_cast<int>(next() % 16) < c.zeros) continue;
          const int magnitude = static_cast<int>(next() % 255);
          slots[j][l] = static_cast<int>(next() % 16) < c.negatives ? -magnitude : magnitude;
        }
      if (c.ties) {
        // The copy's energy stays lane 0's, its profile changes after lane
        // 0's first negative slot.
        const std::size_t copy = 1 + next() % 3;
        for (auto& slot : slots) slot[copy] = slot[0];
        std::size_t first = 1;
        while (first < 19 && slots[first][0] >= 0) ++first;
        for (std::size_t j = first + 1; j < slots.size(); ++j)
          if (next() % 4 == 0) slots[j][copy] = -slots[j][copy];
      }
      const auto expected = PlainBestLaneProfile(slots);
      ASSERT_EQ(detail::BestLaneProfile(slots), expected) << "case " << c.zeros << "/" << c.negatives << " round " << round;
      chosenRows += std::any_of(expected.begin(), expected.end(), [](std::uint8_t b) { return b != 0; });
    }
  // There are 8 * 3000 = 24000 rounds, many with a zero row by design; this makes sure enough of
  // them compare real profiles.
  EXPECT_GT(chosenRows, 10000);
}

TEST(Finger7PeriodProfiles, GradientRootsAreIntSqrtOverTheGradientsWholeReach) {
  // Every dx of -1020..1020 against every dy: rows of 2,041 leave a tail
  // past the last group of eight.
  constexpr int kReach = 1020, kRow = 2 * kReach + 1;
  // 1020 is the largest value of the gradient formula on bytes: 2 * 255 + 255 + 255. The largest
  // root is about 1442, which fits 16 bits.
  std::vector<std::int16_t> gx(kRow), gy(kRow), roots(kRow);
  for (int k = 0; k < kRow; ++k) gx[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k - kReach);
  for (int dy = -kReach; dy <= kReach; ++dy) {
    std::fill(gy.begin(), gy.end(), static_cast<std::int16_t>(dy));
    detail::GradientRoots(gx.data(), gy.data(), roots.data(), roots.size());
    for (int k = 0; k < kRow; ++k) {
      const int dx = k - kReach;
      ASSERT_EQ(roots[static_cast<std::size_t>(k)], finger7::IntSqrt(dx * dx + dy * dy)) << dx << ", " << dy;
    }
  }
}

// What ShapeRidgeGradients leaves of plane 240: the gradient, its magnitudes
// (16-bit planes 0, 1, 2), planes 241 and 242.
struct RidgeGradientPlanes {
  std::vector<std::int16_t> gx, gy, g;
  std::vector<std::uint8_t> angle, weight;
};

// RidgeGradientPlanes by their definition: whole planes cleared, then pixel
// by pixel.
RidgeGradientPlanes PlainRidgeGradients(Codex& codex) {
  // Needs the smoothed plane at level 0. The outermost row and column on each side have no full 3
  // x 3 neighbourhood and keep the zeros the vectors start with, in all five results.
  const std::uint8_t* p = codex.FindWorkBuffer(0, kPlaneRidgeSmoothed);
  const int w = codex.LevelWidth(0), h = codex.LevelHeight(0), margin = 6;
  std::vector<std::int16_t> gx(static_cast<std::size_t>(w * h)), gy(gx.size()), g(gx.size());
  std::array<std::int32_t, 256> histogram{};
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const int i = y * w + x;
      gx[i] = static_cast<std::int16_t>(2 * (p[i + 1] - p[i - 1]) + p[i + 1 - w] + p[i + 1 + w] - p[i - 1 - w] - p[i - 1 + w]);
      gy[i] = static_cast<std::int16_t>(2 * (p[i + w] - p[i - w]) + p[i + w - 1] + p[i + w + 1] - p[i - w - 1] - p[i - w + 1]);
      g[i] = static_cast<std::int16_t>(finger7::IntSqrt(gx[i] * gx[i] + gy[i] * gy[i]));
      // The histogram takes every second pixel in both directions, away from the border. At 45 x
      // 17 that is x = 7, 9 to 37 and y = 7 and 9, at most 32 samples.
      const bool sampled = (x & 1) && (y & 1) && x > margin && y > margin && x < w - 1 - margin && y < h - 1 - margin;
      // Bins are a quarter of the magnitude. Magnitudes below 4 are left out, so flat areas do not
      // weigh on the scale, and those from 1020 up share bin 255.
      if (sampled && (g[i] >> 2) != 0) ++histogram[static_cast<std::size_t>(std::min(g[i] >> 2, 255))];
    }
  HistogramTables tables;
  tables.table = histogram;
  // Has to be taken while the table still holds the histogram; the curve is built in the same
  // table next.
  const std::int32_t scale = 2 + UpperTailLevel(tables.table.data(), 2);
  static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> kCurve{{{4, 0}, {60, 68}, {255, 255}}};
  tables.BuildCurve(kCurve);
  tables.SmoothTable(4);
  // A copy, because the log curve built next reuses the table, and the weights below need both.
  const std::array<std::int32_t, 256> curve = tables.table;
  tables.BuildLogCurve();
  // The scale can exceed the table, as with 257 for an empty histogram, so the index is limited
  // here while the division below uses the full value.
  const std::int32_t gain = tables.table[static_cast<std::size_t>(std::min(scale, 255))];
  std::vector<std::uint8_t> angle(gx.size()), weight(gx.size());
  for (int y = 1; y < h - 1; ++y) {
    HalfAnglesOfVectors(&gx[y * w + 1], &gy[y * w + 1], false, &angle[y * w + 1], static_cast<std::size_t>(w - 2));
    for (int x = 1; x < w - 1; ++x) {
      // Magnitudes are stretched so that the bin equal to the scale lands at the top. With scale
      // 50, a magnitude of 200 is in bin 50 and gives 200 * 64 / 50 = 256, limited to 255; 100
      // gives 128.
      const int level = std::clamp(g[y * w + x] * 64 / scale, 0, 255);
      weight[y * w + x] = static_cast<std::uint8_t>(curve[static_cast<std::size_t>(level)] * gain / 255);
    }
  }
  return {gx, gy, g, angle, weight};
}

TEST(Finger7PeriodProfiles, RidgeGradientsMatchTheirPixelByPixelDefinition) {
  // Odd sizes end rows inside a group of eight; the contrast moves the
  // magnitudes' histogram, the stale bytes left in the planes test that
  // every pixel is written or cleared.
  struct Case {
    int width, height, contrast;
  };
  for (const Case c : {Case{96, 80, 255}, Case{101, 77, 40}, Case{64, 131, 8}, Case{45, 17, 120}})
    for (std::uint32_t seed : {5u, 6u}) {
      auto codex = stagetest::EmptyCodex(c.width, c.height);
      std::uint8_t* smoothed = codex->AcquireWorkBuffer(0, kPlaneRidgeSmoothed);
      // The contrast shrinks the noise around 128: at 8 it spans just -4 to 3, and the added (x -
      // y) % 7 keeps some slope in the image.
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          smoothed[y * c.width + x] = static_cast<std::uint8_t>(
              std::clamp(128 + (Noise(x + static_cast<int>(seed), y) - 128) * c.contrast / 255 + (x - y) % 7, 0, 255));
      const RidgeGradientPlanes expected = PlainRidgeGradients(*codex);
      for (const int key : {kPlaneGradientAngle, kPlaneGradientWeight})
        std::fill_n(codex->AcquireWorkBuffer(0, key), codex->LevelPixels(0), std::uint8_t{0xA5});
      // The 16-bit planes get a stale value too, one that no magnitude can have, so a border pixel
      // left uncleared differs from the expected 0.
      for (int plane = 0; plane < 3; ++plane) std::fill_n(codex->Plane16(plane), codex->LevelPixels(0), std::int16_t{-3});
      ShapeRidgeGradients(*codex);
      const std::array<const std::vector<std::int16_t>*, 3> gradients{&expected.gx, &expected.gy, &expected.g};
      for (int plane = 0; plane < 3; ++plane)
        ASSERT_TRUE(std::equal(gradients[plane]->begin(), gradients[plane]->end(), codex->Plane16(plane)))
            << c.width << " x " << c.height << " seed " << seed << " 16-bit plane " << plane;
      const std::uint8_t* fastAngle = codex->FindWorkBuffer(0, kPlaneGradientAngle);
      const std::uint8_t* fastWeight = codex->FindWorkBuffer(0, kPlaneGradientWeight);
      int weighted = 0;
      for (int i = 0; i < codex->LevelPixels(0); ++i) {
        ASSERT_EQ(fastAngle[i], expected.angle[static_cast<std::size_t>(i)]) << c.width << " x " << c.height << " seed " << seed << " pixel " << i;
        ASSERT_EQ(fastWeight[i], expected.weight[static_cast<std::size_t>(i)]) << c.width << " x " << c.height << " seed " << seed << " pixel " << i;
        weighted += fastWeight[i] != 0;
      }
      EXPECT_GT(weighted, codex->LevelPixels(0) / 4) << c.width << " x " << c.height << " seed " << seed;
    }
}

TEST(Finger7PeriodProfiles, CoarseProfilesAreTheMeansOfTheirFourFinePixels) {
  // Widths around the sixteen-pixel runs, odd sizes repeating the last
  // column or row; random bytes reach every rounding.
  for (const auto& [width, height] : {std::pair{64, 48}, std::pair{100, 70}, std::pair{134, 58}, std::pair{250, 41}})
    for (std::uint32_t seed : {5u, 6u}) {
      auto codex = stagetest::EmptyCodex(width, height);
      std::uint32_t state = seed;
      for (int k = 0; k < kProfilePeriods; ++k) {
        std::uint8_t* plane = codex->AcquireWorkBuffer(1, kPlaneProfile + k);
        for (int i = 0; i < codex->LevelPixels(1); ++i) {
          state = state * 1664525u + 1013904223u;
          plane[i] = static_cast<std::uint8_t>(state >> 24);
        }
      }
      AverageProfilesDown(*codex);
      for (int level = 2; level <= 3; ++level)
        for (int k = 0; k < kProfilePeriods; ++k) {
          // Each level is compared with the stored level above it, so level 3 is the mean of
          // already rounded level-2 bytes, not of sixteen level-1 pixels.
          const std::uint8_t* fine = codex->FindWorkBuffer(level - 1, kPlaneProfile + k);
          const std::uint8_t* coarse = codex->FindWorkBuffer(level, kPlaneProfile + k);
          ASSERT_NE(coarse, nullptr);
          const int fw = codex->LevelWidth(level - 1), fh = codex->LevelHeight(level - 1), w = codex->LevelWidth(level);
          for (int y = 0; y < codex->LevelHeight(level); ++y)
            for (int x = 0; x < w; ++x) {
              // At an odd size the last column or row stands in for the missing one: with fw = 5
              // and x = 2, column 5 becomes 4 and counts twice.
              const int x1 = std::min(2 * x + 1, fw - 1), y1 = std::min(2 * y + 1, fh - 1);
              const int sum = fine[2 * y * fw + 2 * x] + fine[2 * y * fw + x1] + fine[y1 * fw + 2 * x] + fine[y1 * fw + x1];
              // Adding 2 rounds halves up: a sum of 6 gives 2, a sum of 5 gives 1.
              ASSERT_EQ(coarse[y * w + x], (sum + 2) / 4) << width << " x " << height << " level " << level << " period "
                                                          << k + kShortestPeriod << " at " << x << "," << y;
            }
        }
    }
}

TEST(Finger7PeriodProfiles, MissingPlanes) {
  // Plane 49 of level 3 present, image missing: stage 14's own -5.
  auto codex = stagetest::EmptyCodex(64, 64);
  stagetest::FillPlane(*codex, 3, kPlaneCurvature, 0);
  stagetest::ExpectStageCode([&] { BuildPeriodProfiles(*codex); }, kMissingPlane);
  // No plane 49: the curvature stage runs first and fails on its own input.
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { BuildPeriodProfiles(*empty); }, kMissingPlane);
  // Both cases end with the same code, so the recorded stage is what shows that this failure came
  // before the profile stage was entered.
  EXPECT_NE(empty->Stage(), kStagePeriodProfiles);
}

}  // namespace
