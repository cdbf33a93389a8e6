#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "StageTestSupport.h"
#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/RingSectors.h"
#include "wizard77/SectorAccumulator.h"

namespace {

using namespace wizard77;

TEST(Finger7Sectors, WeightsDecideWhatIsAdded) {
  const CWork tables;
  SectorAccumulator sectors(tables, 2);
  sectors.SetWeight(0, 3);
  sectors.SetWeight(45, -2);  // a negative weight adds nothing, not even to the weight sum
  // D = 0 (m = 2), centre a = 315: sector k has direction 45 k, difference 45 k - 315.
  sectors.AccumulateSectorVectors(315, 0, 30, 100);  // O = 30: 60 degrees
  for (int k = 0; k < 8; ++k) {
    const int expected_weight = k == 7 ? 3 : 0;
    EXPECT_EQ(sectors.weight[k], expected_weight) << k;
    EXPECT_EQ(sectors.x[k], k == 7 ? Round8192(std::int64_t{Cos8192(60)} * 300) : 0) << k;
    EXPECT_EQ(sectors.y[k], k == 7 ? Round8192(std::int64_t{Sin8192(60)} * 300) : 0) << k;
  }
  EXPECT_EQ(Round8192(std::int64_t{Cos8192(60)} * 300), 150);
  sectors.AccumulateSectorVectorsUnweighted(315, 0, 30, 100);
  EXPECT_EQ(sectors.weight[7], 3);
  EXPECT_EQ(sectors.x[7], 300);
}

// Random centres (negative and beyond a turn among them), direction and
// orientation bytes and weights against the sums written out per sector.
TEST(Finger7Sectors, SectorVectorsMatchTheirDefinition) {
  const CWork tables;
  std::mt19937 random(74);
  // Weights of -180 and 180 that differ and that agree (the sums then read
  // per-residue weights), changed half-way through; weights small, at the
  // edge of 32-bit products with the full 8192 * 255 (1,027, 1,028) and past
  // it (1,040 overflows). Every fourth round has the largest cosine and
  // magnitude.
  for (const std::int32_t largest : {31, 1027, 1028, 1040, 5000})
  for (const bool equalEnds : {false, true}) {
    for (const std::int32_t multiplier : {1, 2}) {
      const auto draw = [&] { return static_cast<std::int32_t>(random() % static_cast<unsigned>(largest + 9)) - 8; };
      SectorAccumulator sectors(tables, multiplier);
      for (std::int32_t d = -180; d <= 180; ++d) sectors.SetWeight(d, draw());
      sectors.SetWeight(static_cast<std::int32_t>(random() % 360) - 179, largest);
      sectors.SetWeight(180, equalEnds ? sectors.Weight(-180) : sectors.Weight(-180) + 5);
      std::array<std::int64_t, 8> x{}, y{}, weight{};
      for (int round = 0; round < 5000; ++round) {
        if (round == 2500)
          for (std::int32_t d = -170; d <= 170; d += 17) sectors.SetWeight(d, draw());
        const std::int32_t a = static_cast<std::int32_t>(random() % 1500) - 750;
        const bool extreme = round % 4 == 0;
        const auto d = static_cast<std::uint8_t>(random()), o = static_cast<std::uint8_t>(extreme ? 90 * (random() % 2) : random()),
                   m = static_cast<std::uint8_t>(extreme ? 255 : random());
        const bool weighted = round % 3 != 0;
        if (weighted)
          sectors.AccumulateSectorVectors(a, d, o, m);
        else
          sectors.AccumulateSectorVectorsUnweighted(a, d, o, m);
        for (int k = 0; k < 8; ++k) {
          const std::int32_t w = sectors.Weight(AngleDiffSigned(d * multiplier + 45 * k, a));
          if (w <= 0) continue;
          x[k] += Round8192(std::int64_t{tables.CoarseCos(o % 180)} * m * w);
          y[k] += Round8192(std::int64_t{tables.CoarseSin(o % 180)} * m * w);
          if (weighted) weight[k] += w;
        }
      }
      for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(sectors.x[k], x[k]) << largest << " " << equalEnds << " " << multiplier << " " << k;
        EXPECT_EQ(sectors.y[k], y[k]) << equalEnds << " " << multiplier << " " << k;
        EXPECT_EQ(sectors.weight[k], weight[k]) << equalEnds << " " << multiplier << " " << k;
      }
    }
  }
}

