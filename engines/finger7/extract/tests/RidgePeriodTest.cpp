/*
 * Checks how the ridge period of each block is found from a profile holding one value per
 * candidate period. The first tests take the steps one at a time: suppressing harmonics, weighting
 * periods by their distance from a reference, and measuring how sharp the chosen peak is. Later
 * ones run the whole estimate on hand-made profiles, on random planes and on gratings of known
 * period, where holes fill from neighbours and coarse results reach the finer levels. Many tests
 * carry a slow definition of the step and compare it with the real one on seeded random input;
 * others compare the fast path with the portable one. The last tests cover the sixteen-lane
 * helpers and the disc totals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iostream>
#include <random>
#include <tuple>
#include <vector>

#include "RidgeTestSupport.h"
#include "SamePlanes.h"
#include "wizard77/DiscTotals.h"
#include "wizard77/PeriodLanes.h"
#include "wizard77/RidgePeriod.h"

namespace {

using namespace wizard77;
using stagetest::RidgeCodex;
using stagetest::RidgeGrating;

// Builds a profile from (period, value) pairs; periods not listed stay 0. A period must lie
// between kShortestPeriod and kLongestPeriod, since it is turned into an array index without a
// check.
PeriodProfile Profile(std::initializer_list<std::pair<int, int>> periodValues) {
  PeriodProfile v{};
  for (const auto& [period, value] : periodValues) v[period - kShortestPeriod] = value;
  return v;
}

TEST(Finger7RidgePeriod, HarmonicSuppression) {
  struct Case {
    PeriodProfile v;
    int period, expected;
  };
  // A shorter period takes 16/24 of its value from any period at least twice as long, and 9/24
  // from one that is one short of twice. So 60 at period 4 takes 40 from period 8, 48 at period 4
  // takes 18 from period 7, and period 6 is too short to lose anything to period 4.
  const Case cases[] = {
      {Profile({{4, 60}, {8, 100}}), 8, 100 - 16 * 60 / 24},  // twice as long
      {Profile({{4, 60}, {8, 100}}), 4, 60},
      {Profile({{4, 48}, {7, 100}}), 7, 100 - 9 * 48 / 24},   // one short of twice
      {Profile({{4, 90}, {6, 100}}), 6, 100},                 // no harmonic
      {Profile({{4, 200}, {9, 100}}), 9, 0},                  // never below 0
      {Profile({{5, 30}, {6, 90}, {12, 100}}), 12, 100 - 16 * 90 / 24},  // strongest shorter period
      {Profile({{8, 120}, {17, 100}}), 17, 20},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SuppressHarmonics(c.v)[c.period - kShortestPeriod], c.expected) << "period " << c.period;
}

TEST(Finger7RidgePeriod, HarmonicSuppressionMatchesItsDefinitionOnRandomProfiles) {
  // Each value less the strongest weighted shorter period, every pair of
  // periods tried, as the definition reads.
  const auto definition = [](const PeriodProfile& v) {
    PeriodProfile s{};
    for (int k = 0; k < kProfilePeriods; ++k) {
      const int p = k + kShortestPeriod;
      // Starts at 0, so negative values of shorter periods can't raise the value of a longer one.
      int strongest = 0;
      for (int j = 0; j < k; ++j) {
        const int shorter = j + kShortestPeriod;
        const int weight = p >= 2 * shorter ? 16 : p == 2 * shorter - 1 ? 9 : 0;
        // Only the strongest weighted value counts; the contributions of several shorter periods
        // don't add up. For period 12, 16 * 90 from period 6 beats 16 * 30 from period 5.
        strongest = std::max(strongest, weight * v[j]);
      }
      // The division comes after the maximum, so there is one truncation for each period, and the
      // result never drops below 0.
      s[k] = std::max(0, v[k] - strongest / 24);
    }
    return s;
  };
  std::mt19937 random(11);
  // Goes below 0 to cover the lower clamp as well.
  std::uniform_int_distribution<int> value(-20, 255), spike(0, kProfilePeriods - 1);
  for (int n = 0; n < 3000; ++n) {
    PeriodProfile v{};
    // Every third profile is squeezed into -20 to 39, since the remainder keeps the sign, so the
    // spike of 255 stands far above the rest.
    for (auto& x : v) x = n % 3 == 0 ? value(random) % 40 : value(random);
    v[static_cast<std::size_t>(spike(random))] = 255;  // a peak somewhere, harmonics above it
    ASSERT_EQ(SuppressHarmonics(v), definition(v)) << "case " << n;
  }
}

TEST(Finger7RidgePeriod, PeriodWindowAndRadialBound) {
  Codex codex;
  struct Case {
    int v, period, reference, expected;
  };
  // Radii above 254 read the table at 254, so the values 255 and 254 give the same result. A
  // period one step from the reference loses little, 200 to 198, and one far away reaches the full
  // angle of 90 and gives 0.
  const Case cases[] = {
      {200, 10, 10, 200},  // at the reference
      {255, 7, 7, 254},    // radius 255 reads the table at 254
      {254, 7, 7, 254},
      {200, 17, 4, 0},     // far off: T = 90
      {200, 4, 17, 0},
      // x = 240 / 11 = 21, T = round(21 sin 21) = 8, round(200 cos 8) = 198
      {200, 11, 10, 198},
      {200, 9, 10, 198},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PeriodWindow(codex, c.v, c.period, c.reference), c.expected) << c.v << " " << c.period << " " << c.reference;
  // The first period wins ties; nothing weighted gives 0.
  EXPECT_EQ(WindowedPeriod(codex, Profile({{9, 100}, {11, 100}}), 10), 9);
  // The single value is weighted down to 0, so no period is chosen and the answer is 0, as for an
  // empty profile.
  EXPECT_EQ(WindowedPeriod(codex, Profile({{17, 100}}), 4), 0);
  EXPECT_EQ(WindowedPeriod(codex, Profile({}), 10), 0);
}

TEST(Finger7RidgePeriod, KeptWindowsFollowEveryChangeOfReference) {
  // References in runs and jumps (the kept angles must be replaced on each
  // change) against the strongest of the single windowed values.
  Codex codex;
  // One object serves the whole test, because what is checked is the state it keeps from call to
  // call.
  PeriodWindows windows(codex);
  std::mt19937 random(9);
  // References from 0 to 25 also reach past both ends of the profile's periods, and runs of 1 to 4
  // calls cover both reuse of the kept angles and their replacement.
  std::uniform_int_distribution<int> value(0, 255), reference(0, 25), run(1, 4);
  // The inner loop advances n, so the test ends with the first run that reaches 400 and may do up
  // to three calls more.
  for (int n = 0; n < 400;) {
    const int r = reference(random);
    for (int repeat = run(random); repeat > 0; --repeat, ++n) {
      PeriodProfile v{};
      for (auto& x : v) x = value(random);
      std::int32_t best = 0, expected = 0;
      for (int k = 0; k < kProfilePeriods; ++k) {
        const std::int32_t w = PeriodWindow(codex, v[k], k + kShortestPeriod, r);
        // A strict comparison from 0 on: the shortest of equally strong periods wins, and 0 stays
        // when nothing has weight.
        if (w > best) best = w, expected = k + kShortestPeriod;
      }
      ASSERT_EQ(windows.Strongest(v, r), expected) << "reference " << r << " at " << n;
    }
  }
}

// A profile of 100 everywhere but 20 at period 10, so each difference taken from period 10 is -80.
PeriodProfile Trough() {
  PeriodProfile v{};
  v.fill(100);
  v[10 - kShortestPeriod] = 20;
  return v;
}

TEST(Finger7RidgePeriod, SpreadOfTheProfilePeak) {
  struct Case {
    PeriodProfile v;
    int period, expected;
  };
  // The spread is 90 less the sharpness, kept within 0 to 90. The lone peak gives 200 * 100 / 202
  // = 99 at r = 1 and so 0. In the last case the quotient grows with the radius, 39, 52, 59 and
  // 63, and the largest one counts: 90 - 63 = 27.
  const Case cases[] = {
      {Profile({}), 10, 90},                           // flat: sharpness 0
      {Profile({{10, 100}}), 10, 0},                   // lone peak: sharpness 99
      {Profile({{4, 100}, {10, 50}}), 10, 0},          // 100 * 100 / 102 at r = 1
      {Trough(), 10, 90},                              // every term negative
      // Only longer periods after r = 1: A = 80 * r, N = 81 (r + 1);
      // r = 4 gives 320 * 80 / 405 = 63.
      {Profile({{4, 80}, {5, 80}}), 5, 27},
  };
  for (const Case& c : cases) {
    // The largest value of the whole profile, not the one at the chosen period; in the third case
    // it is 100 while period 10 holds 50.
    const int largest = *std::max_element(c.v.begin(), c.v.end());
    EXPECT_EQ(PeriodSpread(c.v, c.period, largest), c.expected) << "period " << c.period;
  }
}

TEST(Finger7RidgePeriod, SpreadMatchesItsDefinitionOnRandomProfiles) {
  // The sharpness as the largest quotient, radius by radius.
  const auto definition = [](const PeriodProfile& v, int period, int largest) {
    // The value at the chosen period; the sums below collect how far it stands above the values at
    // growing distance on both sides.
    const std::int64_t z = v[period - kShortestPeriod];
    std::int64_t a = 0, n = 0, sharpness = LLONG_MIN;
    for (int r = 1; r < period; ++r) {
      bool added = false;
      // Each neighbour adds z + 1 to the divisor, so it is positive as soon as one neighbour was
      // added, even where z is 0.
      if (period - r >= kShortestPeriod) a += z - v[period - r - kShortestPeriod], n += z + 1, added = true;
      if (period + r <= kLongestPeriod) a += z - v[period + r - kShortestPeriod], n += z + 1, added = true;
      // A radius with both neighbours outside the profile leaves the sums as they are and is not
      // tried again.
      if (added) sharpness = std::max(sharpness, a * largest / n);
    }
    // The start value must be caught before the subtraction, as 90 - LLONG_MIN would overflow.
    return sharpness == LLONG_MIN ? 90 : static_cast<int>(std::clamp<std::int64_t>(90 - sharpness, 0, 90));
  };
  std::mt19937 random(21);
  std::uniform_int_distribution<int> value(0, 255), small(0, 6), period(kShortestPeriod, kLongestPeriod);
  for (int n = 0; n < 5000; ++n) {
    PeriodProfile v{};
    for (auto& x : v) x = n % 4 == 0 ? small(random) : value(random);  // small values: ties between radii
    const int p = period(random);
    const int largest = *std::max_element(v.begin(), v.end());
    ASSERT_EQ(PeriodSpread(v, p, largest), definition(v, p, largest)) << "case " << n << " period " << p;
  }
}

// Level-3 profiles from profile(x, y); no other planes but the orientation.
std::unique_ptr<Codex> ProfileCodex(int blocks, const std::function<PeriodProfile(int, int)>& profile) {
  auto codex = stagetest::EmptyCodex(blocks * 8, blocks * 8);
  for (int level = 1; level <= 3; ++level) {
    // Orientation and profiles are filled on all three levels, with the finer profiles left at 0,
    // so what levels 1 and 2 end up with has to come from level 3.
    stagetest::FillPlane(*codex, level, kPlaneSmoothOrientation, 30);
    for (int k = 0; k < kProfilePeriods; ++k) stagetest::FillPlane(*codex, level, kPlaneProfile + k, 0);
  }
  for (int k = 0; k < kProfilePeriods; ++k) {
    std::uint8_t* plane = codex->FindWorkBuffer(3, kPlaneProfile + k);
    // The profile function is called again for each period and block, so it must give the same
    // answer for the same position every time.
    for (int y = 0; y < blocks; ++y)
      for (int x = 0; x < blocks; ++x) plane[y * blocks + x] = static_cast<std::uint8_t>(profile(x, y)[k]);
  }
  return codex;
}

// Counts the pixels that miss the period, leaving out margin pixels along each edge. A missing
// plane ends only this helper, not the test that called it.
void ExpectPeriodEverywhere(Codex& codex, int level, int period, int margin) {
  const std::uint8_t* plane = codex.FindWorkBuffer(level, kPlaneRidgePeriod);
  ASSERT_NE(plane, nullptr);
  const int w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  int off = 0;
  for (int y = margin; y < h - margin; ++y)
    for (int x = margin; x < w - margin; ++x) off += plane[y * w + x] != period;
  EXPECT_EQ(off, 0) << "level " << level << " period " << period;
}

TEST(Finger7RidgePeriod, BlocksWithoutAnyPeriodGetTen) {
  auto codex = ProfileCodex(12, [](int, int) { return PeriodProfile{}; });
  EstimateRidgePeriod(*codex);
  EXPECT_EQ(codex->Stage(), kStageRidgePeriod);
  for (int level = 1; level <= 3; ++level) ExpectPeriodEverywhere(*codex, level, kDefaultPeriod, 0);
  const std::uint8_t* spread = codex->FindWorkBuffer(3, kPlanePeriodSpread);
  ASSERT_NE(spread, nullptr);
  // An empty profile has sharpness 0, so the spread takes its largest value.
  EXPECT_EQ(spread[0], 90);
  // The profiles and the working period serve the estimate alone and must be gone from every
  // level.
  for (int level = 1; level <= 3; ++level) {
    EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneProfile), nullptr);
    EXPECT_EQ(codex->FindWorkBuffer(level, kPlaneWorkingPeriod), nullptr);
  }
  EXPECT_EQ(codex->FindWorkBuffer(3, kPlaneSuppressedProfile), nullptr);
  // Strength and spread have to outlive the stage, because the ridge filter reads them.
  EXPECT_NE(codex->FindWorkBuffer(3, kPlanePeriodStrength), nullptr);
}

TEST(Finger7RidgePeriod, HolesFillFromTheirNeighbours) {
  // A single hole, and a right half without profiles that fills column by
  // column in the repeated eight-neighbour passes.
  const PeriodProfile seven = Profile({{6, 40}, {7, 120}, {8, 40}});
  // One empty block at (6, 6) with eight filled neighbours, so a single pass can close it.
  auto hole = ProfileCodex(12, [&](int x, int y) { return x == 6 && y == 6 ? PeriodProfile{} : seven; });
  EstimateRidgePeriod(*hole);
  ExpectPeriodEverywhere(*hole, 3, 7, 0);
  // Columns 0 to 3 have profiles. Column 4 can fill first and each later column only after the one
  // before it, so the far edge needs many passes.
  auto half = ProfileCodex(16, [&](int x, int) { return x < 4 ? seven : PeriodProfile{}; });
  EstimateRidgePeriod(*half);
  ExpectPeriodEverywhere(*half, 3, 7, 0);
  // The level-1 profiles are all 0, so the 7 found here was carried down from level 3.
  ExpectPeriodEverywhere(*half, 1, 7, 0);
}

TEST(Finger7RidgePeriod, HoleFillingMatchesThePlainPassesOnRandomProfiles) {
  // Seeded profiles with regions of holes of every shape: some fill in one
  // pass, some take many, some never fill (too few neighbours).
  for (const int blocks : {9, 16, 23})
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
      std::uint32_t state = seed;
      const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
      };
      std::vector<PeriodProfile> profiles(static_cast<std::size_t>(blocks * blocks));
      // Seeds 1 to 4 leave 2, 3, 1 and 2 blocks in 4 empty.
      const int holeShare = 1 + static_cast<int>(seed % 3);  // 1..3 in 4
      for (PeriodProfile& v : profiles) {
        // Skipping leaves the profile at the zeros the vector was created with, which is what
        // makes the block a hole.
        if (static_cast<int>(next() % 4) < holeShare) continue;
        for (int& value : v) value = static_cast<int>(next() % 256);
      }
      const auto at = [&](int x, int y) { return profiles[static_cast<std::size_t>(y * blocks + x)]; };
      // Two codices, because the estimate uses up its profile planes and can't be run twice on the
      // same one.
      auto fast = ProfileCodex(blocks, at), plain = ProfileCodex(blocks, at);
      EstimateRidgePeriod(*fast);
      stagetest::Portably([&] { EstimateRidgePeriod(*plain); });
      // A fatal failure in here leaves only the lambda, so the other planes are still compared.
      const auto same = [&](int level, int key) {
        const std::uint8_t* a = fast->FindWorkBuffer(level, key);
        const std::uint8_t* b = plain->FindWorkBuffer(level, key);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (int i = 0; i < fast->LevelPixels(level); ++i)
          ASSERT_EQ(a[i], b[i]) << blocks << " blocks, seed " << seed << ", level " << level << " plane " << key << " pixel " << i;
      };
      for (int level = 1; level <= 3; ++level) same(level, kPlaneRidgePeriod);
      same(3, kPlanePeriodStrength);
      same(3, kPlanePeriodSpread);
      // The ring cursor is state of the codex that the estimate may move; both paths must leave it
      // at the same place.
      EXPECT_EQ(std::tie(fast->ring.x, fast->ring.y, fast->ring.level), std::tie(plain->ring.x, plain->ring.y, plain->ring.level))
          << blocks << " blocks, seed " << seed;
    }
}

TEST(Finger7RidgePeriod, MissingPlanes) {
  auto codex = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { EstimateRidgePeriod(*codex); }, kMissingPlane);
  // The stage must not count as reached after a failure.
  EXPECT_NE(codex->Stage(), kStageRidgePeriod);
}

TEST(Finger7RidgePeriod, GratingsGiveTheirPeriodOnLevelOne) {
  // Eight level-1 pixels along each edge are not judged, as the windows there run out of picture.
  constexpr int kSide = 128, kMargin = 8;
  int worstError = 0;
  for (int period = 5; period <= 15; ++period)
    for (const int angle : {0, 30, 75, 135}) {
      auto codex = RidgeCodex(kSide, kSide, RidgeGrating(angle, period), angle);
      EstimateRidgePeriod(*codex);
      const std::uint8_t* plane = codex->FindWorkBuffer(1, kPlaneRidgePeriod);
      ASSERT_NE(plane, nullptr);
      const int w = codex->LevelWidth(1), h = codex->LevelHeight(1);
      int off = 0;
      for (int y = kMargin; y < h - kMargin; ++y)
        for (int x = kMargin; x < w - kMargin; ++x) {
          const int error = std::abs(plane[y * w + x] - period);
          worstError = std::max(worstError, error);
          // One pixel of error is accepted; anything larger counts as a miss, and not a single
          // miss is allowed.
          off += error > 1;
        }
      EXPECT_EQ(off, 0) << "period " << period << " angle " << angle;
    }
  // Printed for the reader only; the checks above have already decided the result.
  std::cout << "largest level-1 period error on gratings: " << worstError << " px\n";
}

TEST(Finger7RidgePeriod, FastPathsMatchThePlainOnesOnRandomPlanes) {
  // Random profiles and orientations on every level, widths whose level-1
  // rows end in every kind of tail past the sixteen-pixel runs; plain runs
  // each reformulated step by its reference form.
  for (const int side : {24, 40, 72, 136, 200, 264})
    for (const std::uint32_t seed : {5u, 6u}) {
      std::array<std::unique_ptr<Codex>, 2> codices;
      for (auto& codex : codices) {
        // The width is side + 40 or side + 48 for the two seeds; side 24 gives level-1 rows of 32
        // and 36 pixels, one a whole number of sixteens and one with a tail.
        codex = stagetest::EmptyCodex(side + 8 * static_cast<int>(seed), side);
        std::uint32_t state = seed;
        for (int level = 1; level <= 3; ++level)
          for (int key = kPlaneProfile; key <= kPlaneProfile + kProfilePeriods; ++key) {
            const int plane = key == kPlaneProfile + kProfilePeriods ? kPlaneSmoothOrientation : key;
            std::uint8_t* p = codex->AcquireWorkBuffer(level, plane);
            for (int i = 0; i < codex->LevelPixels(level); ++i) {
              state = state * 1664525u + 1013904223u;
              // On level 3 each profile byte divisible by 5 becomes 0, which holds for 52 of the
              // 256 byte values.
              const std::uint32_t r = state >> 24;
              // Any orientation byte; a fifth of the level-3 profiles empty.
              p[i] = static_cast<std::uint8_t>(plane == kPlaneSmoothOrientation ? r : level == 3 && r % 5 == 0 ? 0 : r);
            }
          }
      }
      // The estimate consumes its inputs, so each path needs a codex of its own.
      EstimateRidgePeriod(*codices[0]);
      stagetest::Portably([&] { EstimateRidgePeriod(*codices[1]); });
      for (const auto& [level, key] : {std::pair{1, kPlaneRidgePeriod}, std::pair{2, kPlaneRidgePeriod}, std::pair{3, kPlaneRidgePeriod},
                                       std::pair{3, kPlanePeriodStrength}, std::pair{3, kPlanePeriodSpread}})
        ASSERT_TRUE(stagetest::SamePlane(*codices[0], *codices[1], level, key)) << "side " << side << " seed " << seed;
      const PixelCursor& a = codices[0]->ring;
      const PixelCursor& b = codices[1]->ring;
      EXPECT_EQ(std::tie(a.x, a.y, a.level), std::tie(b.x, b.y, b.level)) << "side " << side;
      // The position alone would not show a differing ring size, so it is compared too.
      EXPECT_EQ(codices[0]->RingSize(), codices[1]->RingSize());
    }
}

TEST(Finger7PeriodLanes, WindowedLanesMatchTheRadialTable) {
  // Every window angle and every radius the table holds, sixteen to a call.
  Codex codex;
  for (int angle = 0; angle <= 90; ++angle) {
    alignas(16) std::int16_t scaled[16];
    // Four times 8192 is 32768, one more than a signed 16-bit lane holds. The cast through the
    // unsigned type keeps the bits, so such a lane reads as -32768.
    for (auto& s : scaled) s = static_cast<std::int16_t>(static_cast<std::uint16_t>(4 * Cos8192(angle)));
    for (int r0 = 0; r0 < kRadii; r0 += 16) {
      std::uint8_t radii[16];
      // The last batch repeats the highest radius instead of running past the end of the table.
      for (int j = 0; j < 16; ++j) radii[j] = static_cast<std::uint8_t>(std::min(r0 + j, kRadii - 1));
      __m128i lo, hi;
      // The first eight radii come back in lo and the other eight in hi, which is why hi is stored
      // eight values further on.
      WindowedLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(radii)), scaled, lo, hi);
      std::int16_t values[16];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(values), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 8), hi);
      for (int j = 0; j < 16; ++j) ASSERT_EQ(values[j], codex.RadialX(radii[j], angle)) << "angle " << angle << " r " << +radii[j];
    }
  }
}

TEST(Finger7PeriodLanes, FirstLargestLane) {
  // Loads lanes 0 to 7 into the lower half and 8 to 15 into the upper; the lane number returned
  // counts through both.
  const auto lane = [](const std::array<std::uint16_t, 16>& v) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data()));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data() + 8));
    return FirstLargestLane(lo, hi);
  };
  const auto with = [](std::initializer_list<std::pair<int, std::uint16_t>> values) {
    std::array<std::uint16_t, 16> v{};
    for (const auto& [at, value] : values) v[static_cast<std::size_t>(at)] = value;
    return v;
  };
  struct Case {
    std::array<std::uint16_t, 16> v;
    int expected;
  };
  // Ties matter most where the halves meet: equal values in lanes 7 and 8 must give 7, and a
  // larger value in lane 11 must beat lane 3.
  const Case cases[] = {
      {with({}), -1},                            // nothing above 0
      {with({{3, 9}, {11, 9}}), 3},              // a tie across the halves: the first
      {with({{3, 9}, {11, 10}}), 11},            // larger in the upper half
      {with({{15, 1}}), 15},                     // the last lane
      {with({{0, 255}, {1, 255}}), 0},           // the top value
      {with({{14, 1}, {15, 255}}), 15},
      {with({{7, 5}, {8, 5}, {2, 4}}), 7},
  };
  for (const Case& c : cases) EXPECT_EQ(lane(c.v), c.expected);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> value(0, 12), wide(0, 255);  // small values: many ties
  for (int n = 0; n < 2000; ++n) {
    std::array<std::uint16_t, 16> v{};
    for (auto& x : v) x = static_cast<std::uint16_t>(n % 2 == 0 ? value(random) : wide(random));
    int expected = -1;
    // The strict comparison from 0 gives the first of equal values, and -1 when every lane is 0.
    for (int j = 0, best = 0; j < 16; ++j)
      if (v[static_cast<std::size_t>(j)] > best) best = v[static_cast<std::size_t>(j)], expected = j;
    ASSERT_EQ(lane(v), expected) << "case " << n;
  }
}

}  // namespace

namespace {

using namespace wizard77;

// The disc totals against the disc walked a position at a time and against
// the ring positions of each size class (so that the ring is its disc less
// the centre), on random planes with zeros, at level widths from 16 on.
TEST(Finger7DiscTotals, DiscRowsMatchTheRingPositions) {
  std::mt19937 random(41);
  for (const int w : {16, 23, 40})
    for (int d = 0; d <= 4; ++d) {
      const RingDisc& disc = RingDiscOf(d);
      // High enough for exactly two rows of centres, reach + 1 and reach + 2, each with a spare
      // row beyond the disc above and below.
      const int h = 2 * disc.reach + 4;
      std::vector<std::uint8_t> plane(static_cast<std::size_t>(w * h));
      // At least a third of the values are 0, so that the count of non-zero values differs from
      // the number of positions.
      for (auto& v : plane) v = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random() % 256);
      for (int y = disc.reach + 1; y + disc.reach < h - 1; ++y)
        for (int x = disc.reach + 1; x + disc.reach < w - 1; ++x) {
          const std::uint8_t* centre = plane.data() + y * w + x;
          ValueTotals ring;
          // The first RingSizeOf(d) entries of kRingEnds make up the ring of class d, so a larger
          // class extends a smaller one.
          for (int j = 0; j < RingSizeOf(d); ++j) {
            const int v = centre[kRingEnds[static_cast<std::size_t>(j)].dy * w + kRingEnds[static_cast<std::size_t>(j)].dx];
            // Zeros add nothing to any of the three totals: values 0, 3 and 4 give count 2, sum 7
            // and squares 25.
            ring.count += v != 0, ring.sum += v, ring.squares += v * v;
          }
          const ValueTotals plain = PlainDiscTotals(centre, w, disc);
          ASSERT_EQ(std::tie(plain.count, plain.sum, plain.squares), std::tie(ring.count, ring.sum, ring.squares))
              << "class " << d << " width " << w << " at " << x << "," << y;
          // Must agree with the ring for centres right up to the last column the loop allows,
          // where a wide load has the least room.
          const ValueTotals fast = DiscTotals(centre, w, disc);
          ASSERT_EQ(std::tie(fast.count, fast.sum, fast.squares), std::tie(ring.count, ring.sum, ring.squares))
              << "class " << d << " width " << w << " at " << x << "," << y;
        }
    }
}

}  // namespace
