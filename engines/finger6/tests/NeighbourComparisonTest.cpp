#include <gtest/gtest.h>

#include <memory>

#include "NeighbourPair.h"

namespace finger6 {
namespace {

using test::Pair;

TEST(Finger6NeighbourComparison, HitsScoreAndEmpties) {
  Pair p(4);
  Pair::set(*p.b, 6, 5, 1, 100);  // slot 6 of j occupied, empty in i
  Pair::set(*p.b, 5, 0, 0, 0);
  NeighbourResult r = p.compare();
  EXPECT_EQ(r.hits, 4);
  EXPECT_EQ(r.misses, 0);
  EXPECT_EQ(r.empties, 3) << "slots 4 and 5 (empty in j) and slot 6 (empty in i)";
  // Each hit: (10 + 10 + 20) x (tol - 0) = 400.
  EXPECT_EQ(r.score, 1600);
  EXPECT_EQ(r.pairs[0], 400u * 65536 + 1 * 256 + 1);

  p.matrix->at(2).at(2) = 0;  // slot 1: not admissible -> miss
  Pair::set(*p.a, 2, 5, 3, 115);  // slot 2: |dA - dB| = 15 > 100 / 8 + 10 -> miss
  r = p.compare();
  EXPECT_EQ(r.hits, 2);
  EXPECT_EQ(r.misses, 2);
  EXPECT_EQ(r.score, 800 * 2 / 4);
  // The walk without the matrix counts slot 1 again.
  EXPECT_EQ(p.compare(SlotWalk::AllSlots).hits, 3);
  // The loose walk divides weights by 8.
  p.context.relaxMatrix = true;
  EXPECT_EQ(p.compare(SlotWalk::Loose).pairs[0] >> 16, 400u / 8);

  // A neighbour index at or above the side's count is an empty slot.
  Pair q(3);
  Pair::set(*q.a, 0, 5, 200, 100);
  r = q.compare();
  EXPECT_EQ(r.hits, 2);
  EXPECT_EQ(r.empties, 1);
}

TEST(Finger6NeighbourComparison, SevenMissesBeforeTheSecondHitAbandon) {
  Pair p(12);
  for (int k = 1; k <= 7; ++k) Pair::set(*p.a, k, 6, k + 1, 100);  // type 6 against 5: C1 says no
  NeighbourResult r = p.compare();
  EXPECT_EQ(r.hits, 0);
  EXPECT_EQ(r.misses, 16);
  EXPECT_EQ(r.empties, 0);
  EXPECT_EQ(r.pairCount, 0);
  Pair::set(*p.a, 7, 5, 8, 100);  // six misses only
  r = p.compare();
  EXPECT_EQ(r.hits, 6);
  EXPECT_EQ(r.misses, 6);
  // The all-slots walk gives up after more than five.
  EXPECT_EQ(p.compare(SlotWalk::AllSlots).misses, 16);
}

TEST(Finger6NeighbourComparison, DistanceEdgesAndContinuation) {
  // A's slot 3 is past a ridge end (relation 1): j (kind 1) continues in P2[7][3].
  Pair p(6);
  const int k = 3;
  const int k2 = kSlotContinuation[7][k];
  ASSERT_GE(k2, 0);
  p.a->slotRelation[0][k] = 1;
  p.b->slotRelation[0][k2] = 1;
  Pair::set(*p.b, k2, 3, 6, 104);  // C2[5][3] = 1, |100 - 104| < tol
  ASSERT_EQ(matcherTables().c2[5][3], 1);

  // Exactly tol apart: weight 0, a miss without the continuation.
  Pair::set(*p.b, k, 5, k + 1, 110);
  NeighbourResult r = p.compare();
  EXPECT_EQ(r.misses, 1);
  EXPECT_EQ(r.hits, p.b->occupiedCount[0] - 1);

  // 15 apart, within 115 / 8 + tol: a negative weight, so the continuation pairs a with b2.
  Pair::set(*p.b, k, 5, k + 1, 115);
  r = p.compare();
  EXPECT_EQ(r.misses, 0);
  bool continued = false;
  for (int n = 0; n < r.pairCount; ++n) continued |= (r.pairs[n] & 0xFFFF) == std::uint32_t((k + 1) << 8 | 6);
  EXPECT_TRUE(continued) << "neighbour 4 of A paired with neighbour 6 of B";
  // In the continuation the difference must stay strictly below tol.
  // (Slot k2 itself continues back through slot 3 the same way, so both miss.)
  Pair::set(*p.b, k2, 3, 6, 110);
  EXPECT_EQ(p.compare().misses, 2);
}

TEST(Finger6NeighbourComparison, Kind72ClassesAndDirections) {
  Pair p(1);
  p.context.stageKind = 72;
  p.context.ta = 35;
  Pair::set(*p.a, 0, 5, 1, 100);  // class 1
  Pair::set(*p.b, 0, 6, 1, 100);  // class 2
  EXPECT_EQ(p.compare().hits, 0) << "class 1 never pairs with class 2";
  Pair::set(*p.b, 0, 9, 1, 100);  // class 1, C1[5][9] = 0 but kind 72 compares classes
  EXPECT_EQ(p.compare().hits, 1);

  // Relative directions 36 degrees apart: beyond ta, within 2 ta when flagged.
  p.aligned->direction[0] = 100, p.aligned->direction[1] = 50;  // rA = 50
  p.b->direction[0] = 100, p.b->direction[1] = 14;             // rB = 86
  EXPECT_EQ(p.compare().hits, 0);
  p.b->flag[1] = 1;
  NeighbourResult r = p.compare();
  EXPECT_EQ(r.hits, 1);
  // (10 + 10 + 20) x (tol - 0 + ((35 - 36) >> 1)) = 40 x 9.
  EXPECT_EQ(r.pairs[0] >> 16, 360u);
}

TEST(Finger6NeighbourComparison, MaskAgreement) {
  Pair p(0);
  p.a->presentMask[0][2] = 0b1111, p.a->typeMask[0][2] = 0b0011;
  p.b->presentMask[0][0] = 0b0111, p.b->typeMask[0][0] = 0b0001;
  // Common 0b0111; weight bits differ at bit 1 only: 2 - 1.
  EXPECT_EQ(maskAgreement(ComparisonSides{*p.a, *p.b, *p.aligned, *p.matrix}, 0, 0, 2), 1);
}

// Kinds differ (A 1, B 0): rows 0 and 1. j's slot 0 is read from i's slot
// P1[0][0] = 2 under row 0 and from P1[1][0] = 3 under row 1.
TEST(Finger6NeighbourComparison, BestSlotOrder) {
  Pair p(0);
  p.a->count = p.b->count = 2;
  p.b->kind[0] = 0;
  Pair::set(*p.b, 0, 5, 1, 100);
  Pair::set(*p.a, 2, 5, 1, 100);
  int row = -9;
  EXPECT_EQ(compareUnderBestOrder(ComparisonSides{*p.a, *p.b, *p.aligned, *p.matrix}, p.context, SlotWalk::Full, row).hits, 1);
  EXPECT_EQ(row, 0);
  Pair::set(*p.a, 3, 5, 1, 100);  // equal scores keep row 0
  std::ignore = compareUnderBestOrder(ComparisonSides{*p.a, *p.b, *p.aligned, *p.matrix}, p.context, SlotWalk::Full, row);
  EXPECT_EQ(row, 0);
  Pair::set(*p.a, 2, 6, 1, 100);  // row 0 now misses
  std::ignore = compareUnderBestOrder(ComparisonSides{*p.a, *p.b, *p.aligned, *p.matrix}, p.context, SlotWalk::Full, row);
  EXPECT_EQ(row, 1);
  // Equal kinds of kind 1: the identity only.
  p.b->kind[0] = 1;
  std::ignore = compareUnderBestOrder(ComparisonSides{*p.a, *p.b, *p.aligned, *p.matrix}, p.context, SlotWalk::Full, row);
  EXPECT_EQ(row, kIdentityOrder);

  // Quick rejection: 4 agreeing slots pass, 3 do not; kinds differ read positions 1 and 2.
  const ComparisonSides sides{*p.a, *p.b, *p.aligned, *p.matrix};
  p.b->presentMask[0][0] = 0b1111;
  p.a->presentMask[0][0] = 0b0111;
  EXPECT_FALSE(passesMaskAgreement(sides, 0, 0));
  p.a->presentMask[0][0] = 0b1111;
  EXPECT_TRUE(passesMaskAgreement(sides, 0, 0));
  p.b->kind[0] = 0;
  EXPECT_FALSE(passesMaskAgreement(sides, 0, 0));
  p.a->presentMask[0][2] = 0b1111;
  EXPECT_TRUE(passesMaskAgreement(sides, 0, 0));
}

}  // namespace
}  // namespace finger6
