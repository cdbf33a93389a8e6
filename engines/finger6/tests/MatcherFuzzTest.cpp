// Mutated format-0 templates through the matcher's side preparation and its
// comparisons. The normal suite runs a few thousand and a few hundred
// rounds; FINGER6_FUZZ_ROUNDS and FINGER6_COMPARE_FUZZ_ROUNDS widen them for
// the sanitizer build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "FuzzMutation.h"
#include "MatcherFixtures.h"
#include "finger6/match/CCompar.h"
#include "finger6/match/MatcherSides.h"
#include "finger6/match/PrintCoverage.h"

namespace finger6 {
namespace {

// Feeds damaged payloads to the matcher and checks that counts stay within their limits. Both
// tests loop alike: pack a random fixture now and then, mutate copies of it, skip what preparation
// refuses with a nonzero result, and run the later stages on the rest. Many results are dropped on
// purpose, since there the run itself is the test. The tables and the CCompar object outlive a
// round, so each template is prepared over what an earlier one left. A closing check demands that
// enough rounds got past preparation.
TEST(Finger6MatcherFuzz, MutatedTemplatesThroughSidePreparation) {
  std::mt19937 rng(unsigned(test::Setting("FINGER6_FUZZ_SEED", 1)));
  const test::Budget budget(3000);
  // Header fields of the payload, and the body's lengths and section offsets.
  std::vector<std::size_t> fields = {4, 5, 8, 9, 11, 25, 31, 32, 33, 52, 54};
  // Adds every byte offset from the body's kLength178 up to the start of its sections, shifted by
  // the header size because mutations act on the whole payload.
  for (std::size_t at = kTemplateHeaderSize + body::kLength178; at < kTemplateHeaderSize + kBodySectionsStart; ++at)
    fields.push_back(at);
  auto side = std::make_unique<MinutiaTable>();
  DecodedTemplate work(kMatcherMinutiae);
  std::vector<std::uint8_t> seed;
  long accepted = 0, round = 0;
  for (; budget.more(round); ++round) {
    // Round 0 also meets this condition, so `seed` is filled before its first use.
    if (round % 50 == 0) seed = test::RandomFixture(rng).payload();
    std::vector<std::uint8_t> payload = seed;
    for (int i = 0, n = 1 + int(rng() % 3); i < n; ++i) test::Mutate(payload, rng, fields);
    SingularPointRecord record;
    if (buildSingularRecord(payload, record) != 0) continue;
    ASSERT_LE(record[sr::kCoreCount], 3);
    ASSERT_LE(record[sr::kDeltaCount], 3);
    if (buildMinutiaTable(payload, record, *side, work) != 0) continue;
    ++accepted;
    ASSERT_LE(side->count, kMaxSideMinutiae);
    buildOccupiedLists(*side);
    // Both preparations run on the same table, side B's on top of what side A's left.
    prepareSideA(record, *side);
    prepareSideB(record, *side);
    for (std::int32_t i = 0; i < side->count; ++i) {
      ASSERT_LE(side->slotCount[i], kNeighbourSlots);
      ASSERT_LE(side->occupiedCount[i], side->slotCount[i]);
    }
    // Mask sizes count cells of 8 pixels, so 4 cells span 32; the probes run from -2000 to 1999
    // and so also fall outside the mask.
    const PrintMask mask{side->mask, side->maskWidth * 8, side->maskHeight * 8};
    std::ignore = nearPrintEdge(mask, int(rng() % 4000) - 2000, int(rng() % 4000) - 2000);
  }
  std::printf("rounds %ld, whole after mutation %ld\n", round, accepted);
  // With 3000 rounds, more than 150 must get through, or the checks above would pass while testing
  // almost nothing.
  EXPECT_GT(accepted, round / 20) << "mutations should leave some templates whole";
}

// Both sides from mutated templates (side B mutated from the same seed)
// through every comparison operation; slot neighbours, positions and masks
// come from damaged bodies.
TEST(Finger6MatcherFuzz, MutatedTemplatesThroughComparisons) {
  // The added 1 gives this test a different random stream from the first one under the same
  // setting.
  std::mt19937 rng(unsigned(test::Setting("FINGER6_FUZZ_SEED", 1)) + 1);
  const long rounds = test::Setting("FINGER6_COMPARE_FUZZ_ROUNDS", 1000);
  const test::Budget budget(rounds);
  std::vector<std::size_t> fields = {4, 5, 8, 9, 11, 25, 31, 32, 33, 52, 54};
  auto c = std::make_unique<CCompar>();
  std::vector<std::uint8_t> seed;
  long compared = 0, round = 0;
  for (; round < rounds && budget.more(0); ++round) {
    if (round % 20 == 0) seed = test::RandomFixture(rng).payload();
    std::vector<std::uint8_t> a = seed, b = seed;
    test::Mutate(a, rng, fields);
    if (rng() % 2) test::Mutate(b, rng, fields);
    if (c->prepareSideA(a) != 0 || c->prepareSideB(b) != 0) continue;
    ++compared;
    const MinutiaTable &A = c->sideA.table, &B = c->sideB.table;
    std::vector<MinutiaPair> pairs;
    // Pairs equal indices up to the smaller count: 40 and 35 minutiae give (0, 0) to (34, 34). No
    // index repeats on either side.
    for (int k = 0; k < std::min(A.count, B.count); ++k) pairs.push_back({std::uint8_t(k), std::uint8_t(k)});
    AlignmentHypothesis& h = c->hypotheses[0];
    if (!pairs.empty())
      estimateAlignmentFromPairs(pairs, A, B, c->sideA.record[sr::kRidgePeriod], c->sideB.record[sr::kRidgePeriod], h);
    transformSideA(h, A, c->alignedA);
    PairContext stage;
    // Five eighths of side B's ridge period in whole numbers: 80 gives 50, 84 gives 52.
    stage.tol = c->sideB.record[sr::kRidgePeriod] * 5 / 8;
    stage.stageKind = rng() % 2 ? 72 : 73;
    stage.maskFlag = rng() % 2;
    stage.relaxMatrix = rng() % 2;
    // Has to come before the two scoring calls, which read the candidates and the matrix passed
    // here.
    std::ignore = collectAlignedCandidates(h, A, c->alignedA, B, c->sideB.record[sr::kRidgePeriod], c->candidates,
                                           c->matrix);
    std::ignore = scoreAlignedCandidates(c->sides(), stage, h, rng() % 2, c->candidates, c->evidence);
    std::ignore = scoreAllCandidates(c->sides(), c->matrix, stage, c->candidates, c->evidence);
    // These would otherwise carry pairs from the previous round, whose indices may not exist in
    // the current tables.
    c->running = RunningAlignment{};
    c->support.count = 0;
    c->assignment.clear();
    for (const auto& [i, j] : pairs) {
      // Both directions are written together so the two partner arrays agree. Acceptance below is
      // drawn separately, so a pair can be assigned without being accepted, or the reverse.
      if (rng() % 2) c->assignment.partnerOfA[i] = std::int16_t(j), c->assignment.partnerOfB[j] = std::int16_t(i);
      if (rng() % 3 == 0) c->running.acceptPair(i, j, c->alignedA, B);
    }
    c->agreementCount = 0;
    // Testing both counts here keeps the modulo below from dividing by zero when a template has no
    // minutiae.
    for (int k = 0; k < 8 && A.count > 0 && B.count > 0; ++k) {
      PairContext p = stage;
      p.i = int(rng() % std::uint32_t(A.count)), p.j = int(rng() % std::uint32_t(B.count));
      pairEvidence(c->sides(), stage, p.i, p.j, c->evidence, c->running, c->support);
      // The last argument ranges from -1 to 5.
      const AssignedResult r = compareNeighboursAssigned(c->sides(), p, c->assignment, int(rng() % 7) - 1);
      for (int e = 0; e < r.entryCount; ++e) c->agreements[std::size_t(c->agreementCount++)] = r.entries[std::size_t(e)];
    }
    // The span ends at agreementCount, so entries left by earlier rounds stay out of the summary.
    std::ignore = summariseAgreements(std::span<AgreementEntry>(c->agreements.data(), std::size_t(c->agreementCount)),
                                      c->pairingLabels, A.count);
    std::ignore = c->running.refineAlignment(rng() % 2, rng() % 2, c->alignedA, A.count, B, c->refinedA);
    std::ignore = transformPoint(c->running, h, int(rng() % 4000) - 2000, int(rng() % 4000) - 2000);
    ASSERT_LE(c->support.count, SupportList::kCapacity);
    ASSERT_LE(c->evidence.size(), kMaxEvidence);
  }
  std::printf("rounds %ld, compared %ld\n", round, compared);
  EXPECT_GT(compared, round / 20);
}

}  // namespace
}  // namespace finger6