// The portable narrow-weight kernel and the one the processor runs against
// Round8192 written out, with and without weights, from sums that are not
// zero: terms up to the full 8192 * 255 of either sign, weights 0..1027.
TEST(Finger7Sectors, NarrowKernelsMatchTheirDefinition) {
  std::mt19937 random(1220);
  const NarrowSectorKernel chosen = ChosenKernels().narrowSectorTerms;
  for (int round = 0; round < 400; ++round) {
    const std::int32_t n = static_cast<std::int32_t>(random() % 40);
    std::vector<std::int32_t> c(static_cast<std::size_t>(n)), s(c.size());
    std::vector<std::array<std::int32_t, 8>> rows(c.size());
    std::vector<const std::int32_t*> pointers;
    const auto term = [&] {
      const std::int32_t limit = 8192 * 255;
      return round % 5 == 0 ? (random() % 2 == 0 ? limit : -limit)
                            : static_cast<std::int32_t>(random() % (2 * limit + 1)) - limit;
    };
    for (std::size_t i = 0; i < c.size(); ++i) {
      c[i] = term();
      s[i] = term();
      for (std::int32_t& w : rows[i]) w = random() % 3 == 0 ? 0 : static_cast<std::int32_t>(random() % 1028);
      pointers.push_back(rows[i].data());
    }
    std::array<std::int32_t, 8> start{};
    for (std::int32_t& v : start) v = static_cast<std::int32_t>(random() % 200001) - 100000;
    std::array<std::int32_t, 8> x = start, y = start, weight = start;
    for (std::size_t i = 0; i < c.size(); ++i)
      for (std::size_t k = 0; k < 8; ++k) {
        x[k] += Round8192(std::int64_t{c[i]} * rows[i][k]);
        y[k] += Round8192(std::int64_t{s[i]} * rows[i][k]);
        weight[k] += rows[i][k];
      }
    const NarrowSectorTerms terms{c.data(), s.data(), pointers.data(), n};
    for (const NarrowSectorKernel kernel : {NarrowSectorKernel{&AddNarrowSectorTerms}, chosen})
      for (const bool weighted : {true, false}) {
        std::array<std::int32_t, 8> kx = start, ky = start, kw = start;
        kernel(terms, kx.data(), ky.data(), weighted ? kw.data() : nullptr);
        EXPECT_EQ(kx, x) << "round " << round;
        EXPECT_EQ(ky, y) << "round " << round;
        EXPECT_EQ(kw, weighted ? weight : start) << "round " << round;
      }
  }
}

// The ring sums over a walk against the same positions added one at a time:
// weights narrow and not, -180 and 180 equal and not, both multipliers, with
// and without weights counted, and a flush part-way through.
TEST(Finger7Sectors, RingSumsMatchPositionsAddedOneByOne) {
  const CWork tables;
  std::mt19937 random(612);
  struct Weights {
    std::int32_t largest;
    bool equalEnds;
  };
  const Weights cases[] = {{64, true}, {1027, true}, {1027, false}, {1500, true}, {9, true}};
  for (const Weights& c : cases)
    for (const std::int32_t multiplier : {1, 2})
      for (int round = 0; round < 40; ++round) {
        SectorAccumulator summed(tables, multiplier), one(tables, multiplier);
        for (std::int32_t d = -180; d <= 180; ++d) {
          const std::int32_t w = static_cast<std::int32_t>(random() % static_cast<unsigned>(c.largest + 9)) - 8;
          summed.SetWeight(d, w);
          one.SetWeight(d, w);
        }
        for (SectorAccumulator* s : {&summed, &one}) {
          s->SetWeight(17, c.largest);
          s->SetWeight(180, c.equalEnds ? s->Weight(-180) : s->Weight(-180) + 3);
        }
        const auto d = static_cast<std::uint8_t>(random());
        std::vector<std::array<std::int32_t, 3>> positions(random() % 120);
        for (auto& p : positions)
          p = {static_cast<std::int32_t>(random() % 1500) - 750, static_cast<std::int32_t>(random() % 256),
               static_cast<std::int32_t>(round % 4 == 0 ? 255 : random() % 256)};
        const auto walkAll = [&](auto&& add, auto&&... flush) {
          for (std::size_t i = 0; i < positions.size(); ++i) {
            if (i == positions.size() / 2) (flush(), ...);
            add(positions[i][0], static_cast<std::uint8_t>(positions[i][1]), static_cast<std::uint8_t>(positions[i][2]));
          }
        };
        const int kind = round % 3;  // axis, sector weighted, sector unweighted
        for (const auto& p : positions) {
          const auto o = static_cast<std::uint8_t>(p[1]), m = static_cast<std::uint8_t>(p[2]);
          if (kind == 0) one.AccumulateAxisVectors(p[0], d, o, m);
          else if (kind == 1) one.AccumulateSectorVectors(p[0], d, o, m);
          else one.AccumulateSectorVectorsUnweighted(p[0], d, o, m);
        }
        if (kind == 0) summed.SumAxisVectors(d, [&](auto&& add) { walkAll(add); });
        else summed.SumSectorVectors(d, kind == 1, walkAll);
        EXPECT_EQ(summed.x, one.x) << c.largest << " " << multiplier << " round " << round;
        EXPECT_EQ(summed.y, one.y) << c.largest << " " << multiplier << " round " << round;
        EXPECT_EQ(summed.weight, one.weight) << c.largest << " " << multiplier << " round " << round;
      }
}

