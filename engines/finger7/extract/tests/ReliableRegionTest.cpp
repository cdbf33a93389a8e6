#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>
#include <vector>

#include "StageTestSupport.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/ReliableRegion.h"
#include "wizard77/StrengthPeaks.h"
#include "wizard77/TruncatedQuotients.h"

namespace {

using namespace wizard77;

// A level-3 grid of side x side blocks with planes 32, 114, 128, 240 and 241.
struct RegionPlanes {
  explicit RegionPlanes(int side) : side(side), codex(stagetest::EmptyCodex(side * 8, side * 8)) {
    orientation = Fill(kPlaneWorkingOrientation, 0);
    strength = Fill(kPlaneCleanStrength, 100);
    flags = Fill(kPlaneBlockFlags, 0);
    order = Fill(kPlaneRegionOrder, kOutsideRegion);
    Fill(kPlaneRegionQuality, 0);
    for (auto& plane : costs) plane.assign(static_cast<std::size_t>(side * side), kNoCoherenceCost);
  }
  std::uint8_t* Fill(int key, std::uint8_t value) {
    std::uint8_t* plane = codex->AcquireWorkBuffer(3, key);
    std::fill(plane, plane + side * side, value);
    return plane;
  }
  int At(int x, int y) const { return y * side + x; }
  int side;
  std::unique_ptr<Codex> codex;
  std::uint8_t *orientation, *strength, *flags, *order;
  RegionCosts costs;
};

TEST(Finger7ReliableRegion, GapPassesUseRingClassesOneToFourAndBack) {
  std::vector<int> classes;
  for (int r = 1; r <= 7; ++r) classes.push_back(GapRingClass(r));
  EXPECT_EQ(classes, (std::vector<int>{1, 2, 3, 4, 3, 2, 1}));
}

// One eligible block between two region blocks at distance d (left and right,
// or left and above): the pass that fills it shows the ring reach of each
// pass and that a block filled in pass r counts from pass r + 1 on.
TEST(Finger7ReliableRegion, GapClosingFillsInThePassWhoseRingReachesBothSides) {
  struct Case {
    int distance;
    std::uint8_t neighbourOrder;  // 0 region, r filled in pass r
    unsigned classMask;           // ring classes whose cost is below the limit (bit c - 1)
    bool opposite;                // second neighbour on the right, else above
    int expectedPass;             // 0: never filled
  };
  const Case cases[] = {
      {2, 0, 0xF, true, 1}, {3, 0, 0xF, true, 2}, {4, 0, 0xF, true, 3}, {5, 0, 0xF, true, 4},
      {6, 0, 0xF, true, 0},   // beyond the largest ring
      {4, 4, 0xF, true, 5},   // filled in pass 4: seen by pass 5 (class 3)
      {3, 5, 0xF, true, 6},   // filled in pass 5: pass 6 (class 2)
      {2, 6, 0xF, true, 7},   // filled in pass 6: pass 7 (class 1)
      {2, 0, 0xE, true, 2},   // class 1 too costly: the class-2 pass
      {2, 0, 0x1, true, 1},
      {4, 0, 0xB, true, 4},   // class 3 costly: pass 3 passes it by, pass 4 fills
      {3, 0, 0x4, true, 3},
      {2, 0, 0x0, true, 0},   // cost at the limit: never
      {2, 0, 0xF, false, 0},  // octants 4 and 6 are no opposite pair
  };
  for (const Case& c : cases) {
    RegionPlanes p(15);
    const int t = p.At(7, 7);
    const int second = c.opposite ? p.At(7 + c.distance, 7) : p.At(7, 7 - c.distance);
    for (int n : {p.At(7 - c.distance, 7), second}) {
      p.flags[n] = c.neighbourOrder == 0 ? kFlagReliable : kFlagGapFilled;
      p.order[n] = c.neighbourOrder;
    }
    for (int m = 1; m <= 4; ++m)
      if (c.classMask & (1u << (m - 1))) p.costs[m - 1][static_cast<std::size_t>(t)] = kCostLimit - 1;
    CloseRegionGaps(*p.codex, p.costs);
    const std::string where = "distance " + std::to_string(c.distance) + " order " +
                              std::to_string(c.neighbourOrder) + " mask " + std::to_string(c.classMask);
    if (c.expectedPass == 0) {
      EXPECT_EQ(p.flags[t], 0) << where;
      EXPECT_EQ(p.order[t], kOutsideRegion) << where;
    } else {
      EXPECT_EQ(p.flags[t], kFlagGapFilled) << where;
      EXPECT_EQ(p.order[t], c.expectedPass) << where;
    }
  }
}

TEST(Finger7ReliableRegion, CoherentStrongBlocksFormTheRegionAndGapsClose) {
  RegionPlanes p(12);
  p.strength[p.At(5, 5)] = 10;  // coherent but weak: below every threshold, gap-filled later
  p.strength[p.At(7, 4)] = 6;   // strength 6 or less: quality 6, cost 400, never filled
  p.codex->ReleaseWorkBuffer(3, kPlaneRegionOrder);
  p.codex->ReleaseWorkBuffer(3, kPlaneRegionQuality);
  MarkReliableBlocks(*p.codex);
  EXPECT_EQ(p.codex->Stage(), kStageReliableRegion);
  EXPECT_EQ(p.codex->FindWorkBuffer(3, kPlaneRegionOrder), nullptr);
  EXPECT_EQ(p.codex->FindWorkBuffer(3, kPlaneRegionQuality), nullptr);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool border = x == 0 || y == 0 || x == 11 || y == 11;
      int expected = border ? 0 : kFlagReliable;
      if (x == 5 && y == 5) expected = kFlagGapFilled;
      if (x == 7 && y == 4) expected = 0;
      EXPECT_EQ(p.flags[p.At(x, y)], expected) << x << "," << y;
    }
}

