// The minutia match's rules, the matcher holder, the finger matcher with its
// fusion, and the engine's load and match on small templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "MatcherFixtures.h"
#include "finger6/SdkEngine.h"
#include "finger6/match/FingerMatcher.h"

namespace finger6 {
namespace {

// Checks the matcher from its outer codes down to single pairing rules. One small three-minutia
// payload serves as both probe and gallery wherever a real template is needed, so those tests look
// at return codes, counts and stored settings rather than at a particular score. Control follows
// create, load, match: a holder refuses a match until both earlier steps have succeeded, and a
// failed load undoes the previous one. The pairing tests skip loading and plant tables, candidates
// and stage values straight into a matcher, then count the accepted pairs.
std::vector<std::uint8_t> SmallTemplate() {
  test::Fixture f;
  f.minutiae = {{100, 200, 1, 40, 40, 90}, {120, 220, 0, 40, 30, 10}, {160, 180, 0, 40, 30, 45}};
  return f.payload();
}

// The expected values fit weights 8:4:2:1 on the sorted scores, divided by the weights used and
// cut down to an integer. Two scores: (8 x 120 + 4 x 60) / 12 = 100. Five scores: the 10 drops out
// and (400 + 160 + 60 + 20) / 15 = 42.67 gives 42. A zero among the top four still counts, so {1,
// 0} gives 8 / 12, hence 0.
TEST(Finger6FingerFusion, WeightsTheFourHighestScores) {
  struct Case {
    std::vector<std::uint8_t> scores;
    int fused;
  };
  const Case cases[] = {
      {{90}, 90}, {{120, 60}, 100}, {{10, 20, 30, 40, 50}, 42}, {{}, 0}, {{0, 160, 160, 160, 160}, 160}, {{1, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(fuseFingerScores(c.scores), c.fused) << c.scores.size();
}

// The strengths fit first x third / second x w, with w at most 1: 80 x 16 / 40 = 32, halved by w
// to 16. A zero divisor yields strength 0. 65025 keeps only its low byte, which is 1.
TEST(Finger6FingerRecords, StrengthAndSlots) {
  EXPECT_EQ(fingerRecordStrength(80, 0, 40), 0u) << "byte 11 of 0";
  EXPECT_EQ(fingerRecordStrength(80, 40, 40), 80u);
  EXPECT_EQ(fingerRecordStrength(80, 40, 16), 16u) << "w = 16 / 32";
  EXPECT_EQ(fingerRecordStrength(255, 1, 255), 65025u & 0xFF) << "low 8 bits";

  std::vector<std::uint8_t> a(32, 0), b(32, 0);
  // By the same rule the first template has strength 80 and the second, 10 x 1 / 1 x 1/32, rounds
  // down to 0. The later one still wins below, so list order decides and not strength.
  a[14] = 80, a[11] = 40, a[13] = 40;
  b[14] = 10, b[11] = 1, b[13] = 1;
  // Finger p goes to slot p - 1. Positions 0 and 11 and the null template are skipped without
  // failing the call.
  const FingerTemplate list[] = {{3, a.data()}, {0, a.data()}, {11, a.data()}, {4, nullptr}, {3, b.data()}};
  std::array<FingerRecord, 10> records{};
  // Planted leftover: slot 8 gets no entry from the list, so it reads 0 afterwards only if the
  // call clears every record first.
  records[8].fingerPosition = 9;
  ASSERT_EQ(fillFingerRecords(5, list, records), 0);
  EXPECT_EQ(records[2].quality, 10) << "a later entry of the same finger replaces an earlier one";
  for (int k : {0, 3, 8}) EXPECT_EQ(records[std::size_t(k)].fingerPosition, 0) << k;
  // The list holds five entries, so a count of 11 has to be refused before entries are read.
  EXPECT_EQ(fillFingerRecords(11, list, records), kBadFingerCount);
  EXPECT_EQ(fillFingerRecords(1, nullptr, records), kNullFingerList);
  EXPECT_EQ(records[2].fingerPosition, 0) << "reset before the checks";
}

TEST(Finger6MatcherHolder, CreateLoadAndMatchCodes) {
  MatcherHolder holder;
  std::uint8_t score = 7;
  const std::vector<std::uint8_t> t = SmallTemplate();
  EXPECT_EQ(holder.match(0, 1, {1, t.data()}, 30, 30, score), kNoMatcher);
  ASSERT_EQ(holder.create(), 0);
  // Kept to show that the second create leaves the existing matcher in place, and to inspect its
  // table after each load.
  CCompar* first = holder.matcher();
  EXPECT_EQ(holder.create(), 1) << "create twice";
  EXPECT_EQ(holder.matcher(), first);
  EXPECT_EQ(holder.match(0, 1, {1, t.data()}, 30, 30, score), kMatchNotLoaded) << "match before a load (-17)";

  const FingerTemplate eleven[11] = {};
  EXPECT_EQ(holder.load(11, eleven), kBadFingerCount);
  EXPECT_EQ(holder.load(1, nullptr), kNullFingerList);
  const FingerTemplate outside[] = {{0, t.data()}, {11, t.data()}};
  ASSERT_EQ(holder.load(2, outside), 0) << "positions 0 and 11: an empty table";
  // The table has a fixed number of slots whatever was loaded; an absent finger shows as a null
  // block, not as a smaller count.
  EXPECT_EQ(first->fingerCount(), CCompar::kProbeFingers);
  for (int k = 0; k < CCompar::kProbeFingers; ++k) EXPECT_EQ(first->finger(k).block, nullptr) << k;

  // The third member is the buffer length. One byte short is enough for refusal, while the lists
  // without a length load the same template.
  const FingerTemplate cut[] = {{2, t.data(), std::uint32_t(t.size() - 1)}};
  EXPECT_EQ(holder.load(1, cut), kLoadFailed) << "a length past the caller's buffer is refused";
  const FingerTemplate one[] = {{2, t.data()}};
  ASSERT_EQ(holder.load(1, one), 0);
  EXPECT_NE(first->finger(1).block, nullptr);
  score = 7;
  EXPECT_EQ(holder.match(0, 0, {0, t.data()}, 30, 30, score), kBadFingerPosition);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(holder.match(0, 11, {11, t.data()}, 30, 30, score), kBadFingerPosition);
  score = 7;
  // An unsupported mode is no error here: the call answers 0 and clears the score, so a caller
  // can't tell it from a match that scored nothing by the code alone.
  EXPECT_EQ(holder.match(3, 2, {2, t.data()}, 30, 30, score), 0) << "mode 3";
  EXPECT_EQ(score, 0);
  EXPECT_EQ(holder.match(2, 2, {2, t.data()}, 30, 30, score), 0);
  EXPECT_EQ(first->speed(), 2);

  // The same damage gives different codes by side: kMatchError as the template to match,
  // kLoadFailed as the one to load. Only the failed load drops the finger 2 loaded above.
  std::vector<std::uint8_t> damaged = t;
  damaged[25] = 74;  // template kind
  EXPECT_EQ(holder.match(1, 2, {2, damaged.data()}, 30, 30, score), kMatchError);
  const FingerTemplate bad[] = {{1, damaged.data()}};
  EXPECT_EQ(holder.load(1, bad), kLoadFailed);
  EXPECT_EQ(holder.match(0, 2, {2, t.data()}, 30, 30, score), kMatchNotLoaded) << "a failed load leaves nothing loaded";
  holder.destroy();
  EXPECT_EQ(holder.matcher(), nullptr);
}

// Only -18 and -17 keep codes of their own; the other negatives tried share kMatchError. Results
// from 0 up succeed with the score capped at 160, so 200 becomes 160.
TEST(Finger6MatcherHolder, RawResultsMapped) {
  struct Case {
    std::int32_t raw, code;
    int score;
  };
  const Case cases[] = {{-18, kMatchTooLarge, 0}, {-17, kMatchNotLoaded, 0}, {-5, kMatchError, 0}, {-19, kMatchError, 0},
                        {0, 0, 0},  {90, 0, 90}, {160, 0, 160}, {200, 0, 160}};
  for (const Case& c : cases) {
    std::uint8_t score = 0;
    EXPECT_EQ(MapMatchResult(c.raw, score), c.code) << c.raw;
    EXPECT_EQ(score, c.score) << c.raw;
  }
}

// Nothing is loaded, yet each row expects an argument code, so the arguments are checked before
// the loaded state. The values 77 and 5 are markers that a refused call must leave untouched.
TEST(Finger6FingerMatcher, ArgumentCodesLeaveTheScore) {
  FingerMatcher m;
  ASSERT_EQ(m.create(), 0);
  const std::vector<std::uint8_t> t = SmallTemplate();
  const FingerTemplate list[] = {{1, t.data()}};
  struct Case {
    std::int32_t count;
    bool nullList;
    std::uint32_t angle;
    std::int32_t displacement;
    std::uint32_t low, high;
    std::int32_t minFingers, code;
  };
  const Case cases[] = {
      {0, false, 30, 30, 0, 100, 1, kBadFingerCount},  {11, false, 30, 30, 0, 100, 1, kBadFingerCount},
      {1, true, 30, 30, 0, 100, 1, kNullFingerList},   {1, false, 30, 30, 0, 100, 0, kBadMatchArguments},
      {1, false, 30, 30, 0, 100, 11, kBadMatchArguments}, {1, false, 30, 30, 101, 100, 1, kBadMatchArguments},
      {1, false, 30, 30, 0, 101, 1, kBadMatchArguments}, {1, false, 181, 30, 0, 100, 1, kBadMatchArguments},
      {1, false, 30, -1, 0, 100, 1, kBadMatchArguments},
  };
  for (const Case& c : cases) {
    std::uint8_t score = 77;
    std::int32_t count = 5;
    EXPECT_EQ(m.matchFingerSet(0, c.count, c.nullList ? nullptr : list, c.angle, c.displacement, c.low, c.high, score,
                               &count, c.minFingers),
              c.code);
    EXPECT_EQ(score, 77);
    EXPECT_EQ(count, 5);
  }
}

TEST(Finger6FingerMatcher, PairsFingersByPosition) {
  FingerMatcher m;
  ASSERT_EQ(m.create(), 0);
  const std::vector<std::uint8_t> t = SmallTemplate();
  const FingerTemplate loaded[] = {{1, t.data()}, {2, t.data()}};
  ASSERT_EQ(m.load(2, loaded), 0);
  const FingerTemplate other[] = {{2, t.data()}, {3, t.data()}};
  std::uint8_t score = 77;
  std::int32_t count = 0;
  // A minimum of 3 fingers with only one shared still returns 0; the caller has to read the count.
  // Having no shared finger at all, as below, is an error code instead.
  ASSERT_EQ(m.matchFingerSet(0, 2, other, 30, 30, 0, 100, score, &count, 3), 0);
  EXPECT_EQ(count, 1) << "only finger 2 is on both sides";
  const FingerTemplate none[] = {{5, t.data()}};
  EXPECT_EQ(m.matchFingerSet(0, 1, none, 30, 30, 0, 100, score, &count, 1), kMatchTooLarge);
  EXPECT_EQ(count, 0);
}

TEST(Finger6PairingScore, Rules) {
  // Marginal pairs sorted by badness, worst first.
  struct Marginal {
    std::vector<std::int32_t> badness;
    std::vector<bool> stays;
  };
  // Each row fits a badness limit of 10: at the same rank 12 goes and 8 stays, and the single
  // pairs pin the edge at 10 and 11.
  const Marginal marginal[] = {{{30, 12, 4}, {false, false, true}},
                               {{30, 8, 4}, {false, true, true}},
                               {{30, 4}, {false, true}},
                               {{11}, {false}},
                               {{10}, {true}}};
  for (const Marginal& m : marginal)
    for (std::size_t k = 0; k < m.badness.size(); ++k)
      EXPECT_EQ(marginalPairStays(int(k), int(m.badness.size()), m.badness[k]), m.stays[k]) << m.badness.size() << " " << k;
  // Both ends are excluded: 0.80 and 1.20 themselves are refused.
  for (auto [ratio, ok] : {std::pair{0.80f, false}, {0.81f, true}, {1.0f, true}, {1.19f, true}, {1.20f, false}})
    EXPECT_EQ(scaleRatioAccepted(ratio), ok) << ratio;
  // Weight is tested before the flag: up to 17 the flag makes no difference, from 18 it chooses
  // between edge and free.
  EXPECT_EQ(unpairedMapValue(17, false), kLightMinutia) << "weight 17 counts as light";
  EXPECT_EQ(unpairedMapValue(17, true), kLightMinutia);
  EXPECT_EQ(unpairedMapValue(18, true), kEdgeMinutia);
  EXPECT_EQ(unpairedMapValue(18, false), kFreeMinutia);
}

// One side-A minutia 0 with a candidate of the given strength on side B.
TEST(Finger6SeedAndGrow, FastSpeedNeedsATopSeedOf1000) {
  for (auto [strength, grown] : {std::pair{999, false}, {1000, true}}) {
    // A new matcher for each strength, so a pair accepted in one case can't be counted in the
    // next.
    auto c = std::make_unique<CCompar>();
    c->sideA.table.count = 1, c->sideB.table.count = 1;
    c->candidates.clear();
    // begin opens the list of minutia 0 before append adds B's minutia 0 to it.
    c->candidates.begin(0);
    c->candidates.append(0, 0, std::int16_t(strength));
    c->stage.keep = true, c->stage.speedWord = 2;
    // The return is 0 whether or not a pair grew; only the pair count tells the cases apart.
    EXPECT_EQ(c->growPairings(), 0) << strength;
    EXPECT_EQ(c->running.pairCount(), grown ? 1 : 0) << strength;
  }
}

// Side A of four minutiae, side B of one, all at one place: minutia 0 of A
// agrees with B's by `agreement` mask bits.
TEST(Finger6FastPairing, AnchorsAndSeedsBelowTheirFloorsAreNotGrown) {
  struct Case {
    int agreement;
    bool grown;
  };
  for (const Case& k : {Case{7, false}, Case{11, false}, Case{12, true}}) {
    auto c = std::make_unique<CCompar>();
    MinutiaTable &A = c->sideA.table, &B = c->sideB.table;
    A.count = 4, B.count = 1;
    for (int i = 0; i < 4; ++i) A.x[std::size_t(i)] = 100, A.y[std::size_t(i)] = 100, c->alignedA.x[std::size_t(i)] = 100, c->alignedA.y[std::size_t(i)] = 100;
    B.x[0] = 100, B.y[0] = 100;
    // Sets the lowest `agreement` bits: 12 gives 0xFFF. B's mask is all ones, so the number of
    // common bits is exactly that value.
    A.presentMask[0][0] = (1u << k.agreement) - 1;
    B.presentMask[0][0] = 0xFFFFFFFFu;
    c->hypotheses[0] = AlignmentHypothesis{100, 100, 100, 100, 0, 1.0f, 50, 30};
    EXPECT_EQ(c->fastPairings(), 0) << k.agreement;
    EXPECT_EQ(c->running.pairCount(), k.grown ? 1 : 0) << k.agreement;
  }
}

TEST(Finger6MatchDriver, MatchBeforeLoadAndStaleProbe) {
  auto c = std::make_unique<CCompar>();
  const std::vector<std::uint8_t> t = SmallTemplate();
  MatchOutcome outcome;
  outcome.score = 9;
  EXPECT_EQ(c->matchGalleryAgainstProbe(t, 30, 30, 0, 0, outcome), CCompar::kNotLoaded);
  // The score is cleared even when the match is refused, so an old 9 can't pass for a result.
  EXPECT_EQ(outcome.score, 0);

  // The engine: a failed load leaves no probe behind, so the next match fails
  // (the interface then answers -3) instead of scoring against the old one.
  CSdkEngine engine;
  ASSERT_EQ(engine.loadProbe(t.data()), 0);
  std::uint32_t score = 5;
  ASSERT_EQ(engine.matchLoaded(t.data(), &score), 0);
  std::vector<std::uint8_t> damaged = t;
  damaged[25] = 74;
  EXPECT_NE(engine.loadProbe(damaged.data()), 0);
  EXPECT_EQ(engine.matchLoaded(t.data(), &score), 12004);
  EXPECT_EQ(score, 0u);
  EXPECT_EQ(engine.loadProbe(nullptr), 8);

  // The search settings reach the match: speed, angle and displacement in pixels.
  ASSERT_EQ(engine.loadProbe(t.data()), 0);
  const SearchParams params{40, 5, 2};
  // Set after the load: new settings apply to the next match without loading the probe again.
  ASSERT_EQ(engine.settings.setSearchParams(&params), 0);
  ASSERT_EQ(engine.matchLoaded(t.data(), &score), 0);
  const CCompar& matcher = *engine.fingerMatcher->holder().matcher();
  EXPECT_EQ(matcher.speed(), 2);
  EXPECT_EQ(matcher.stage.speedWord, 2);
  EXPECT_EQ(matcher.stage.T, 40);
  // The displacement is converted to pixels and never goes below 30, so a small setting doesn't
  // narrow the search further.
  EXPECT_EQ(matcher.stage.D, std::max<std::int32_t>(engine.settings.displacementPixels(), 30));
  EXPECT_EQ(engine.matchPair(t.data(), nullptr, &score), 8);
}

}  // namespace
}  // namespace finger6
