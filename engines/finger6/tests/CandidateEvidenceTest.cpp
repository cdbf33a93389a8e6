/*
 * Tests how the support for a candidate is reduced to distinct pairs, how that decides whether the
 * candidate stays and what strength it gets, and how evidence is stored. Hand-made neighbour
 * results go through deduplicateSupport or scoreAlignedCandidate, with counts chosen on both sides
 * of the limits. The evidence list is tested separately, up to its last free place.
 */
#include <gtest/gtest.h>

#include <memory>

#include "finger6/match/CandidateEvidence.h"

namespace finger6 {
namespace {

// Packs each pair as weight, a and b from the high bits down, so a and b must stay below 256. The
// hit count is independent of the number of pairs listed.
NeighbourResult Result(int hits, int misses, int empties, std::initializer_list<std::array<std::uint32_t, 3>> pairs) {
  NeighbourResult r;
  r.hits = hits, r.misses = misses, r.empties = empties, r.slotCount = hits + misses + empties;
  for (const auto& [w, a, b] : pairs) r.pairs[r.pairCount++] = w << 16 | a << 8 | b;
  return r;
}

TEST(Finger6CandidateEvidence, Deduplication) {
  // (1, 2) twice: weights add up; (1, 5) repeats a with another partner: a miss.
  const SupportSummary s = deduplicateSupport(Result(4, 1, 2, {{30, 1, 2}, {50, 3, 4}, {20, 1, 2}, {10, 1, 5}}));
  ASSERT_EQ(s.takenCount, 2);
  EXPECT_EQ(s.taken[0], 50u << 16 | 3 << 8 | 4);
  EXPECT_EQ(s.taken[1], 50u << 16 | 1 << 8 | 2);
  EXPECT_EQ(s.misses, 2);
  // Gives 3 although two pairs are taken: the merged repeat of (1, 2) still counts as support, and
  // only (1, 5) is lost.
  EXPECT_EQ(s.hPrime, 7 - 2 - 2);
  EXPECT_EQ(s.empties, 2);

  // Under the used-flags rule (1, 4) finds 1 and 4 both taken: its weight goes to 1's pair.
  const NeighbourResult r = Result(4, 0, 0, {{50, 1, 2}, {40, 3, 4}, {30, 1, 4}, {20, 1, 5}});
  const SupportSummary used = deduplicateSupport(r, RepeatRule::BothUsed);
  ASSERT_EQ(used.takenCount, 2);
  EXPECT_EQ(used.taken[0], 80u << 16 | 1 << 8 | 2);
  EXPECT_EQ(used.misses, 1) << "(1, 5): only a is taken";
  EXPECT_EQ(deduplicateSupport(r).misses, 2) << "by pairs, (1, 4) is a miss too";
}

TEST(Finger6CandidateEvidence, KeepOrDropAnAlignedCandidate) {
  const auto pairs = {std::array<std::uint32_t, 3>{9, 1, 1}, {9, 2, 2}, {9, 3, 3}, {9, 4, 4}};
  NeighbourResult r = Result(4, 12, 0, pairs);
  CandidateOutcome o = scoreAlignedCandidate(r, 30, 20, 100, 1, false);
  EXPECT_TRUE(o.keep) << "4 hits, 12 misses";
  EXPECT_EQ(o.support.hPrime, 4);
  // 64 x 50 = 3200, shifted right by 3 is 400, so the strength rises from 100 to 500.
  EXPECT_EQ(o.strength, 100 + ((16 * 4 + 0) * 50 >> 3));
  EXPECT_FALSE(o.recordEvidence) << "H' 4 < 12 - 1";

  r = Result(4, 13, 0, pairs);
  o = scoreAlignedCandidate(r, 30, 20, 100, 1, false);
  EXPECT_FALSE(o.keep) << "4 hits, 13 misses";
  // Failed: (E + (hits - 2) x 16) x (wA + wB) x 4 / 32 = 32 x 50 x 4 / 32.
  EXPECT_EQ(o.strength, 100 + 200);
  EXPECT_EQ(scoreAlignedCandidate(r, 30, 20, 100, 1, true).strength, 100);
  // Rounded toward zero: (3 - 32) x 50 x 4 / 32 = -181.25.
  EXPECT_EQ(scoreAlignedCandidate(Result(0, 0, 3, {}), 30, 20, 0, 1, false).strength, -181);

  // Repeated partners turn into misses and can drop a candidate that passed the first test.
  r = Result(4, 10, 0, {{9, 1, 1}, {8, 1, 2}, {7, 2, 3}, {6, 3, 4}});
  // (1, 3) would be a fifth partner case; here (1, 2) repeats a after (1, 1), raising the misses
  // from 10 to 11 and leaving 3 of 14 slots as support.
  o = scoreAlignedCandidate(r, 30, 20, 0, 1, false);
  EXPECT_EQ(o.support.misses, 11);
  EXPECT_FALSE(o.keep);

  r = Result(6, 2, 1, {{9, 1, 1}, {9, 2, 2}, {9, 3, 3}});
  o = scoreAlignedCandidate(r, 30, 20, 0, 1, false);
  EXPECT_TRUE(o.keep && o.recordEvidence);
}

TEST(Finger6CandidateEvidence, EvidenceListIsBounded) {
  auto list = std::make_unique<EvidenceList>();
  EXPECT_EQ(list->first(3, 4), kEvidenceNotComputed);
  list->markComputed(3, 4);
  EXPECT_EQ(list->first(3, 4), kEvidenceNone);
  // Fills all places but one. Seeds repeat after 200 records, and none is (3, 4), whose first
  // record is therefore the last place.
  for (int k = 0; k < kMaxEvidence - 1; ++k) ASSERT_TRUE(list->record(k % 200, 7, 1, 2, k));
  ASSERT_TRUE(list->record(3, 4, 5, 6, 99)) << "the 5000th";
  EXPECT_EQ(list->first(3, 4), kMaxEvidence - 1);
  EXPECT_FALSE(list->record(3, 4, 7, 8, 100)) << "the 5001st";
  EXPECT_EQ(list->size(), kMaxEvidence);
  EXPECT_EQ(list->first(3, 4), kMaxEvidence - 1);
  EXPECT_EQ((*list)[kMaxEvidence - 1].seed, 3 * 256 + 4);
  // Records 200, 400 and so on share this seed pair, yet the first one stays at index 0.
  EXPECT_EQ(list->first(0, 7), 0);
}

}  // namespace
}  // namespace finger6