TEST(Finger7ReliableRegion, DisorderedBlocksStayOutside) {
  RegionPlanes p(12);
  // Orientation turning by 60 degrees from block to block along the rows of
  // the right half: costly rings there, no region and no gap filling.
  for (int y = 0; y < 12; ++y)
    for (int x = 6; x < 12; ++x) p.orientation[p.At(x, y)] = static_cast<std::uint8_t>((x * 60 + y * 90) % 180);
  MarkReliableBlocks(*p.codex);
  for (int y = 1; y < 11; ++y) {
    EXPECT_EQ(p.flags[p.At(2, y)], kFlagReliable) << y;
    EXPECT_EQ(p.flags[p.At(9, y)], 0) << y;
  }
}

// Passes sharing a ring-sum cache rate every block as passes that walk each
// ring afresh: random planes, edge blocks whose rings are cut, blocks joining
// the region between passes, and a first pass below the largest class.
TEST(Finger7ReliableRegion, CachedRingSumsRateLikeFreshWalks) {
  for (const int first : {4, 2}) {
    RegionPlanes fresh(19), cached(19);
    std::mt19937 random(first);
    for (int i = 0; i < 19 * 19; ++i) {
      const auto o = static_cast<std::uint8_t>(random() % 180);
      const auto s = static_cast<std::uint8_t>(random() % 256);
      fresh.orientation[i] = cached.orientation[i] = o;
      fresh.strength[i] = cached.strength[i] = s;
    }
    RingSumCache cache(19 * 19);
    const std::uint8_t* freshQuality = fresh.codex->FindWorkBuffer(3, kPlaneRegionQuality);
    const std::uint8_t* cachedQuality = cached.codex->FindWorkBuffer(3, kPlaneRegionQuality);
    for (int t = first; t >= 1; --t) {
      const std::int32_t largest = RateBlockCoherence(*fresh.codex, fresh.costs, t);
      EXPECT_EQ(RateBlockCoherence(*cached.codex, cached.costs, t, &cache), largest) << first << " " << t;
      EXPECT_EQ(cached.costs, fresh.costs) << first << " " << t;
      EXPECT_TRUE(std::equal(freshQuality, freshQuality + 19 * 19, cachedQuality)) << first << " " << t;
      for (int i = t; i < 19 * 19; i += 7) fresh.flags[i] = cached.flags[i] = kFlagReliable;
    }
  }
}

// CloseRegionGaps as first written: octants counted position by position.
void CloseRegionGapsByCounts(Codex& codex, const RegionCosts& costs) {
  std::uint8_t* flags = codex.FindWorkBuffer(3, kPlaneBlockFlags);
  std::uint8_t* order = codex.FindWorkBuffer(3, kPlaneRegionOrder);
  const std::uint8_t* orientation = codex.FindWorkBuffer(3, kPlaneWorkingOrientation);
  const int w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  for (int r = 1; r <= 7; ++r) {
    const int m = GapRingClass(r);
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x) {
        const int i = y * w + x;
        if ((flags[i] & (kFlagReliable | kFlagGapFilled)) || costs[m - 1][i] >= kCostLimit) continue;
        std::array<int, 8> octants{};
        codex.ring = {order + i, {}, x, y, 3};
        codex.VisitNeighbourRing(3, 1, m, [&](int angle, int, std::ptrdiff_t at) {
          if (order[i + at] < r) ++octants[AngleOctant(angle - orientation[i])];
        });
        for (int k = 0; k < 4; ++k)
          if (octants[k] > 0 && octants[k + 4] > 0) {
            flags[i] |= kFlagGapFilled;
            order[i] = static_cast<std::uint8_t>(r);
            break;
          }
      }
  }
}

