/*
 * Checks the angle helpers in three ways: against hand-worked values, against a plain definition
 * written out in the test, and by comparing the row and lane versions with the scalar function for
 * one pixel or vector. Random inputs come from fixed seeds, so a failing trial can be run again.
 * The vector tests compare half angles, AngleOfVector divided by two, and pick magnitudes and row
 * lengths on both sides of the limits where the fast code changes its path.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/Lanes.h"
#include "wizard77/VectorAngles.h"

namespace {

using namespace wizard77;

TEST(Finger7ExtractAngles, TwoArgumentHelpers) {
  struct Case {
    const char* name;
    std::int32_t (*function)(std::int32_t, std::int32_t);
    int a, b, expected;
  };
  // The rows pin down order, ties and wrapping. AngleDiffSigned turns a difference a - b of 180
  // into -180 and one of -180 into 180, AngleWithin90 rejects exactly 90, and AngleDiffAxial reads
  // 270 against 0 as -90. The last row shows that inputs outside one turn are reduced first: -1
  // and 719 both become 359.
  const Case cases[] = {
      {"AngleDiffAxial", AngleDiffAxial, 10, 350, 20},      {"AngleDiffAxial", AngleDiffAxial, 100, 0, -80},
      {"AngleDiffAxial", AngleDiffAxial, 270, 0, -90},      {"AngleDistance", AngleDistance, 350, 10, 20},
      {"AngleDiffPositive", AngleDiffPositive, 10, 350, 20}, {"AngleWithin90", AngleWithin90, 0, 270, 1},
      {"AngleWithin90", AngleWithin90, 0, 90, 0},           {"AngleDiffSigned", AngleDiffSigned, 180, 0, -180},
      {"AngleDiffSigned", AngleDiffSigned, 0, 180, 180},    {"AngleDiffSigned", AngleDiffSigned, 10, 350, 20},
      {"AxialAngleDistance", AxialAngleDistance, 0, 179, 1}, {"AxialAngleDistance", AxialAngleDistance, 45, 225, 0},
      {"AxialAngleDistance", AxialAngleDistance, 0, 90, 90}, {"AngleDistance", AngleDistance, -1, 719, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.function(c.a, c.b), c.expected) << c.name << "(" << c.a << ", " << c.b << ")";
}

TEST(Finger7ExtractAngles, ReductionsAndOctants) {
  EXPECT_EQ(NormaliseAngle360(-1), 359);
  EXPECT_EQ(NormaliseAngle360(719), 359);
  EXPECT_EQ(NormaliseAngle360(-360), 0);
  EXPECT_EQ(NormaliseAngle360(720), 0);
  // The lowest 32-bit value has no positive counterpart, so it cannot be reduced by negating it.
  // Its remainder by 360 is -128, which makes the expected angle 232.
  EXPECT_EQ(NormaliseAngle360(INT32_MIN), NormaliseAngle360(static_cast<std::int32_t>(INT32_MIN % 360 + 360)));
  EXPECT_EQ(NormaliseAngle180(-1), 179);
  EXPECT_EQ(OppositeAngle(270), 90);
  // Octants are centred on multiples of 45, so octant 1 runs from 23 to 67, and 338 already
  // belongs to octant 0 again.
  const std::pair<int, int> octants[] = {{22, 0}, {23, 1}, {67, 1}, {68, 2}, {337, 7}, {338, 0}, {359, 0}, {-1, 0}};
  for (auto [a, o] : octants) EXPECT_EQ(AngleOctant(a), o) << a;
  // With a over two turns either way, 90 - a runs from 810 down to -629, so both functions must
  // reduce negative and large angles alike.
  for (int a = -720; a < 720; ++a) ASSERT_EQ(Sin8192(a), Cos8192(90 - a)) << a;
}

TEST(Finger7ExtractAngles, Round8192HalvesAwayFromZero) {
  // 12288 and 20480 are 1.5 and 2.5 times 8192 and must give 2 and 3, which rules out rounding
  // halves to even. In the last pair, 8192 * 262143 + 4095 plus the half of 4096 is exactly
  // 2147483647, the largest sum that still fits 32 bits.
  const std::pair<std::int64_t, std::int32_t> cases[] = {
      {0, 0},         {4095, 0},       {4096, 1},          {-4095, 0},          {-4096, -1},
      {8191, 1},      {-8191, -1},     {12287, 1},         {12288, 2},          {-12288, -2},
      {-12289, -2},   {-20480, -3},    {8192LL * 1000 + 4096, 1001},            {-(8192LL * 1000 + 4096), -1001},
      {8192LL * 262143 + 4095, 262143}, {-(8192LL * 262143 + 4095), -262143},
  };
  for (auto [v, expected] : cases) {
    EXPECT_EQ(Round8192(v), expected) << v;
    // The unsigned variant gets the negative cases too and must agree on them.
    EXPECT_EQ(Round8192Unsigned(v), expected) << v;
  }
}

TEST(Finger7ExtractAngles, AxialDistanceByDifferenceAlone) {
  // The differences run from -1021 to 1022, several half turns either way, so the form that sees a
  // - b alone must reduce them just as the two-angle form does.
  for (std::int32_t a = -512; a <= 511; ++a)
    for (std::int32_t b = -511; b <= 511; b += 3) ASSERT_EQ(AxialDistanceOf(a - b), AxialAngleDistance(a, b)) << a << " " << b;
}

TEST(Finger7ExtractAngles, LaneRoundingByNonNegativeFactors) {
  // Every cosine-sized factor against weights 0..1027, four at a time.
  for (std::int32_t c = -8192; c <= 8192; c += 4)
    for (std::int32_t r = 0; r <= 1027; ++r) {
      // Since r is not negative, the sign of a product is the sign of its factor. The last group
      // starts at 8192, so its lanes reach 8195, slightly past the scale of 8192.
      const Lanes cs{c, c + 1, c + 2, c + 3}, rs = Lanes{} + r;
      const Lanes got = Round8192ByNonNegative(cs, rs);
      for (int l = 0; l < 4; ++l) ASSERT_EQ(got[l], Round8192(std::int64_t{c + l} * r)) << c + l << " " << r;
    }
}

TEST(Finger7ExtractAngles, IntegralFitMatchesItsDefinition) {
  // The pattern's costs from each direction i, sector (i - centre + 23) / 45 + k
  // against pattern angle k, the first least cost winning.
  const auto reference = [](const std::int32_t v[8], std::uint8_t centre, std::uint8_t kind) {
    const std::uint8_t* pattern = IntegralPattern(kind);
    const std::int32_t start = kind == 1 ? 268 : kind == 2 ? 0 : 110, steps = kind == 1 ? 90 : kind == 2 ? 180 : 72;
    // Eight axial distances of at most 90 add up to 720 at most, so the first direction tried
    // replaces this start value and -1 cannot be returned.
    std::int32_t best = 129600, out = -1;
    // Directions advance by 2 degrees from start + 90: kind 1 tries 358, 0, 2 and on to 176, kind
    // 2 a full turn from 90, and kind 8 goes from 200 to 342. On equal costs the earlier one in
    // this order wins, not the smaller angle.
    for (std::int32_t step = 0, i = NormaliseAngle360(start + 90); step < steps; ++step, i = NormaliseAngle360(i + 2)) {
      // The division truncates toward zero and s can be negative, hence the double modulo below: i
      // = 0 with centre 200 gives -177 / 45 = -3, which picks v[5] for k = 0.
      const std::int32_t s = (i - centre + 23) / 45;
      std::int32_t cost = 0;
      for (int k = 0; k < 8; ++k) cost += AxialAngleDistance(i + pattern[k], v[((s + k) % 8 + 8) % 8]);
      if (cost < best) best = cost, out = i / 2;
    }
    return out;
  };
  std::mt19937 random(7);
  for (int trial = 0; trial < 3000; ++trial) {
    std::int32_t v[8];
    // Values from -200 to 499 lie partly outside one turn, so the fit has to reduce them itself.
    for (std::int32_t& value : v) value = static_cast<std::int32_t>(random() % 700) - 200;
    const auto centre = static_cast<std::uint8_t>(random() % 256);
    for (const std::uint8_t kind : {1, 2, 8}) {
      std::uint8_t out = 0;
      FitIntegralDirection(v, centre, kind, out);
      ASSERT_EQ(out, reference(v, centre, kind)) << trial << " kind " << int{kind};
    }
  }
}

TEST(Finger7ExtractAngles, PoincareSumAndIntegralFit) {
  const std::int32_t flat[8] = {40, 40, 40, 40, 40, 40, 40, 40};
  EXPECT_EQ(PoincareSum(flat), 0);
  // The steps are 22 and 23 in turn, and the closing one from 157 back to 0 counts as 23 on the
  // 180 degree circle, so the eight add up to 180.
  const std::int32_t core[8] = {0, 22, 45, 67, 90, 112, 135, 157};
  EXPECT_EQ(PoincareSum(core), 180);

  std::uint8_t out = 77;
  FitIntegralDirection(core, 0, 3, out);  // unknown kind writes nothing
  EXPECT_EQ(out, 77);
  // The exact kind-2 pattern seen from direction 0 costs nothing at i = 0.
  const std::int32_t pattern[8] = {0, 3, 14, 50, 90, 130, 166, 177};
  FitIntegralDirection(pattern, 0, 2, out);
  EXPECT_EQ(out, 0);
}

TEST(Finger7ExtractAngles, SortByKeysCarriesRecords) {
  std::array<std::int32_t, 5> keys{3, 9, 1, 9, 4};
  std::array<KeyedRecord, 5> records{};
  // Slot 8 holds the key times ten plus the starting index (30, 91, 12, 93, 44), so dividing by
  // ten shows whether a record moved with its key. The order of the two records with key 9 is left
  // open.
  for (int i = 0; i < 5; ++i) records[i][8] = keys[i] * 10 + i;
  // LessThan yields descending keys here; the ascending order has its own function.
  SortByKeys(records, keys, &LessThan);
  EXPECT_EQ(keys, (std::array<std::int32_t, 5>{9, 9, 4, 3, 1}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(records[i][8] / 10, keys[i]) << i;
  SortByKeysAscending(records, keys);
  EXPECT_EQ(keys, (std::array<std::int32_t, 5>{1, 3, 4, 9, 9}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(records[i][8] / 10, keys[i]) << i;
  EXPECT_FLOAT_EQ(CosFloat(0.0f), 1.0f);
}

TEST(Finger7ExtractAngles, SteeredSmoothWeights) {
  // Unit impulses at each neighbour give the weight of that neighbour at t = 0 (total 160).
  const std::pair<int, int> neighbours[] = {{1, 32}, {-1, 32}, {5, 0}, {-5, 0}, {6, 16}, {-6, 16}, {4, 16}, {-4, 16}};
  for (auto [offset, weight] : neighbours) {
    // Three rows of five pixels with the centre at index 7: offsets of 5 go to the row above or
    // below, 4 and 6 to the diagonals. An impulse of 160 over a weight total of 160 makes the
    // result the weight itself.
    std::array<std::uint8_t, 15> image{};
    image[7 + offset] = 160;
    EXPECT_EQ(SteeredSmooth3x3(0, image.data() + 7, 5), weight) << offset;
  }
  std::array<std::uint8_t, 15> flat;
  flat.fill(200);
  // Dividing by the sum of the weights must return a flat window unchanged, whatever the
  // orientation.
  for (int t = 0; t < 180; t += 15) EXPECT_EQ(SteeredSmooth3x3(t, flat.data() + 7, 5), 200) << t;
}

TEST(Finger7ExtractAngles, SteeredSmoothMatchesItsDefinitionAtEveryOrientation) {
  // The weights and the rounded division written out, for orientations
  // beyond one turn either way and random windows up to 255.
  std::mt19937 random(3);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int t = -400; t <= 760; ++t) {
    std::array<std::uint8_t, 15> image{};
    for (auto& v : image) v = static_cast<std::uint8_t>(t % 7 == 0 ? 255 : byte(random));
    const std::uint8_t* p = image.data() + 7;
    // The total starts with the centre's weight of 32. Each directional weight serves two opposite
    // neighbours, so it is added twice.
    std::int64_t w[4], total = 32;
    for (int k = 0; k < 4; ++k) {
      w[k] = Round8192(std::int64_t{finger7::CosSquaredSigned(AxialAngleDistance(45 * k, t))} * 32);
      total += 2 * w[k];
    }
    const std::int64_t m = 32 * p[0] + w[0] * (p[1] + p[-1]) + w[1] * (p[6] + p[-6]) + w[2] * (p[5] + p[-5]) + w[3] * (p[4] + p[-4]);
    // Adding half the total before the division rounds to the nearest integer.
    ASSERT_EQ(SteeredSmooth3x3(t, p, 5), (m + total / 2) / total) << t;
  }
}

TEST(Finger7ExtractAngles, SteeredRowsMatchTheSmoothOfEveryPixel) {
  // Rows of every length up to 40 (tails of 0..7 pixels), every orientation
  // byte, windows of random bytes and of 255 (the largest sums).
  std::mt19937 random(17);
  // A row starts at column 1 and holds up to 40 pixels, so its windows reach column 41 and stay
  // inside the stride of 48.
  constexpr std::int32_t kStride = 48;
  for (std::size_t n = 0; n <= 40; ++n)
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<std::uint8_t> image(3 * kStride), orientation(n);
      for (auto& v : image) v = static_cast<std::uint8_t>(trial % 5 == 0 ? 255 : random());
      for (std::size_t k = 0; k < n; ++k) orientation[k] = static_cast<std::uint8_t>(trial % 2 ? random() : (7 * trial + k) % 256);
      const std::uint8_t* p = image.data() + kStride + 1;
      // The extra slot holds -1, which no smoothed pixel can equal, so a write past the row shows
      // up.
      std::vector<std::int16_t> out(n + 1, -1);
      SteeredSmoothRow(orientation.data(), p, kStride, out.data(), n);
      for (std::size_t k = 0; k < n; ++k)
        ASSERT_EQ(out[k], SteeredSmooth3x3(orientation[k], p + k, kStride)) << "length " << n << " pixel " << k;
      ASSERT_EQ(out[n], -1) << "length " << n;  // nothing past the row
    }
}

}  // namespace

TEST(Finger7ExtractAngles, RowAnglesMatchTheScalarAngleOfEveryVector) {
  // Every vector within +-1100 (the gradients reach 1020) row by row, rows
  // of odd length leaving a tail; then seeded vectors over the whole 16-bit
  // range, past the vector reach of 4095 and at -32768, both signs of x.
  constexpr int kReach = 1100;
  std::vector<std::int16_t> xs, ys;
  std::vector<std::uint8_t> out;
  const auto check = [&](bool negateX, const char* what) {
    out.assign(xs.size(), 0);
    HalfAnglesOfVectors(xs.data(), ys.data(), negateX, out.data(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
      // Negated in 32 bits, because the negative of -32768 does not fit 16.
      const std::int32_t x = negateX ? -std::int32_t{xs[i]} : xs[i];
      ASSERT_EQ(out[i], finger7::AngleOfVector(x, ys[i]) / 2) << what << " (" << xs[i] << ", " << ys[i] << ") negated " << negateX;
    }
  };
  for (int y = -kReach; y <= kReach; ++y) {
    xs.clear();
    ys.clear();
    // A row has 2201 vectors: 275 groups of eight and one left for the tail.
    for (int x = -kReach; x <= kReach; ++x) xs.push_back(static_cast<std::int16_t>(x)), ys.push_back(static_cast<std::int16_t>(y));
    check(false, "grid");
    check(true, "grid");
  }
  std::uint32_t state = 17;
  const auto next = [&state] {
    // The lowest bits of this kind of generator repeat after few steps, so they are dropped before
    // the small modulos below.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  xs.clear();
  ys.clear();
  const std::int16_t edges[] = {-32768, -32767, -4096, -4095, 4095, 4096, 32767, 0, 1, -1};
  for (int i = 0; i < 200000; ++i) {
    // One pick in three is an edge value, one lies within +-4095, and one comes from the whole
    // 16-bit range, so groups of eight mix components inside and outside the reach.
    const auto pick = [&]() -> std::int16_t {
      switch (next() % 3) {
        case 0: return edges[next() % 10];
        case 1: return static_cast<std::int16_t>(static_cast<int>(next() % 8191) - 4095);
        default: return static_cast<std::int16_t>(next());
      }
    };
    xs.push_back(pick());
    ys.push_back(pick());
  }
  check(false, "random");
  check(true, "random");
}

TEST(Finger7ExtractAngles, SumAnglesMatchTheScalarAngleOrTheDefault) {
  // Seeded sums of every size, with zeros, the axes, INT_MIN and values
  // near 2^24 (where the scalar quotient turns to 64 bits).
  std::uint32_t state = 23;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  const std::int32_t edges[] = {INT_MIN, INT_MIN + 1, INT_MAX, 0, 1, -1, 1 << 24, (1 << 24) - 1, -(1 << 24), 4095};
  const auto pick = [&]() -> std::int32_t {
    const std::uint32_t r = next();
    switch (r % 4) {
      case 0: return edges[(r >> 8) % 10];
      case 1: return static_cast<std::int32_t>((r >> 8) % 2001) - 1000;
      case 2: return static_cast<std::int32_t>(next()) >> (r >> 27);
      // The shift of 0 to 31 comes from the top bits of r and spreads the values over all
      // magnitudes while keeping their sign.
      default: return static_cast<std::int32_t>(next());
    }
  };
  for (int round = 0; round < 100000; ++round) {
    std::array<std::int32_t, 8> x{}, y{}, out{};
    for (std::size_t k = 0; k < 8; ++k) x[k] = pick(), y[k] = pick();
    // The default lies in 0..179 like a real half angle, and it is expected where both components
    // are zero and nowhere else.
    const std::int32_t otherwise = static_cast<std::int32_t>(next() % 180);
    HalfAnglesOrDefault(x.data(), y.data(), otherwise, out.data());
    for (std::size_t k = 0; k < 8; ++k) {
      const std::int32_t expected = x[k] != 0 || y[k] != 0 ? finger7::AngleOfVector(x[k], y[k]) / 2 : otherwise;
      ASSERT_EQ(out[k], expected) << "(" << x[k] << ", " << y[k] << ")";
    }
  }
}

TEST(Finger7ExtractAngles, SumAnglesNearTheFloatReachMatchTheScalarAngle) {
  // Every small component against the largest ones inside the float reach
  // of 130055 and just past it, in every octant: the tangent quotients
  // closest below an integer; far past it, where floats lose the quotient,
  // the smalls nearest the big one. Then seeded groups all inside the reach.
  const std::int32_t bigs[] = {130055, 130054, 130056, 130057, 131071, 100003, 65537, 4096, 1048577, 8388609, 16777215};
  std::array<std::int32_t, 8> x{}, y{}, out{};
  std::size_t lane = 0;
  const auto check = [&] {
    // The lanes are freed before a failed assertion leaves the check.
    const std::size_t filled = lane;
    lane = 0;
    HalfAnglesOrDefault(x.data(), y.data(), 7, out.data());
    // Lanes past filled may still hold vectors of the previous group, so they are not compared.
    for (std::size_t k = 0; k < filled; ++k)
      ASSERT_EQ(out[k], x[k] != 0 || y[k] != 0 ? finger7::AngleOfVector(x[k], y[k]) / 2 : 7) << "(" << x[k] << ", " << y[k] << ")";
  };
  for (const std::int32_t big : bigs)
    for (std::int32_t small = big > (1 << 20) ? big - 3000 : 0; small <= big; small += big > 70000 ? 1 : 3)
      for (const auto& [sx, sy, steep] : {std::tuple{1, 1, false}, std::tuple{-1, 1, true}, std::tuple{1, -1, true}, std::tuple{-1, -1, false}}) {
        x[lane] = sx * (steep ? small : big), y[lane] = sy * (steep ? big : small);
        if (++lane == 8) check();
      }
  // Flushes a partly filled last group; with no lane filled it compares nothing.
  check();
  std::mt19937 random(29);
  std::uniform_int_distribution<std::int32_t> component(-130055, 130055);
  for (int round = 0; round < 200000; ++round) {
    // Shifting right by 0 to 17 varies the magnitude and cannot carry a component out of the
    // reach.
    for (std::size_t k = 0; k < 8; ++k) x[k] = component(random) >> (random() % 18), y[k] = component(random) >> (random() % 18);
    // check compares as many lanes as this says and sets it back to 0, so it is set again in each
    // round.
    lane = 8;
    check();
  }
}

TEST(Finger7ExtractAngles, BothLaneWidthsReadEveryTangentEntryInEveryOctant) {
  // (128, k - 1) has tangent index k for k = 1..129: the indices in a
  // scrambled order, so one vector of lanes mixes the table's pieces, each
  // vector turned into the eight octants, through both entry points.
  std::vector<std::int16_t> xs, ys;
  for (std::int32_t k = 1; k <= 129; ++k) {
    // 37 and 129 share no factor, so small takes each value from 0 to 128 once, starting 37, 74,
    // 111, 19. The tangent index is (128 + 128 * small) / 128 = small + 1.
    const std::int16_t small = static_cast<std::int16_t>((k * 37) % 129), big = 128;
    for (const auto& [sx, sy] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}}) {
      xs.push_back(static_cast<std::int16_t>(sx * big)), ys.push_back(static_cast<std::int16_t>(sy * small));
      xs.push_back(static_cast<std::int16_t>(sx * small)), ys.push_back(static_cast<std::int16_t>(sy * big));
    }
  }
  std::vector<std::uint8_t> rows(xs.size());
  HalfAnglesOfVectors(xs.data(), ys.data(), false, rows.data(), xs.size());
  // Each k added eight vectors, so the 1032 entries split into whole groups and none is left out.
  for (std::size_t i = 0; i + 8 <= xs.size(); i += 8) {
    std::array<std::int32_t, 8> x{}, y{}, sums{};
    // Taking the lanes in the order 0, 3, 6, 1, 4, 7, 2, 5 puts most vectors in another lane than
    // in the row call.
    for (std::size_t k = 0; k < 8; ++k) x[k] = xs[i + (k * 3) % 8], y[k] = ys[i + (k * 3) % 8];
    // No vector here is zero, and 200 is larger than a half angle can be, so a default taken by
    // mistake would fail the comparison.
    HalfAnglesOrDefault(x.data(), y.data(), 200, sums.data());
    for (std::size_t k = 0; k < 8; ++k) {
      const std::int32_t expected = finger7::AngleOfVector(xs[i + k], ys[i + k]) / 2;
      ASSERT_EQ(rows[i + k], expected) << "(" << xs[i + k] << ", " << ys[i + k] << ")";
      ASSERT_EQ(sums[k], finger7::AngleOfVector(x[k], y[k]) / 2) << "(" << x[k] << ", " << y[k] << ")";
    }
  }
}
