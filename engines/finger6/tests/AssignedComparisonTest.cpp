#include <gtest/gtest.h>

#include <vector>

#include "NeighbourPair.h"
#include "finger6/match/AssignedComparison.h"

namespace finger6 {
namespace {

using test::Pair;

TEST(Finger6AssignedComparison, NeighbourVote) {
  Assignment m;
  m.clear();
  m.partnerOfA[1] = 1;
  m.partnerOfA[2] = 7;
  m.partnerOfB[8] = 3;
  m.partnerOfA[4] = kExcludedMinutia;
  m.partnerOfA[5] = -3;  // any other negative value excludes too
  struct Case {
    int a, typeA, b, typeB, vote;
  };
  for (const Case& c : {Case{1, 0, 1, 5, 0}, {1, 5, 1, 0, 0},  // an empty type
                        {4, 5, 1, 5, 0}, {5, 5, 1, 5, 0},     // a excluded
                        {3, 5, 1, 5, -1},                     // a free
                        {1, 5, 1, 5, 1}, {1, 5, 1, 6, -1},    // a on b: C1 decides
                        {2, 5, 9, 5, 0}, {2, 5, 8, 5, -1}}) {  // a elsewhere: b free or taken
    EXPECT_EQ(neighbourVote(m, c.a, c.typeA, c.b, c.typeB), c.vote) << c.a << " " << c.typeA << " " << c.b << " " << c.typeB;
  }
}

TEST(Finger6AssignedComparison, VotesEntriesAndContinuation) {
  // Kind 1 on both sides: identity order, slot positions of row 7, sides 0, 0, 1, 2, 3.
  Pair p(5);
  Assignment m;
  m.clear();
  m.partnerOfA[1] = 1, m.partnerOfA[2] = 2;  // slots 0 and 1 agree
  m.partnerOfA[4] = 3;                        // slot 3: a elsewhere, b free: 0
  m.partnerOfA[5] = 4;                        // slot 4: a elsewhere, b free: 0
  // Slot 2: a is free (-1); its continuation (i's relation 1, j's 0) reaches
  // j's slot P2[7][2] = 1 holding b = 2, but a = 3 is still free: stays -1.
  p.a->slotRelation[0][2] = 1;
  p.b->slotRelation[0][1] = 1;
  // Slot 3: i's relation 0, j's 1: i's slot P2[7][3] = 4 holds a = 5, on b = 4: +1, side swapped.
  p.b->slotRelation[0][3] = 1;
  p.a->slotRelation[0][4] = 1;
  // Slot 4: i's relation 1, j's 0: j's slot P2[7][4] = 3 holds b = 4, a = 5 is on it: +1.
  const AssignedResult r =
      compareNeighboursAssigned(ComparisonSides{*p.a, *p.b, *p.aligned, *p.matrix}, p.context, m, kIdentityOrder);
  ASSERT_EQ(r.entryCount, 5);
  // Every pair weighs 10 + 10 + (10 + 10).
  EXPECT_EQ(r.positive, 4 * 40);
  EXPECT_EQ(r.negative, 40);
  EXPECT_EQ(r.total, 5 * 40);
  struct Expected {
    int a, vote, ridgeB, ridgeA, side;
  };
  // Ridge difference |ridge + correction[side & 1][5]|: +1 on sides 0 and 2, -1 on 1 and 3.
  const std::vector<Expected> expected = {{1, 1, 1, 1, 0},   // 0.0 both
                                          {2, 1, 2, 2, 0},   // 0.1 both
                                          {3, -1, 0, 0, 1},  // 1.1 both: side 1 corrects by -1
                                          {5, 1, 2, 0, 3},   // j's 2.1, i's 3.1; side 2 swapped to 3
                                          {5, 1, 2, 0, 3}};  // j's 2.1 (slot 3), i's 3.1 (slot 4)
  for (int e = 0; e < r.entryCount; ++e) {
    const AgreementEntry& got = r.entries[std::size_t(e)];
    EXPECT_EQ(got.i, 0);
    EXPECT_EQ(got.typeA, 5);
    EXPECT_EQ(got.a, expected[std::size_t(e)].a) << e;
    EXPECT_EQ(got.vote, expected[std::size_t(e)].vote) << e;
    EXPECT_EQ(got.side, expected[std::size_t(e)].side) << e;
    EXPECT_EQ(got.ridgeDifferenceB, expected[std::size_t(e)].ridgeB) << e;
    EXPECT_EQ(got.ridgeDifferenceA, expected[std::size_t(e)].ridgeA) << e;
  }

  // A slot neighbour beyond side A's count is an empty slot: no vote.
  Pair q(3);
  Pair::set(*q.a, 0, 5, 200, 100);
  Assignment all;
  all.clear();
  for (int k = 1; k <= 3; ++k) all.partnerOfA[std::size_t(k)] = std::int16_t(k);
  const AssignedResult s =
      compareNeighboursAssigned(ComparisonSides{*q.a, *q.b, *q.aligned, *q.matrix}, q.context, all, kIdentityOrder);
  EXPECT_EQ(s.entryCount, 2);
  EXPECT_EQ(s.positive, 80);
}

AgreementEntry Entry(int i, int a, int type, int vote, int ridgeB, int ridgeA) {
  return AgreementEntry{i, a, type, vote, ridgeB, ridgeA, 0};
}

TEST(Finger6AssignedComparison, AgreementSummary) {
  std::vector<AgreementEntry> entries = {
      Entry(0, 1, 5, 1, 1, 1),   // diff 0, pair {0, 1}
      Entry(0, 2, 5, 1, 2, 1),   // diff 1, pair {0, 2}
      Entry(0, 3, 6, -1, 0, 0),  // N
      Entry(1, 0, 5, 1, 0, 0),   // diff 0, pair {0, 1} again
      Entry(2, 3, 2, 1, 9, 0),   // label 2 on minutia 3 sets types 5 and 2 aside
      Entry(1, 2, 6, 1, 9, 0),   // label 4 on minutia 2 sets types 6 and 1 aside
  };
  std::vector<std::int8_t> labels(kMaxSideMinutiae, -1);
  labels[3] = 2, labels[2] = 4;
  const AgreementSummary s = summariseAgreements(entries, labels, 4);
  EXPECT_EQ(entries[4].vote, 0);
  EXPECT_EQ(entries[5].vote, 0);
  EXPECT_EQ(entries[1].vote, 1) << "type 5 under label 4 stays";
  EXPECT_EQ(s.positives, 3);
  EXPECT_EQ(s.negatives, 1);
  EXPECT_EQ(s.ridgeDifference, 1);
  // Minutia 0: count 3, sum 1; minutia 1: 2, 0; minutia 2: 1, 1. G = 2 (means
  // 0.33 and 0), C = 6, S = 2: (2 x 3 + 3 x 2 + 6 - 2 x 2 - 4 x 1 / 4) / 20.
  EXPECT_FLOAT_EQ(s.ratio, 13.0f / 20.0f);
  EXPECT_EQ(summariseAgreements(entries, labels, 0).ratio, 0.0f) << "no side-A minutia";
}

}  // namespace
}  // namespace finger6