TEST(Finger7ReliableRegion, GapClosingMatchesCountingOctantsOnRandomPlanes) {
  // Seeded regions of several densities, orientations past 179 included,
  // costs on both sides of the limit; both forms from the same planes.
  std::mt19937 random(7);
  int filled = 0;
  for (const int side : {3, 9, 24, 41}) {
    for (const int density : {10, 35, 60}) {
      RegionPlanes mine(side), reference(side);
      for (int i = 0; i < side * side; ++i) {
        const bool reliable = static_cast<int>(random() % 100) < density;
        const std::uint8_t o = static_cast<std::uint8_t>(random() % 200);
        for (RegionPlanes* p : {&mine, &reference}) {
          p->flags[i] = reliable ? kFlagReliable : 0;
          p->order[i] = reliable ? 0 : kOutsideRegion;
          p->orientation[i] = o;
        }
        for (int c = 0; c < 4; ++c) {
          const auto cost = static_cast<std::int16_t>(kCostLimit - 40 + static_cast<int>(random() % 60));
          mine.costs[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = cost;
          reference.costs[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = cost;
        }
      }
      CloseRegionGaps(*mine.codex, mine.costs);
      CloseRegionGapsByCounts(*reference.codex, reference.costs);
      for (int i = 0; i < side * side; ++i) {
        ASSERT_EQ(mine.flags[i], reference.flags[i]) << side << " " << density << " block " << i;
        ASSERT_EQ(mine.order[i], reference.order[i]) << side << " " << density << " block " << i;
        filled += (mine.flags[i] & kFlagGapFilled) != 0;
      }
    }
  }
  EXPECT_GT(filled, 50);  // the planes do exercise the filling
}

TEST(Finger7ReliableRegion, TruncatedQuotientsMatchIntegerDivision) {
  // The extremes of the range, signs, exact and near-integer quotients, then
  // seeded pairs over the whole range.
  struct Case {
    std::int32_t a, b, divisor;
  };
  const Case cases[] = {{0, 0, 1},           {7, -7, 2},           {INT32_MAX, INT32_MIN, 1},
                        {INT32_MAX, INT32_MIN, INT32_MAX},          {INT32_MIN, INT32_MAX - 1, INT32_MAX},
                        {-1, 1, INT32_MAX},  {2147483646, -2147483645, 2}, {1073741823, -1073741823, 1073741824},
                        {999999999, -999999999, 3}, {46340 * 46341, -46340 * 46340, 46340}};
  for (const Case& c : cases) {
    const QuotientPair q = TruncatedQuotients(c.a, c.b, c.divisor);
    EXPECT_EQ(q.first, c.a / c.divisor) << c.a << " / " << c.divisor;
    EXPECT_EQ(q.second, c.b / c.divisor) << c.b << " / " << c.divisor;
  }
  std::mt19937 random(3);
  for (int i = 0; i < 1000000; ++i) {
    const auto a = static_cast<std::int32_t>(random()), b = static_cast<std::int32_t>(random());
    const std::int32_t divisor = i % 2 ? static_cast<std::int32_t>(random() % 4096 + 1)
                                       : static_cast<std::int32_t>(random() >> 1 | 1);
    const QuotientPair q = TruncatedQuotients(a, b, divisor);
    ASSERT_EQ(q.first, a / divisor) << a << " / " << divisor;
    ASSERT_EQ(q.second, b / divisor) << b << " / " << divisor;
  }
}

TEST(Finger7ReliableRegion, MissingPlanesGiveMinusFive) {
  auto codex = stagetest::EmptyCodex(64, 64);
  codex->AcquireWorkBuffer(3, kPlaneCleanStrength);
  stagetest::ExpectStageCode([&] { MarkReliableBlocks(*codex); }, -5);  // no plane 32
  auto bare = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { MarkReliableBlocks(*bare); }, -5);  // stage 4 finds no plane 33
}

}  // namespace
