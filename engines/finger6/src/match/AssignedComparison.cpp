/*
 * Compares the neighbours of a minutia pair under an existing assignment and condenses such
 * comparisons into one ratio. compareNeighboursAssigned walks the occupied slots of the side B
 * minutia, asks neighbourVote whether the assignment supports each neighbour pair, and emits
 * weighted entries. summariseAgreements takes entries of this kind, cancels some votes by label,
 * and scores the rest by how well their ridge differences agree. B's occupied lists must be built
 * beforehand.
 */
#include "finger6/match/AssignedComparison.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>

namespace finger6 {

namespace {

bool holds(const MinutiaTable& t, int m, int slot) {
  return slot >= 0 && slot < t.slotCount[m] && t.slotType[m][slot] != 0 && t.slotIndex[m][slot] < t.count;
}

// |ridge number + correction| of a slot at `position` holding a neighbour of `type`.
std::int32_t ridgeDifference(SlotPosition position, int type) {
  return std::abs(position.ridge + kRidgeCorrection[static_cast<std::size_t>(position.side & 1)][type & 15]);
}

}  // namespace

// Returns 1 for support, -1 for contradiction and 0 for no opinion. A free a contradicts, while
// any other negative partner abstains. If a is paired with b, the c1 type table decides between 1
// and -1; if a is paired elsewhere, it contradicts only when b is not free.
int neighbourVote(const Assignment& assignment, int a, int typeA, int b, int typeB) {
  if (typeA == 0 || typeB == 0 || a < 0 || a >= kMaxSideMinutiae || b < 0 || b >= kMaxSideMinutiae) return 0;
  const std::int16_t partner = assignment.partnerOfA[static_cast<std::size_t>(a)];
  if (partner == kFreeMinutia) return -1;
  if (partner < 0) return 0;
  if (partner == b) return matcherTables().c1[typeA & 15][typeB & 15] ? 1 : -1;
  return assignment.partnerOfB[static_cast<std::size_t>(b)] == kFreeMinutia ? 0 : -1;
}

AssignedResult compareNeighboursAssigned(const ComparisonSides& sides, const PairContext& pair,
                                         const Assignment& assignment, int row) {
  const MinutiaTable &A = sides.a, &B = sides.b;
  const int i = pair.i, j = pair.j;
  const int kindA = A.kind[i] != 0 ? 1 : 0, kindB = B.kind[j] != 0 ? 1 : 0;
  // The identity order is no row index itself, so the geometry tables are read at row 6 or 7
  // instead, chosen by kind.
  const int rowA = row == kIdentityOrder ? 6 + kindA : row;
  const std::int32_t c = A.weight[i] + B.weight[j];
  AssignedResult r;
  for (int n = 0; n < B.occupiedCount[j]; ++n) {
    const int k = B.occupiedList[j][n];
    const int kA = row == kIdentityOrder ? k : kSlotPermutation[static_cast<std::size_t>(row)][k];
    if (!holds(A, i, kA) || !holds(B, j, k)) continue;
    int slotA = kA, slotB = k;
    int side = kSlotSide[static_cast<std::size_t>(kindB)][k];
    int a = A.slotIndex[i][kA], b = B.slotIndex[j][k];
    int tA = A.slotType[i][kA], tB = B.slotType[j][k];
    int vote = neighbourVote(assignment, a, tA, b, tB);
    // When the two relations differ, the side with relation 0 may use its continuation slot
    // instead. The replacement counts only if that slot has relation 1 and wins a positive vote;
    // otherwise the first vote stands.
    if (vote <= 0) {
      const int relA = A.slotRelation[i][kA], relB = B.slotRelation[j][k];
      if (relA == 1 && relB == 0) {
        const int k2 = kSlotContinuation[static_cast<std::size_t>(6 + kindB)][k];
        if (holds(B, j, k2) && B.slotRelation[j][k2] == 1 && neighbourVote(assignment, a, tA, B.slotIndex[j][k2], B.slotType[j][k2]) > 0) {
          slotB = k2, b = B.slotIndex[j][k2], tB = B.slotType[j][k2], vote = 1;
        }
      } else if (relA == 0 && relB == 1) {
        const int k2 = kSlotContinuation[static_cast<std::size_t>(rowA)][k];
        if (holds(A, i, k2) && A.slotRelation[i][k2] == 1 && neighbourVote(assignment, A.slotIndex[i][k2], A.slotType[i][k2], b, tB) > 0) {
          slotA = k2, a = A.slotIndex[i][k2], tA = A.slotType[i][k2], vote = 1;
          // Only a move on side A changes the recorded side; a move on side B keeps the value
          // looked up for slot k.
          side = kSideSwap[static_cast<std::size_t>(side & 3)];
        }
      }
    }
    if (vote == 0) continue;
    const std::int32_t weight = A.weight[a] + B.weight[b] + c;
    r.total += weight;
    (vote > 0 ? r.positive : r.negative) += weight;
    // The totals above go on growing when the entry array is full; only the detail entries stop.
    if (r.entryCount < kNeighbourSlots)
      r.entries[static_cast<std::size_t>(r.entryCount++)] =
          AgreementEntry{i,
                         a,
                         tA,
                         vote,
                         ridgeDifference(kSlotPositions[static_cast<std::size_t>(6 + kindB)][slotB], tB),
                         ridgeDifference(kSlotPositions[static_cast<std::size_t>(rowA)][slotA], tA),
                         side};
  }
  return r;
}

AgreementSummary summariseAgreements(std::span<AgreementEntry> entries, std::span<const std::int8_t> labels,
                                     std::int32_t countA) {
  auto inRange = [](std::int32_t m) { return m >= 0 && m < kMaxSideMinutiae; };
  // Votes are cleared in the caller's own entries, so the change outlives this call.
  for (AgreementEntry& e : entries) {
    if (!inRange(e.a) || static_cast<std::size_t>(e.a) >= labels.size()) continue;
    const int label = labels[static_cast<std::size_t>(e.a)];
    if (((label == 2 || label == 5) && (e.typeA == 5 || e.typeA == 2)) ||
        ((label == 3 || label == 4) && (e.typeA == 6 || e.typeA == 1)))
      e.vote = 0;
  }
  constexpr int kMaxAgreementPairs = 10000;
  std::bitset<kMaxSideMinutiae * kMaxSideMinutiae> joined;
  int pairs = 0;
  std::array<std::int32_t, kMaxSideMinutiae> sum{}, count{};
  AgreementSummary out;
  for (const AgreementEntry& e : entries) {
    if (e.vote < 0) ++out.negatives;
    if (e.vote <= 0) continue;
    ++out.positives;
    const std::int32_t diff = std::abs(e.ridgeDifferenceA - e.ridgeDifferenceB);
    out.ridgeDifference += diff;
    if (!inRange(e.i) || !inRange(e.a)) continue;
    // Putting the smaller index first makes (3, 7) and (7, 3) the same key.
    const auto key = static_cast<std::size_t>(std::min(e.i, e.a) * kMaxSideMinutiae + std::max(e.i, e.a));
    if (!joined[key]) {
      // Past the cap a new pair is left out of the per-minutia sums, although its vote and ridge
      // difference are already in out. Pairs joined earlier go on accumulating.
      if (pairs >= kMaxAgreementPairs) continue;
      joined[key] = true;
      ++pairs;
    }
    // A pair's sum and count go to both of its minutiae.
    for (std::int32_t m : {e.i, e.a}) sum[static_cast<std::size_t>(m)] += diff, ++count[static_cast<std::size_t>(m)];
  }
  if (countA <= 0) return out;
  std::int32_t good = 0, counts = 0, sums = 0;
  for (int m = 0; m < kMaxSideMinutiae; ++m) {
    counts += count[static_cast<std::size_t>(m)];
    sums += sum[static_cast<std::size_t>(m)];
    if (count[static_cast<std::size_t>(m)] > 0 &&
        static_cast<float>(sum[static_cast<std::size_t>(m)]) / static_cast<float>(count[static_cast<std::size_t>(m)]) < 0.8f)
      ++good;
  }
  // With countA 10, 12 positives, 4 good minutiae, counts 24, sums 6 and 5 negatives: 24 + 12 + 24
  // - 12 - 2 = 46, over 50 gives 0.92. The negatives term is an integer division.
  out.ratio = static_cast<float>(2 * out.positives + 3 * good + counts - 2 * sums - 4 * out.negatives / countA) /
              static_cast<float>(5 * countA);
  return out;
}

}  // namespace finger6