// Ring sums from (c, s) pairs against the sums of the same positions from
// their bytes, in segments, and both pair kernels against Round8192 written
// out; weights that are not narrow add nothing.
TEST(Finger7Sectors, RingPairsMatchTheSumsOfTheirBytes) {
  const CWork tables;
  std::mt19937 random(96);
  constexpr int kSide = 23, kCentre = 11 * kSide + 11;
  std::vector<std::uint8_t> orientation(kSide * kSide), strength(orientation.size());
  const RingPairKernel chosen = ChosenKernels().ringPairTerms;
  for (int round = 0; round < 60; ++round) {
    for (std::size_t i = 0; i < orientation.size(); ++i) {
      orientation[i] = static_cast<std::uint8_t>(round % 5 == 0 ? 90 * (random() % 2) : random() % 256);
      strength[i] = static_cast<std::uint8_t>(round % 5 == 0 ? 255 : random() % 256);
    }
    const std::int32_t largest = round % 6 == 5 ? 1028 : 1027;
    SectorAccumulator paired(tables, 1 + round % 2), bytes(tables, 1 + round % 2);
    for (std::int32_t d = -180; d <= 180; ++d) {
      const std::int32_t w = d == 180 ? paired.Weight(-180) : static_cast<std::int32_t>(random() % (largest + 9)) - 8;
      paired.SetWeight(d, w);
      bytes.SetWeight(d, w);
    }
    paired.SetWeight(40, largest);
    bytes.SetWeight(40, largest);
    std::vector<std::int32_t> pairs(kPairWords * orientation.size());
    paired.FillPairs(orientation.data(), strength.data(), orientation.size(), pairs.data());
    const std::int32_t n = static_cast<std::int32_t>(random() % 97);
    std::vector<std::ptrdiff_t> offsets(static_cast<std::size_t>(n));
    std::vector<std::int32_t> angles(offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      offsets[i] = static_cast<std::ptrdiff_t>(random() % 11) * kSide + static_cast<std::ptrdiff_t>(random() % 23) - 5 * kSide - 11;
      angles[i] = static_cast<std::int32_t>(random() % 360);
    }
    const auto d = static_cast<std::uint8_t>(random() % 180);
    const std::int32_t middle = n / 3;
    const RingPairTerms terms{pairs.data() + kPairWords * kCentre, offsets.data(), angles.data()};
    const bool narrow = paired.AddRingPairs(d, terms, 0, middle);
    EXPECT_EQ(narrow, largest <= 1027);
    if (!narrow) {
      EXPECT_EQ(paired.x, (std::array<std::int32_t, 8>{}));
      continue;
    }
    ASSERT_TRUE(paired.AddRingPairs(d, terms, middle, n));
    bytes.SumSectorVectors(d, true, [&](auto&& add, auto&&) {
      for (std::size_t i = 0; i < offsets.size(); ++i)
        add(angles[i], orientation[static_cast<std::size_t>(kCentre + offsets[i])],
            strength[static_cast<std::size_t>(kCentre + offsets[i])]);
    });
    EXPECT_EQ(paired.x, bytes.x) << "round " << round;
    EXPECT_EQ(paired.y, bytes.y) << "round " << round;
    EXPECT_EQ(paired.weight, bytes.weight) << "round " << round;

    // The kernels alone, from sums that are not zero, over rows of weights
    // 0..1027 nine words apart.
    std::vector<std::int32_t> rows(9 * 720);
    for (std::int32_t& w : rows) w = random() % 3 == 0 ? 0 : static_cast<std::int32_t>(random() % 1028);
    RingPairTerms direct = terms;
    direct.rows = rows.data() + 9 * 360;
    direct.n = n;
    std::array<std::int32_t, 8> start{};
    for (std::int32_t& v : start) v = static_cast<std::int32_t>(random() % 200001) - 100000;
    std::array<std::int32_t, 8> x = start, y = start, weight = start;
    for (std::size_t i = 0; i < offsets.size(); ++i)
      for (std::size_t k = 0; k < 8; ++k) {
        const std::int32_t w = direct.rows[static_cast<std::ptrdiff_t>(k) - 9 * angles[i]];
        const std::int32_t* pair = terms.centre + kPairWords * offsets[i];
        x[k] += Round8192(std::int64_t{pair[0]} * w);
        y[k] += Round8192(std::int64_t{pair[1]} * w);
        weight[k] += w;
      }
    for (const RingPairKernel kernel : {RingPairKernel{&AddRingPairTerms}, chosen}) {
      std::array<std::int32_t, 8> kx = start, ky = start, kw = start;
      kernel(direct, kx.data(), ky.data(), kw.data());
      EXPECT_EQ(kx, x) << "round " << round;
      EXPECT_EQ(ky, y) << "round " << round;
      EXPECT_EQ(kw, weight) << "round " << round;
    }
  }
}

