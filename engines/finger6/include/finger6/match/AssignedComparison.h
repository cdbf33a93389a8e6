// Neighbour agreement of a minutia pair with the current assignment of
// minutiae between the two sides: each neighbour pair votes for or against
// the assignment, and the votes are summed by weight and listed with the
// ridge-number differences of their slots. Stateless; one thread per result.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "finger6/match/NeighbourComparison.h"

namespace finger6 {

inline constexpr std::int16_t kFreeMinutia = -1, kExcludedMinutia = -2;

// The partner of each minutia on the other side, or kFreeMinutia. Any other
// negative value excludes the minutia from voting.
struct Assignment {
  std::array<std::int16_t, kMaxSideMinutiae> partnerOfA{}, partnerOfB{};
  void clear() { partnerOfA.fill(kFreeMinutia), partnerOfB.fill(kFreeMinutia); }
};

// +1, 0 or -1 for the neighbour a of type typeA (side A) against b of type
// typeB (side B).
int neighbourVote(const Assignment& assignment, int a, int typeA, int b, int typeB);

struct AgreementEntry {
  std::int32_t i = 0, a = 0, typeA = 0, vote = 0;
  std::int32_t ridgeDifferenceB = 0, ridgeDifferenceA = 0;
  std::int32_t side = 0;  // side 0..3 of the slot around j
};

struct AssignedResult {
  std::int64_t total = 0, positive = 0, negative = 0;
  std::array<AgreementEntry, kNeighbourSlots> entries{};
  int entryCount = 0;
};

// Votes of the neighbours of pair (i, j) under slot order `row` (a
// permutation row 0..5 or kIdentityOrder), with the ridge continuation as a
// second chance for a vote of 0 or less. Slot neighbours at or above their
// side's count are empty.
AssignedResult compareNeighboursAssigned(const ComparisonSides& sides, const PairContext& pair,
                                         const Assignment& assignment, int row);

struct AgreementSummary {
  float ratio = 0;
  int positives = 0, negatives = 0;
  std::int32_t ridgeDifference = 0;  // total over the positive votes
};

// The agreement ratio of an assignment from its agreement entries; clears
// the votes that the pairing labels (one per side-A minutia, 0..5 or -1)
// set aside. `countA` is side A's minutia count; 0 gives a ratio of 0.
AgreementSummary summariseAgreements(std::span<AgreementEntry> entries, std::span<const std::int8_t> labels,
                                     std::int32_t countA);

}  // namespace finger6
