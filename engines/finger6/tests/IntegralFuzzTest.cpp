// Random singular-point records pairwise through the integral matcher, and
// mutated templates through its load and match. The normal suite runs the
// full 200,000 comparisons (they take well under a second);
// FINGER6_FUZZ_ROUNDS changes the count.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "FuzzMutation.h"
#include "MatcherFixtures.h"
#include "finger6/match/IntegralMatcher.h"

namespace finger6 {
namespace {

// A record as the builder can give it: counts 0..3 (whorl 0..1), points
// anywhere in the decoder's 15-bit range or in a print-sized box (so the
// rules meet), directions 0..510 (360 and above: none), periods 40..136,
// any class bits, orientation and tolerance bytes, signed delta side.
SingularPointRecord RandomRecord(std::mt19937& rng) {
  SingularPointRecord r;
  const bool box = rng() % 4 != 0;
  auto coordinate = [&] { return std::int32_t(box ? rng() % 600 : rng() % 32768); };
  auto range = [&](int low, int high) { return std::int32_t(low + int(rng() % unsigned(high - low + 1))); };
  r[sr::kWidth] = range(0, 65535);
  r[sr::kHeight] = range(0, 65535);
  r[sr::kKind] = "HIP"[rng() % 3];
  r[sr::kRidgePeriod] = range(40, 136);
  r[ir::kClassSet] = range(0, 255);
  r[sr::kReferenceX] = rng() % 8 == 0 ? range(0, 19) : coordinate();
  r[sr::kReferenceY] = rng() % 8 == 0 ? range(0, 19) : coordinate();
  r[sr::kOrientation] = range(0, 255);
  r[ir::kDisplacementTolerance] = range(0, 255);
  r[ir::kRotationTolerance] = range(0, 255);
  r[sr::kWhorlCount] = range(0, 1);
  r[sr::kCoreCount] = range(0, 3);
  r[sr::kDeltaCount] = range(0, 3);
  r[sr::kWhorl] = coordinate();
  r[sr::kWhorl + 1] = coordinate();
  r[ir::kWhorlPeriod] = range(40, 136);
  for (int first : {sr::kCores, sr::kDeltas})
    for (int k = 0; k < 3; ++k) {
      const int at = first + k * sr::kPointWords;
      r[at] = coordinate();
      r[at + 1] = coordinate();
      r[at + sr::kPointDirection] = 2 * range(0, 255);
      r[at + sr::kPointWeight] = range(2, 255);
      r[at + sr::kPointRidge] = range(40, 136);
    }
  // References on a singular point, as the builder places them.
  if (rng() % 3 == 0) {
    const int first = rng() % 2 ? sr::kCores : sr::kDeltas;
    r[sr::kReferenceX] = r[first], r[sr::kReferenceY] = r[first + 1];
  }
  if (rng() % 4 == 0) r[sr::kCores] = r[sr::kCores + sr::kPointWords], r[sr::kCores + 1] = r[sr::kCores + sr::kPointWords + 1];
  r[ir::kDeltaSide] = range(-128, 127);
  return r;
}

TEST(Finger6IntegralFuzz, RandomRecordsPairwise) {
  std::mt19937 rng(unsigned(test::Setting("FINGER6_FUZZ_SEED", 1)));
  const long rounds = test::Setting("FINGER6_FUZZ_ROUNDS", 200000);
  auto m = std::make_unique<IntegralMatcher>();
  long compatible = 0, most = 0;
  for (long round = 0; round < rounds; ++round) {
    const SingularPointRecord a = RandomRecord(rng), b = RandomRecord(rng);
    m->slotA() = a;
    m->slotB() = b;
    const int n = m->findIntegralHypotheses();
    ASSERT_TRUE(n == -1 || (n >= 1 && n <= IntegralMatcher::kMaxHypotheses)) << round << ": " << n;
    ASSERT_EQ(n == -1 ? 0 : n, m->hypothesisCount()) << round;
    ASSERT_EQ(std::memcmp(m->slotA().words.data(), a.words.data(), sizeof a.words), 0) << round;
    ASSERT_EQ(std::memcmp(m->slotB().words.data(), b.words.data(), sizeof b.words), 0) << round;
    compatible += n > 0;
    most = std::max<long>(most, n);
  }
  std::printf("%ld comparisons: %ld compatible, at most %ld hypotheses\n", rounds, compatible, most);
  EXPECT_GT(compatible, rounds / 100) << "the random records should reach the checks";
}

TEST(Finger6IntegralFuzz, MutatedTemplatesThroughLoadAndMatch) {
  std::mt19937 rng(unsigned(test::Setting("FINGER6_FUZZ_SEED", 1)));
  const test::Budget budget(3000);
  const std::vector<std::size_t> fields = {4, 5, 8, 9, 11, 25, 31, 32, 33, 36, 37, 52, 54};
  auto m = std::make_unique<IntegralMatcher>();
  std::vector<std::uint8_t> seed;
  long round = 0, built = 0;
  for (; budget.more(round); ++round) {
    if (round % 20 == 0) seed = test::RandomFixture(rng).payload();
    std::vector<std::uint8_t> payload = seed;
    for (int i = 0, n = int(rng() % 3); i < n; ++i) test::Mutate(payload, rng, fields);
    if (m->loadedCount() < IntegralMatcher::kMaxLoaded && rng() % 4 == 0) {
      built += m->addIntegralTemplate(payload) == 0;
    } else {
      const int r = m->matchIntegral(payload);
      ASSERT_TRUE(r == 0 || r == 1 || r == kBadTemplateKind || r == kBadSingularPoints || r == kBadHeader) << r;
    }
  }
  std::printf("%ld rounds, %ld templates loaded\n", round, built);
  EXPECT_GT(built, 0);
}

}  // namespace
}  // namespace finger6