// Ring sums from a pair plane against the walk over the bytes, for every
// block of two levels (rings cut by every edge among them), every size
// class, both sums and weights narrow or not.
TEST(Finger7Sectors, PairPlaneRingsMatchTheWalkOverTheBytes) {
  std::mt19937 random(31);
  auto codex = stagetest::EmptyCodex(13 * 8, 14 * 8);
  for (const std::int32_t level : {3, 1})
    for (const bool narrow : {true, false}) {
      const std::int32_t w = codex->LevelWidth(level), h = codex->LevelHeight(level);
      std::vector<std::uint8_t> orientation(static_cast<std::size_t>(w * h)), strength(orientation.size());
      for (std::size_t i = 0; i < orientation.size(); ++i) {
        orientation[i] = static_cast<std::uint8_t>(random() % 180);
        strength[i] = static_cast<std::uint8_t>(random() % 256);
      }
      SectorAccumulator paired(*codex, 1), walked(*codex, 1);
      for (SectorAccumulator* s : {&paired, &walked}) {
        if (narrow) LoadCosineWeights(*s, *codex);
        else for (std::int32_t d = -180; d <= 180; ++d) s->SetWeight(d, 2000 - 11 * (d < 0 ? -d : d));
      }
      const RingPairPlane pairs(*codex, paired, level, orientation.data(), strength.data());
      for (const RingSum sum : {RingSum::AxisVectors, RingSum::SectorVectors})
        for (std::int32_t sizeClass = 0; sizeClass <= 4; ++sizeClass)
          for (std::int32_t y = 0; y < h; y += level == 3 ? 1 : 3)
            for (std::int32_t x = 0; x < w; x += level == 3 ? 1 : 2) {
              const std::int32_t visits = AccumulateRing(*codex, paired, sum, pairs, level, x, y, sizeClass,
                                                         orientation.data(), strength.data());
              ASSERT_EQ(visits, AccumulateRing(*codex, walked, sum, level, x, y, sizeClass, orientation.data(),
                                               strength.data()));
              ASSERT_EQ(paired.x, walked.x) << level << " " << sizeClass << " at " << x << "," << y;
              ASSERT_EQ(paired.y, walked.y) << level << " " << sizeClass << " at " << x << "," << y;
              ASSERT_EQ(paired.weight, walked.weight) << level << " " << sizeClass << " at " << x << "," << y;
            }
    }
}

