// Compares the neighbour structures of one side-A and one side-B minutia
// under one slot order: which neighbours agree in type, distance and (for
// kind-72 stages) relative direction, with the ridge continuation as a
// second chance. Slot neighbours at or above their side's minutia count
// count as empty. Stateless; one thread per result.
#pragma once

#include <array>
#include <cstdint>

#include "finger6/match/MatcherAlignment.h"

namespace finger6 {

using AdmissibleMatrix = std::array<std::array<std::uint8_t, kMaxSideMinutiae>, kMaxSideMinutiae>;

// The two sides of the current comparison.
struct ComparisonSides {
  const MinutiaTable& a;
  const MinutiaTable& b;
  const AlignedCopy& alignedA;  // directions of side A in B's frame
  const AdmissibleMatrix& matrix;
};

// The pair being compared and the stage's tolerances.
struct PairContext {
  int i = 0, j = 0;
  std::int32_t tol = 0;  // ridge period of B x 5 / 8
  std::int32_t ta = 35;  // direction tolerance in degrees
  int stageKind = 73;    // 72 switches to the direction test
  bool relaxMatrix = false;  // loose walk without the admissible-pair matrix
  bool maskFlag = false;     // kind-73 stages reject pairs of low mask agreement first
};

enum class SlotWalk { Full, Loose, AllSlots };

struct NeighbourResult {
  int hits = 0, misses = 0, empties = 0, slotCount = 0;
  std::array<std::uint32_t, kNeighbourSlots> pairs{};  // weight x 65536 + a x 256 + b
  int pairCount = 0;
  std::int32_t score = 0;
};

inline constexpr int kIdentityOrder = -1;

// Slots occupied in both whose weight bits agree minus those whose differ.
int maskAgreement(const ComparisonSides& sides, int i, int j, int row);
// `row` is a permutation row 0..5 or kIdentityOrder.
NeighbourResult compareNeighbours(const ComparisonSides& sides, const PairContext& pair, int row, SlotWalk walk);

// The turn from i to its neighbour a on side A (aligned directions) against
// the turn from j to b on side B, folded into 0..180.
std::int32_t relativeTurn(const ComparisonSides& sides, int i, int a, int j, int b);
// ta, doubled when i, a, j or b is flagged.
std::int32_t turnLimit(const ComparisonSides& sides, int i, int a, int j, int b, std::int32_t ta);

// The comparison of the pair under the slot orders its kinds allow: rows 0
// and 1 (kind A not 0) or 2 and 3 (kind A 0) when the kinds differ, else the
// identity and, for kind A 0, rows 4 and 5. `row` receives the order taken
// (kIdentityOrder or a permutation row).
NeighbourResult compareUnderBestOrder(const ComparisonSides& sides, const PairContext& pair, SlotWalk walk, int& row);
// The quick test before a walk: the best mask agreement (positions 1 and 2
// when the kinds differ; 0, and for kind A 0 also 3 and 4, when equal) is at
// least 4.
bool passesMaskAgreement(const ComparisonSides& sides, int i, int j);

}  // namespace finger6
