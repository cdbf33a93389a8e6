// Two minutia tables whose minutia 0 is the compared pair, for the
// neighbour comparisons' tests.
#pragma once

#include <memory>

#include "finger6/match/NeighbourComparison.h"

namespace finger6::test {

// Minutia 0 of each side is the compared pair; neighbour n sits in slot n - 1
// of both, type 5, distance 100, weight 10. Every pair is admissible.
struct Pair {
  std::unique_ptr<MinutiaTable> a = std::make_unique<MinutiaTable>(), b = std::make_unique<MinutiaTable>();
  std::unique_ptr<AlignedCopy> aligned = std::make_unique<AlignedCopy>();
  std::unique_ptr<AdmissibleMatrix> matrix = std::make_unique<AdmissibleMatrix>();
  PairContext context;

  explicit Pair(int neighbours) {
    for (auto& row : *matrix) row.fill(1);
    for (MinutiaTable* t : {a.get(), b.get()}) {
      t->count = neighbours + 1;
      t->kind[0] = 1;
      for (int n = 0; n <= neighbours; ++n) t->weight[n] = 10;
      for (int k = 0; k < neighbours; ++k) set(*t, k, 5, k + 1, 100);
    }
    context.tol = 10;
  }
  static void set(MinutiaTable& t, int slot, int type, int index, int distance) {
    t.slotType[0][slot] = std::uint8_t(type);
    t.slotIndex[0][slot] = std::uint8_t(index);
    t.slotDistance[0][slot] = std::uint16_t(distance);
    t.slotCount[0] = 0;
    for (int k = 0; k < kNeighbourSlots; ++k)
      if (t.slotType[0][k]) t.slotCount[0] = std::uint8_t(k + 1);
    buildOccupiedLists(t);
  }
  NeighbourResult compare(SlotWalk walk = SlotWalk::Full, int row = kIdentityOrder) const {
    return compareNeighbours(ComparisonSides{*a, *b, *aligned, *matrix}, context, row, walk);
  }
};

}  // namespace finger6::test