// Rings read from the kept edge layouts against the rings walked, on planes
// whose level-3 size leaves no room to keep them, exactly room, and more;
// every block, every size class kept.
TEST(Finger7Sectors, KeptEdgeRingsMatchTheWalkedRings) {
  struct Case {
    std::int32_t blocksWide, blocksHigh;
  };
  for (const Case size : {Case{13, 14}, Case{12, 12}, Case{11, 25}, Case{31, 7}, Case{6, 6}}) {
    auto codex = stagetest::EmptyCodex(size.blocksWide * 8, size.blocksHigh * 8);
    const std::int32_t w = codex->LevelWidth(3), h = codex->LevelHeight(3);
    const std::vector<std::uint8_t> plane(static_cast<std::size_t>(w * h), 1);
    SectorAccumulator sectors(*codex, 1);
    LoadCosineWeights(sectors, *codex);
    const RingPairPlane walked(*codex, sectors, 3, plane.data(), plane.data());
    for (std::int32_t sizeClass = 0; sizeClass <= 4; ++sizeClass) {
      RingPairPlane kept(*codex, sectors, 3, plane.data(), plane.data());
      kept.KeepEdgeRings(*codex, sizeClass);
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
          RingPositions walkScratch, keptScratch;
          std::array<std::int32_t, 5> walkEnds{}, keptEnds{};
          const RingPairTerms a = walked.Ring(*codex, x, y, sizeClass, walkScratch, walkEnds.data());
          const RingPairTerms b = kept.Ring(*codex, x, y, sizeClass, keptScratch, keptEnds.data());
          const std::string at = std::to_string(w) + "x" + std::to_string(h) + " class " +
                                 std::to_string(sizeClass) + " at " + std::to_string(x) + "," + std::to_string(y);
          ASSERT_EQ(a.n, b.n) << at;
          ASSERT_EQ(walkEnds, keptEnds) << at;
          ASSERT_TRUE(std::equal(a.offsets, a.offsets + a.n, b.offsets)) << at;
          ASSERT_TRUE(std::equal(a.angles, a.angles + a.n, b.angles)) << at;
        }
    }
  }
}

// The least sector mean of a ring against its terms added one position at
// a time: a curve whose sums fit 16 bits (summed in 16 bits) and one whose
// sums do not, every block of a level and every size class.
TEST(Finger7Sectors, LeastSectorAngleMeanMatchesTheTermsAddedOneByOne) {
  std::mt19937 random(57);
  auto codex = stagetest::EmptyCodex(12 * 8, 11 * 8);
  const std::int32_t w = codex->LevelWidth(3), h = codex->LevelHeight(3);
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(w * h));
  for (auto& v : plane) v = static_cast<std::uint8_t>(random() % 256);
  for (const std::int32_t largest : {INT16_MAX / 96, INT16_MAX / 96 + 1, 5000}) {
    HistogramTables curve;
    for (std::size_t i = 0; i < curve.angle.size(); ++i)
      curve.angle[i] = static_cast<std::int32_t>(random() % static_cast<unsigned>(2 * largest + 1)) - largest;
    curve.angle[static_cast<std::size_t>(90 + random() % 91)] = largest;  // the entries the terms read
    const SectorAngleTerms terms(curve);
    EXPECT_EQ(terms.ShortAt(0, 0) != nullptr, largest <= INT16_MAX / 96) << largest;
    for (std::int32_t sizeClass = 0; sizeClass <= 4; ++sizeClass) {
      // Layouts of the class (none held for class 4 on these 11 rows) and of
      // another class, which the mean must not read.
      const EdgeRingLayouts layouts(*codex, 3, sizeClass, plane.data());
      const EdgeRingLayouts other(*codex, 3, sizeClass == 1 ? 2 : 1, plane.data());
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
          const std::uint8_t* centre = plane.data() + y * w + x;
          SectorAccumulator one(*codex, 1);
          codex->ring = {const_cast<std::uint8_t*>(centre), {}, x, y, 3};
          codex->VisitNeighbourRing(3, 1, sizeClass, [&](std::int32_t, std::int32_t, std::ptrdiff_t at) {
            one.AccumulateSectorAngles(terms, *centre, centre[at]);
          });
          const std::int32_t expected =
              one.visits == 0 ? -1 : *std::min_element(one.angleSum.begin(), one.angleSum.end()) / one.visits;
          ASSERT_EQ(LeastSectorAngleMean(*codex, terms, plane.data(), 3, x, y, sizeClass), expected)
              << largest << " " << sizeClass << " at " << x << "," << y;
          for (const EdgeRingLayouts* kept : {&layouts, &other})
            ASSERT_EQ(LeastSectorAngleMean(*codex, terms, plane.data(), 3, x, y, sizeClass, *kept), expected)
                << largest << " " << sizeClass << " at " << x << "," << y << " kept layouts";
        }
    }
  }
}

