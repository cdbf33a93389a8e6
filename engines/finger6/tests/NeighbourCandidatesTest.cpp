#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "finger6/match/NeighbourCandidates.h"

namespace finger6 {
namespace {

// Both sides hold the same n minutiae (kind 1, weight 30, direction 0). The
// first `ringed` form a ring: slot k of minutia m holds m + k + 1 (mod
// ringed), type 5, at a distance that grows by half per minutia, so that
// with tol 10 only a minutia and its own copy agree. The rest have no slots.
struct Ring {
  std::unique_ptr<MinutiaTable> a = std::make_unique<MinutiaTable>(), b = std::make_unique<MinutiaTable>();
  std::unique_ptr<AlignedCopy> aligned = std::make_unique<AlignedCopy>();
  std::unique_ptr<AdmissibleMatrix> matrix = std::make_unique<AdmissibleMatrix>();
  std::unique_ptr<CandidateLists> lists = std::make_unique<CandidateLists>();
  std::unique_ptr<EvidenceList> evidence = std::make_unique<EvidenceList>();
  PairContext stage;

  Ring(int n, int ringed) {
    for (MinutiaTable* t : {a.get(), b.get()}) {
      t->count = n;
      for (int m = 0; m < n; ++m) {
        t->kind[m] = 1, t->weight[m] = 30;
        if (m >= ringed) continue;
        for (int k = 0; k < 4; ++k) {
          t->slotType[m][k] = 5;
          t->slotIndex[m][k] = std::uint8_t((m + k + 1) % ringed);
          t->slotDistance[m][k] = std::uint16_t(std::lround(64 * std::pow(1.5, m)));
        }
        t->slotCount[m] = 4;
      }
      buildOccupiedLists(*t);
      buildNeighbourMasks(*t);
    }
    stage.tol = 10;
    stage.maskFlag = true;
  }
  ComparisonSides sides() const { return ComparisonSides{*a, *b, *aligned, *matrix}; }
  int scoreAll() { return scoreAllCandidates(sides(), *matrix, stage, *lists, *evidence); }
};

TEST(Finger6NeighbourCandidates, EachMinutiaFindsItsCopy) {
  Ring r(6, 6);
  ASSERT_EQ(r.scoreAll(), 0);
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(r.lists->count(i), 1) << i;
    EXPECT_EQ(r.lists->at(i, 0).index, i);
    // H' = 4, E = 0: (16 x 4 x (30 + 30)) >> 3.
    EXPECT_EQ(r.lists->at(i, 0).strength, 480);
    EXPECT_EQ((*r.matrix)[std::size_t(i)][std::size_t(i)], 1);
    EXPECT_EQ((*r.matrix)[std::size_t(i)][std::size_t((i + 1) % 6)], 0);
    EXPECT_EQ(r.evidence->first(i, i), 4 * i);
    EXPECT_EQ(r.evidence->firstOfMinutia(i), 4 * i);
  }
  ASSERT_EQ(r.evidence->size(), 24);
  // Each neighbour pair weighs (30 + 30 + 60) x (tol - 0), times H'.
  EXPECT_EQ((*r.evidence)[0].weight, 1200 * 4);
  EXPECT_EQ((*r.evidence)[0].seed, 0);
  EXPECT_EQ((*r.evidence)[5].seed, 1 * 256 + 1);
}

TEST(Finger6NeighbourCandidates, ResultByCoverage) {
  struct Case {
    int n, ringed, light, result;
  };
  // With candidates: at least 5 and at least half of those not light (weight below 22).
  for (const Case& c : {Case{4, 4, 0, -1}, {12, 5, 0, -1}, {12, 5, 2, 0}, {10, 5, 0, 0}, {0, 0, 0, -1}}) {
    Ring r(c.n, c.ringed);
    for (int k = 0; k < c.light; ++k) r.a->weight[std::size_t(c.n - 1 - k)] = 21;
    EXPECT_EQ(r.scoreAll(), c.result) << c.n << " " << c.ringed << " " << c.light;
  }
}

TEST(Finger6NeighbourCandidates, MaskRejectionAndEvidenceDirections) {
  Ring r(6, 6);
  for (MinutiaTable* t : {r.a.get(), r.b.get()})
    for (auto& masks : t->presentMask) masks.fill(0);
  EXPECT_EQ(r.scoreAll(), -1) << "no mask agreement: no candidate";
  r.stage.maskFlag = false;
  EXPECT_EQ(r.scoreAll(), 0);

  // Minutia 1 of side A turned by 60: the candidates stay, the evidence of
  // seed 1 and of the four seeds with neighbour 1 goes (ta 35).
  Ring t(6, 6);
  t.aligned->direction[1] = 60;
  ASSERT_EQ(t.scoreAll(), 0);
  EXPECT_EQ(t.lists->count(1), 1);
  EXPECT_EQ(t.evidence->size(), 24 - 8);
  EXPECT_EQ(t.evidence->first(1, 1), kEvidenceNotComputed);
  // Flagged, the limit doubles to 70.
  t.a->flag[1] = 1;
  ASSERT_EQ(t.scoreAll(), 0);
  EXPECT_EQ(t.evidence->size(), 24);
}

TEST(Finger6NeighbourCandidates, RescoringAlignedCandidates) {
  for (bool keepStrength : {false, true}) {
    Ring r(6, 6);
    r.stage.maskFlag = false;
    for (auto& row : *r.matrix) row.fill(1);
    r.lists->clear();
    for (int i = 0; i < 6; ++i) {
      r.lists->begin(i);
      for (int j : {(i + 1) % 6, i, (i + 2) % 6}) r.lists->append(i, j, 100);
    }
    const AlignmentHypothesis h{0, 0, 0, 0, 0, 1.0f, 50, 42};
    ASSERT_EQ(scoreAlignedCandidates(r.sides(), r.stage, h, keepStrength, *r.lists, *r.evidence), 0);
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(r.lists->count(i), 1) << i;
      EXPECT_EQ(r.lists->at(i, 0).index, i);
      EXPECT_EQ(r.lists->at(i, 0).strength, 100 + 480);
      // The dropped ones behind it, marked, in their former order; four
      // misses and no hit take (0 + (0 - 2) x 16) x 60 x 4 / 32 = 240.
      EXPECT_EQ(r.lists->at(i, 1).index, (i + 1) % 6 + 256);
      EXPECT_EQ(r.lists->at(i, 2).index, (i + 2) % 6 + 256);
      EXPECT_EQ(r.lists->at(i, 1).strength, keepStrength ? 100 : 100 - 240);
    }
    EXPECT_EQ(r.evidence->size(), 24);
  }
  // Only three minutiae keep candidates: coverage -2.
  Ring r(6, 6);
  r.stage.maskFlag = false;
  for (auto& row : *r.matrix) row.fill(1);
  r.lists->clear();
  for (int i = 0; i < 6; ++i) {
    r.lists->begin(i);
    r.lists->append(i, i < 3 ? i : (i + 1) % 6, 100);
  }
  EXPECT_EQ(scoreAlignedCandidates(r.sides(), r.stage, AlignmentHypothesis{}, false, *r.lists, *r.evidence),
            kCoverageTooFew);
}

