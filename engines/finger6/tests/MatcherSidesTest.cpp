/*
 * Checks how a template payload becomes one side of a comparison. buildSingularRecord reads the
 * header and singular points into a record of words, buildMinutiaTable then uses that record while
 * it fills the table and adds the minutia count and centre to it, and prepareSideA or prepareSideB
 * derives the masks and density last. The tests follow that order, because each step reads what
 * the one before it left in the record or the table. Payloads come from a Fixture whose fields are
 * changed one at a time, and every refusal is told by its return code.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MatcherFixtures.h"
#include "finger6/match/MatcherSides.h"

namespace finger6 {
namespace {

using test::Fixture;

// Points lie one after another in groups of kPointWords words. Word 0 of a group is x, and the
// other words are reached through the kPoint offsets.
std::int32_t CoreWord(const SingularPointRecord& r, int core, int word) { return r[sr::kCores + core * sr::kPointWords + word]; }
std::int32_t DeltaWord(const SingularPointRecord& r, int delta, int word) {
  return r[sr::kDeltas + delta * sr::kPointWords + word];
}

TEST(Finger6MatcherSides, SingularRecordFields) {
  struct Case {
    int ridgeByte, period;
  };
  // A ridge byte of 0 stands for a period of 85. Otherwise 32 is added and the sum is raised to at
  // least 40: 20 gives 52, 6 gives 38 and so 40, 72 gives 104.
  for (const Case& c : {Case{0, 85}, Case{20, 52}, Case{6, 40}, Case{72, 104}}) {
    Fixture f;
    f.ridgeByte = c.ridgeByte;
    SingularPointRecord r;
    ASSERT_EQ(buildSingularRecord(f.payload(), r), 0) << c.ridgeByte;
    EXPECT_EQ(r[sr::kRidgePeriod], c.period) << c.ridgeByte;
    EXPECT_EQ(r[sr::kWidth], 320);
    EXPECT_EQ(r[sr::kHeight], 400);
    EXPECT_EQ(r[sr::kKind], 73);
  }
  // 120 + 32 is cut to 136; the decoder refuses a ridge distance that large.
  Fixture f;
  f.ridgeByte = 120;
  SingularPointRecord r;
  EXPECT_EQ(buildSingularRecord(f.payload(), r), kBadSingularPoints);
  // The refused call has already written the period, so after an error the record is changed and
  // must not be taken for the earlier one.
  EXPECT_EQ(r[sr::kRidgePeriod], 136);

  f = Fixture{};
  f.kind = 74;
  EXPECT_EQ(buildSingularRecord(f.payload(), r), kBadTemplateKind);
  const std::vector<std::uint8_t> cut(40, 0);
  EXPECT_EQ(buildSingularRecord(cut, r), kBadHeader);
}

TEST(Finger6MatcherSides, SingularPointsKeptAndOrdered) {
  Fixture f;
  // Each point is x, y, type (1 whorl, 2 core, 8 delta), ridge period, weight and direction in
  // steps of two degrees.
  f.singular = {{50, 60, 1, 30, 5, 10}, {70, 80, 1, 30, 5, 10},  // second whorl ignored
                {10, 11, 2, 60, 1, 20}, {12, 13, 2, 60, 1, 20}, {14, 15, 2, 60, 1, 20}, {16, 17, 2, 60, 1, 20},
                {300, 1, 8, 60, 3, 0},  {100, 2, 8, 30, 3, 0},  {200, 3, 8, 60, 3, 0}};
  SingularPointRecord r;
  ASSERT_EQ(buildSingularRecord(f.payload(), r), 0);
  EXPECT_EQ(r[sr::kWhorlCount], 1);
  EXPECT_EQ(r[sr::kWhorl], 50);
  EXPECT_EQ(r[sr::kWhorl + 3], 5);
  EXPECT_EQ(r[sr::kCoreCount], 3) << "four cores -> three";
  // The first three cores stay in payload order, so index 2 holds x = 14 and the core at 16 is the
  // one dropped.
  EXPECT_EQ(CoreWord(r, 2, 0), 14);
  EXPECT_EQ(CoreWord(r, 0, sr::kPointDirection), 40) << "directions stored doubled";
  EXPECT_EQ(CoreWord(r, 0, sr::kPointWeight), 2) << "weight at least 2";
  EXPECT_EQ(r[sr::kDeltaCount], 3);
  // Deltas are reordered by rising x: 300, 100, 200 become 100, 200, 300. The other words move
  // with their point, as the ridge check on delta 0 shows.
  EXPECT_EQ(DeltaWord(r, 0, 0), 100);
  EXPECT_EQ(DeltaWord(r, 1, 0), 200);
  EXPECT_EQ(DeltaWord(r, 2, 0), 300);
  EXPECT_EQ(DeltaWord(r, 0, sr::kPointRidge), 52) << "a period of 32 or less takes the template's";
  EXPECT_EQ(r[sr::kReferenceX], 50) << "the whorl is the reference";
}

TEST(Finger6MatcherSides, FirstCoreChoice) {
  Fixture f;
  f.singular = {{10, 11, 2, 60, 3, 85}, {40, 41, 2, 60, 3, 50}};  // directions 170 and 100
  SingularPointRecord r;
  ASSERT_EQ(buildSingularRecord(f.payload(), r), 0);
  // The second core, at 100 degrees, is put ahead of the one at 170, and the reference point is
  // taken from it after that choice.
  EXPECT_EQ(CoreWord(r, 0, sr::kPointDirection), 100);
  EXPECT_EQ(r[sr::kReferenceX], 40);
  EXPECT_EQ(r[sr::kReferenceY], 41);

  // A core at the reference point wins; without upright cores the smallest x does.
  SingularPointRecord manual;
  manual[sr::kCoreCount] = 3;
  for (int i = 0; i < 3; ++i) {
    manual[sr::kCores + i * sr::kPointWords] = 300 - 100 * i;
    manual[sr::kCores + i * sr::kPointWords + sr::kPointDirection] = 200;
  }
  SingularPointRecord atReference = manual;
  atReference[sr::kReferenceX] = 200;
  atReference[sr::kReferenceY] = 0;
  chooseFirstCore(atReference);
  EXPECT_EQ(CoreWord(atReference, 0, 0), 200);
  chooseFirstCore(manual);
  EXPECT_EQ(CoreWord(manual, 0, 0), 100);
  // The chosen core trades places with the first: 300, 200, 100 become 100, 200, 300. Shifting the
  // others down would leave 200 at index 2.
  EXPECT_EQ(CoreWord(manual, 2, 0), 300);
}

TEST(Finger6MatcherSides, MinutiaTable) {
  Fixture f;
  // The fifth value packs two flag bits above the weight. 0x80 halves it, so 40 gives 20, cut to
  // 15; 0x40 sets the flag, and its weight of 10 is raised to 25.
  f.minutiae = {{100, 200, 1, 40, 0x80 | 40, 90}, {120, 220, 0, 40, 0x40 | 10, 10}, {140, 240, 0, 40, 33, 0}};
  f.rows.push_back({1, std::vector<std::array<NeighbourSlot, 4>>(5)});
  f.rows[0].rows[0][0] = {5, 1, 0};
  f.rows[0].rows[2][1] = {2, 2, 0};
  auto payload = f.payload();
  SingularPointRecord r;
  ASSERT_EQ(buildSingularRecord(payload, r), 0);
  auto side = std::make_unique<MinutiaTable>();
  DecodedTemplate work(kMatcherMinutiae);
  ASSERT_EQ(buildMinutiaTable(payload, r, *side, work), 0);
  EXPECT_EQ(side->count, 3);
  EXPECT_EQ(r[sr::kMinutiaCount], 3);
  // The centre is the mean position: (100 + 120 + 140) / 3 = 120, and likewise 220 for y.
  EXPECT_EQ(r[sr::kCentreX], 120);
  EXPECT_EQ(r[sr::kCentreY], 220);
  EXPECT_EQ(side->direction[0], 180);
  EXPECT_EQ(side->weight[0], 15) << "bit 7: halved, at most 15";
  EXPECT_EQ(side->weight[1], 25) << "at least 25";
  EXPECT_EQ(side->weight[2], 33);
  EXPECT_EQ(side->flag[1], 1);
  EXPECT_EQ(side->kind[0], 1);
  EXPECT_EQ(side->maskWidth, 4);
  EXPECT_EQ(side->mask[0], kCellInside) << "cells 0, 5, 10 are unmarked";
  EXPECT_EQ(side->mask[1], kCellOutside);

  buildOccupiedLists(*side);
  ASSERT_GT(side->slotCount[0], 0);
  ASSERT_EQ(side->occupiedCount[0], 2);
  const int first = side->occupiedList[0][0], second = side->occupiedList[0][1];
  EXPECT_EQ(side->slotType[0][first], 5);
  EXPECT_EQ(side->slotIndex[0][first], 1);
  EXPECT_EQ(side->slotType[0][second], 2);
  // slotCount is one past the last occupied slot, not the number of occupied ones, so a walk up to
  // it also meets empty slots. The occupied list skips those.
  EXPECT_EQ(side->slotCount[0], second + 1);
  EXPECT_EQ(side->slotCount[1], 0);

  prepareSideA(r, *side);
  // The weights are 15, 25 and 33, so 25 already counts as heavy and 15 does not.
  EXPECT_EQ(r[sr::kHeavyMinutiae], 2);
  EXPECT_EQ(side->presentMask[0][0], (1u << first) | (1u << second));
  EXPECT_EQ(side->typeMask[0][0], 1u << first) << "code 5 has slot weight 1, code 2 none";
  // Kind 1 reads rows 0 and 1: bit j when P1[row][j] names an occupied slot.
  for (int row = 0; row < 2; ++row)
    for (int j = 0; j < 32; ++j) {
      // Bit j belongs to position j of the reordered row, not to slot j. A negative entry names no
      // slot, matches neither of the two and so expects a clear bit.
      const int slot = kSlotPermutation[std::size_t(row)][std::size_t(j)];
      const bool set = slot == first || slot == second;
      EXPECT_EQ((side->presentMask[0][1 + row] >> j) & 1u, set ? 1u : 0u) << row << "," << j;
    }
  EXPECT_EQ(side->presentMask[0][3], 0u);
}

TEST(Finger6MatcherSides, EmptyAndKind72Sides) {
  Fixture f;
  f.kind = 72;
  auto payload = f.payload();
  SingularPointRecord r;
  ASSERT_EQ(buildSingularRecord(payload, r), 0);
  auto side = std::make_unique<MinutiaTable>();
  DecodedTemplate work(kMatcherMinutiae);
  ASSERT_EQ(buildMinutiaTable(payload, r, *side, work), 0);
  // With no minutiae there is no mean, so the centre falls back to the middle of the 320 by 400
  // image.
  EXPECT_EQ(r[sr::kCentreX], 160);
  EXPECT_EQ(r[sr::kCentreY], 200);
  prepareSideA(r, *side);
  EXPECT_EQ(side->density, 50.0f);

  f = Fixture{};
  f.kind = 72;
  f.minutiae = {{1, 2, 1, 40, 30, 0}};
  f.rows.push_back({1, std::vector<std::array<NeighbourSlot, 4>>(5)});
  // A slot with code 5 sets mask bits on a kind 73 side, so the zero masks below come from the
  // kind and not from a lack of neighbours.
  f.rows[0].rows[0][0] = {5, 0, 0};
  payload = f.payload();
  ASSERT_EQ(buildSingularRecord(payload, r), 0);
  ASSERT_EQ(buildMinutiaTable(payload, r, *side, work), 0);
  prepareSideA(r, *side);
  EXPECT_EQ(side->presentMask[0][0], 0u) << "no masks for kind 72";
  prepareSideB(r, *side);
  EXPECT_EQ(side->presentMask[0][0], 0u);
}

// The table holds 256 minutiae and the largest mask the extractor writes.
TEST(Finger6MatcherSides, Capacities) {
  Fixture f;
  f.maskW = 186, f.maskH = 186;
  for (int i = 0; i < 256; ++i) f.minutiae.push_back({i, i, i % 2, 40, 30, 0});
  auto payload = f.payload();
  SingularPointRecord r;
  ASSERT_EQ(buildSingularRecord(payload, r), 0);
  auto side = std::make_unique<MinutiaTable>();
  DecodedTemplate work(kMatcherMinutiae);
  ASSERT_EQ(buildMinutiaTable(payload, r, *side, work), 0);
  EXPECT_EQ(side->count, 256);
  EXPECT_EQ(side->mask[186 * 186 - 1], kCellInside);
  f.minutiae.push_back({0, 0, 0, 40, 30, 0});
  payload = f.payload();
  EXPECT_EQ(buildMinutiaTable(payload, r, *side, work), kBadMinutiae);
  // Both limits return the same code. Only a decoder with room for 2550 minutiae lets 257 through
  // to the table's check, which keeps the table's arrays from being overrun.
  DecodedTemplate wide(2550);
  EXPECT_EQ(buildMinutiaTable(payload, r, *side, wide), kBadMinutiae) << "the table's own limit";
}

}  // namespace
}  // namespace finger6
