// Mutated format-0 templates through the matcher's side preparation. The
// normal suite runs a few thousand rounds; FINGER6_FUZZ_ROUNDS widens it for
// the sanitizer build.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "FuzzMutation.h"
#include "MatcherFixtures.h"
#include "finger6/match/MatcherSides.h"
#include "finger6/match/PrintCoverage.h"

namespace finger6 {
namespace {

test::Fixture RandomFixture(std::mt19937& rng) {
  test::Fixture f;
  f.kind = "HIP"[rng() % 3];
  f.maskW = 1 + int(rng() % 60), f.maskH = 1 + int(rng() % 60);
  f.width = std::uint16_t(rng() % 1500), f.height = std::uint16_t(rng() % 1500);
  for (int i = 0, n = int(rng() % 11); i < n; ++i)
    f.singular.push_back({int(rng() % 800), int(rng() % 800), "\1\2\x08\x10"[rng() % 4], 24 + int(rng() % 100),
                          int(rng() % 64), int(rng() % 180)});
  const int n = int(rng() % 60);
  static const std::uint8_t codes[] = {1, 2, 5, 6, 3, 7, 11, 15};
  for (int i = 0; i < n; ++i) {
    f.minutiae.push_back({int(rng() % 800), int(rng() % 800), int(rng() % 2), 24 + int(rng() % 100), int(rng() % 256),
                          int(rng() % 180)});
    MinutiaRows m{std::uint8_t(f.minutiae.back().type), std::vector<std::array<NeighbourSlot, 4>>(5)};
    for (int row = 0; row < 5; ++row)
      for (int k = 0; k < int(StoredSlots(row, m.type)); ++k)
        if (rng() % 3 == 0) {
          NeighbourSlot& s = m.rows[std::size_t(row)][std::size_t(k)];
          s.code = codes[rng() % 8];
          s.neighbour = std::int32_t(rng() % std::uint32_t(n));
          s.shortChord = (s.code & 3) == 3 ? std::uint8_t(rng() % 2) : 0;
        }
    f.rows.push_back(m);
  }
  return f;
}

TEST(Finger6MatcherFuzz, MutatedTemplatesThroughSidePreparation) {
  std::mt19937 rng(unsigned(test::Setting("FINGER6_FUZZ_SEED", 1)));
  const test::Budget budget(3000);
  // Header fields of the payload, and the body's lengths and section offsets.
  std::vector<std::size_t> fields = {4, 5, 8, 9, 11, 25, 31, 32, 33, 52, 54};
  for (std::size_t at = kTemplateHeaderSize + body::kLength178; at < kTemplateHeaderSize + kBodySectionsStart; ++at)
    fields.push_back(at);
  auto side = std::make_unique<MinutiaTable>();
  DecodedTemplate work(kMatcherMinutiae);
  std::vector<std::uint8_t> seed;
  long accepted = 0, round = 0;
  for (; budget.more(round); ++round) {
    if (round % 50 == 0) seed = RandomFixture(rng).payload();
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
    prepareSideA(record, *side);
    prepareSideB(record, *side);
    for (std::int32_t i = 0; i < side->count; ++i) {
      ASSERT_LE(side->slotCount[i], kNeighbourSlots);
      ASSERT_LE(side->occupiedCount[i], side->slotCount[i]);
    }
    const PrintMask mask{side->mask, side->maskWidth * 8, side->maskHeight * 8};
    std::ignore = nearPrintEdge(mask, int(rng() % 4000) - 2000, int(rng() % 4000) - 2000);
  }
  std::printf("rounds %ld, whole after mutation %ld\n", round, accepted);
  EXPECT_GT(accepted, round / 20) << "mutations should leave some templates whole";
}

}  // namespace
}  // namespace finger6