// The best of four candidates against the plain scores, for axes within and
// far beyond a turn and every kind of tie.
TEST(Finger7Sectors, BestCandidateMatchesThePlainScores) {
  std::mt19937 random(4);
  for (int round = 0; round < 200000; ++round) {
    const std::int32_t a = round % 10 == 0 ? static_cast<std::int32_t>(random() % 20001) - 10000
                                           : static_cast<std::int32_t>(random() % 1600) - 800;
    std::array<std::uint8_t, 4> directions{}, strengths{};
    for (int i = 0; i < 4; ++i) {
      directions[i] = static_cast<std::uint8_t>(round % 3 == 0 ? random() % 4 * 45 : random() % 256);
      strengths[i] = static_cast<std::uint8_t>(round % 3 == 0 ? 200 : random() % 256);
    }
    std::uint8_t expectedDirection = 7, expectedStrength = 9;
    std::int32_t best = 0, largest = 0;
    for (int i = 0; i < 4; ++i) {
      const std::int32_t score =
          Round8192(std::int64_t{strengths[i]} * finger7::CosSquaredSigned(AngleDiffAxial(directions[i], a)));
      if (score > best) best = score, expectedDirection = directions[i], expectedStrength = strengths[i];
      largest = std::max<std::int32_t>(largest, strengths[i]);
    }
    std::uint8_t direction = 7, strength = 9;
    ASSERT_EQ(BestCandidateDirection(a, directions, strengths, direction, strength), largest) << a;
    ASSERT_EQ(direction, expectedDirection) << a;
    ASSERT_EQ(strength, expectedStrength) << a;
  }
}

TEST(Finger7Sectors, AxisVectorsTouchOnlySectorsZeroAndFour) {
  const CWork tables;
  SectorAccumulator sectors(tables, 1);
  for (int d = -180; d <= 180; ++d) sectors.SetWeight(d, 1);
  for (int d = 0; d < 180; d += 7) sectors.AccumulateAxisVectors(90, static_cast<std::uint8_t>(d), 45, 200);
  for (int k : {1, 2, 3, 5, 6, 7}) {
    EXPECT_EQ(sectors.x[k], 0) << k;
    EXPECT_EQ(sectors.y[k], 0) << k;
    EXPECT_EQ(sectors.weight[k], 0) << k;
  }
  EXPECT_GT(sectors.weight[0], 0);
  EXPECT_EQ(sectors.weight[0], sectors.weight[4]);
  sectors.AccumulateSectorVectors(0, 0, 250, 10);  // an orientation byte past the table wraps
}

TEST(Finger7Sectors, AnglesAndBestCandidate) {
  const CWork tables;
  SectorAccumulator sectors(tables, 1);
  HistogramTables curve;
  for (int i = 0; i <= 90; ++i) curve.angle[90 + i] = i, curve.angle[90 - i] = -i;
  sectors.AccumulateSectorAngles(curve, 0, 45);  // 2 O = 90: distances 90, 45, 0, 45, 90, 135, 180, 135
  EXPECT_EQ(sectors.angleSum, (std::array<std::int32_t, 8>{45, 22, 0, 22, 45, 67, 90, 67}));
  EXPECT_EQ(sectors.visits, 1);

  // Every pair of bytes (values past 179 included) against the definition,
  // with a curve whose entries all differ, from the curve and from its
  // tabled terms.
  for (int i = 0; i < 181; ++i) curve.angle[i] = 1000 + 7 * i;
  const SectorAngleTerms terms(curve);
  for (int d = 0; d < 256; ++d)
    for (int o = 0; o < 256; ++o) {
      SectorAccumulator one(tables, 1), tabled(tables, 1);
      one.AccumulateSectorAngles(curve, static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(o));
      tabled.AccumulateSectorAngles(terms, static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(o));
      for (int k = 0; k < 8; ++k)
        ASSERT_EQ(one.angleSum[k], curve.angle[90 + AngleDistance(2 * d + 45 * k, 2 * o) / 2]) << d << " " << o << " " << k;
      ASSERT_EQ(tabled.angleSum, one.angleSum) << d << " " << o;
      ASSERT_EQ(tabled.visits, 1);
    }

  std::uint8_t direction = 99, strength = 98;
  EXPECT_EQ(BestCandidateDirection(0, {10, 20, 30, 40}, {0, 0, 0, 0}, direction, strength), 0);
  EXPECT_EQ(direction, 99);  // all strengths 0: untouched
  EXPECT_EQ(strength, 98);
  // Candidate 1 (direction 0, strength 50) scores 50; candidate 3 (strength 90 at 60 degrees) scores 23.
  EXPECT_EQ(BestCandidateDirection(0, {90, 0, 180, 60}, {80, 50, 50, 90}, direction, strength), 90);
  EXPECT_EQ(direction, 0);
  EXPECT_EQ(strength, 50);  // the first of equal scores wins
}

}  // namespace