TEST(Finger6NeighbourCandidates, PairEvidenceOncePerSeed) {
  Ring r(6, 6);
  r.stage.relaxMatrix = true;
  RunningAlignment running;
  SupportList support;
  pairEvidence(r.sides(), r.stage, 0, 0, *r.evidence, running, support);
  ASSERT_EQ(r.evidence->size(), 4);
  EXPECT_EQ(r.evidence->first(0, 0), 0);
  ASSERT_EQ(support.count, 4);
  // The loose walk divides by 8: (120 x 10) >> 3, times H' = 4.
  EXPECT_EQ(support.entries[0].weight, 600);
  EXPECT_EQ(support.entries[0].a, support.entries[0].b);
  // Again: nothing new is computed, the same evidence adds to the same entries.
  pairEvidence(r.sides(), r.stage, 0, 0, *r.evidence, running, support);
  EXPECT_EQ(r.evidence->size(), 4);
  EXPECT_EQ(support.count, 4);
  EXPECT_EQ(support.entries[0].weight, 1200);

  // A seed without hits: computed, no evidence.
  pairEvidence(r.sides(), r.stage, 0, 1, *r.evidence, running, support);
  EXPECT_EQ(r.evidence->first(0, 1), kEvidenceNone);
  EXPECT_EQ(r.evidence->size(), 4);

  // Neighbours used by accepted pairs are left out.
  running.acceptPair(1, 1, *r.aligned, *r.b);
  SupportList fresh;
  pairEvidence(r.sides(), r.stage, 5, 5, *r.evidence, running, fresh);  // neighbours 0, 1, 2, 3
  EXPECT_EQ(fresh.count, 3);
  // A full support list takes nothing more.
  SupportList full;
  full.count = SupportList::kCapacity;
  pairEvidence(r.sides(), r.stage, 2, 2, *r.evidence, running, full);
  EXPECT_EQ(full.count, SupportList::kCapacity);
  EXPECT_GE(r.evidence->first(2, 2), 0) << "its evidence is still recorded";
}

}  // namespace
}  // namespace finger6
