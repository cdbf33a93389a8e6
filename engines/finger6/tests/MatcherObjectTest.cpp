/*
 * Checks what a CCompar holds before any comparison runs: its starting values, which finger slots
 * a release clears, and how one template payload fills side A and then side B. Each test makes its
 * own object, so no state passes between them. The prepare calls return 0 on success and a
 * different code for each kind of refusal tried here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MatcherFixtures.h"
#include "finger6/match/CCompar.h"

namespace finger6 {
namespace {

TEST(Finger6MatcherObject, ConstructionAndMatchMode) {
  auto c = std::make_unique<CCompar>();
  EXPECT_EQ(c->speed(), 1);
  EXPECT_EQ(c->matchMode(), 0);
  EXPECT_EQ(c->fingerCount(), 0);
  EXPECT_EQ(c->evidence.size(), 0);
  // 255 is the highest minutia index, so this asks for the last possible pair and must find it
  // marked as not computed, not as a stored result.
  EXPECT_EQ(c->evidence.first(255, 255), kEvidenceNotComputed);
  EXPECT_EQ(c->assignment.partnerOfA[0], kFreeMinutia);
  EXPECT_EQ(c->pairingLabels[255], -1);
  EXPECT_EQ(c->finger(CCompar::kMaxFingers - 1).block, nullptr);
  c->setMatchMode(2, 1);
  EXPECT_EQ(c->matchMode(), 2);
  EXPECT_EQ(c->speed(), 1);
}

TEST(Finger6MatcherObject, ReleaseFingerBlocks) {
  auto c = std::make_unique<CCompar>();
  c->setFingerCount(10);
  for (int k : {0, 3, 5, 9}) {
    // The block, not the width, marks a slot as in use: slot 5 has width 0 and is still cleared,
    // while slot 7 below keeps its 300.
    c->finger(k).record[sr::kWidth] = k == 5 ? 0 : 500;
    c->finger(k).record[sr::kKind] = 73;
    c->finger(k).block = std::make_unique<FingerBlock>();
  }
  c->finger(7).record[sr::kWidth] = 300;  // a record without a block
  c->releaseFingerBlocks();
  EXPECT_EQ(c->fingerCount(), 0);
  for (int k : {0, 3, 5, 9}) {
    EXPECT_EQ(c->finger(k).block, nullptr) << k << ": freed, also with a width of 0";
    EXPECT_EQ(c->finger(k).record[sr::kKind], 0) << k;
  }
  EXPECT_EQ(c->finger(7).record[sr::kWidth], 300) << "skipped: no block";
}

TEST(Finger6MatcherObject, PrepareSides) {
  test::Fixture f;
  f.maskW = 186, f.maskH = 186;
  f.minutiae = {{100, 200, 1, 40, 40, 90}, {120, 220, 0, 40, 30, 10}};
  f.rows.push_back({1, std::vector<std::array<NeighbourSlot, 4>>(5)});
  f.rows[0].rows[0][0] = {5, 1, 0};
  const std::vector<std::uint8_t> payload = f.payload();
  auto c = std::make_unique<CCompar>();
  ASSERT_EQ(c->prepareSideA(payload), 0);
  ASSERT_EQ(c->prepareSideB(payload), 0);
  EXPECT_EQ(c->sideA.table.count, 2);
  EXPECT_EQ(c->sideA.record[sr::kHeavyMinutiae], 2);
  EXPECT_EQ(c->sideA.table.density, 100.0f) << "one minutia with slots, one slot";
  EXPECT_EQ(c->sideB.table.occupiedCount[0], 1) << "side B's occupied lists are built";
  EXPECT_NE(c->sideB.table.presentMask[0][0], 0u);
  // A finger's block keeps the largest mask.
  auto block = std::make_unique<FingerBlock>();
  block->side = c->sideA.table;
  EXPECT_EQ(block->side.mask[186 * 186 - 1], kCellInside);

  f.kind = 74;
  EXPECT_EQ(c->prepareSideB(f.payload()), kBadTemplateKind);
  f.kind = 73;
  // The kind is valid again, so only the count is wrong: 2 + 255 = 257, one more than the table
  // holds.
  for (int i = 0; i < 255; ++i) f.minutiae.push_back({i, i, i % 2, 40, 30, 0});
  EXPECT_EQ(c->prepareSideA(f.payload()), kBadMinutiae) << "257 minutiae";
}

}  // namespace
}  // namespace finger6
