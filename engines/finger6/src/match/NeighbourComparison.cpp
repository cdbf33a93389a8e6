/*
 * Measures how well the neighbours around minutia i of side A agree with those around minutia j of
 * side B. A walk over the slots of j maps each slot to one of i through a slot order, tries a
 * direct match and, outside the AllSlots walk, a continuation past a ridge end, then packs the
 * hits and computes a score. The wrapper repeats the walk under the orders that the two kinds
 * permit and returns the best result. A cheaper test on bit masks can reject a pair without
 * walking, and the turn helpers are shared with the code that records evidence.
 */
#include "finger6/match/NeighbourComparison.h"

#include <algorithm>
#include <cstdlib>

namespace finger6 {

namespace {

int bitCount(std::uint32_t v) {
  return kBitCount[v & 255] + kBitCount[(v >> 8) & 255] + kBitCount[(v >> 16) & 255] + kBitCount[v >> 24];
}

bool validCode(int code) {
  for (std::uint8_t f : matcherTables().c1[static_cast<std::size_t>(code)])
    if (f) return true;
  return false;
}

// Folding keeps the result in 0..180: 350 and 10 differ by 340, which becomes 20.
std::int32_t foldedDegrees(std::int32_t a, std::int32_t b) {
  std::int32_t d = std::abs(a - b) % 360;
  return d > 180 ? 360 - d : d;
}

// The remainder takes the sign of its operand, so -30 stays -30 and needs the added 360 to become
// 330.
std::int32_t to360(std::int32_t a) {
  a %= 360;
  return a < 0 ? a + 360 : a;
}

// One walk over the slots of j.
class SlotComparison {
 public:
  // The context and sides are held by reference and must outlive the walk; c_ is the weight of the
  // seed pair itself, added to the weight of each neighbour pair.
  SlotComparison(const ComparisonSides& s, const PairContext& p, int row, SlotWalk walk)
      : s_(s), p_(p), row_(row), walk_(walk), c_(s.a.weight[p.i] + s.b.weight[p.j]) {}

  NeighbourResult run() {
    NeighbourResult r;
    const MinutiaTable& b = s_.b;
    const int j = p_.j;
    r.slotCount = b.slotCount[j];
    const bool all = walk_ == SlotWalk::AllSlots;
    const int steps = all ? b.slotCount[j] : b.occupiedCount[j];
    // The shorter walk visits occupied slots alone, so the others are booked as empty in advance
    // and both walks report comparable empties.
    r.empties = all ? 0 : b.slotCount[j] - b.occupiedCount[j];
    std::int64_t sum = 0;
    for (int n = 0; n < steps; ++n) {
      const int k = all ? n : b.occupiedList[j][n];
      const int kA = row_ == kIdentityOrder ? k : kSlotPermutation[static_cast<std::size_t>(row_)][k];
      if (kA < 0 || !occupied(s_.a, p_.i, kA) || !occupied(b, j, k)) {
        ++r.empties;
        continue;
      }
      int a = s_.a.slotIndex[p_.i][kA], bn = b.slotIndex[j][k];
      std::int64_t weight = direct(kA, k);
      // A direct product can be negative without a failed test: with tol 10 and dB 40 a difference
      // of 12 is inside the limit of 15 but gives w * -2, so the continuation is tried as well.
      if (weight < 0 && !all) weight = continuation(kA, k, a, bn);
      // A positive weight below 8 becomes 0 here and counts as a miss.
      if (walk_ == SlotWalk::Loose) weight >>= 3;
      if (weight > 0) {
        if (r.pairCount < kNeighbourSlots)
          r.pairs[static_cast<std::size_t>(r.pairCount++)] =
              static_cast<std::uint32_t>(weight * 65536 + a * 256 + bn);
        sum += weight;
        ++r.hits;
      } else {
        ++r.misses;
        // With fewer than 2 hits the sixth miss ends an AllSlots walk and the seventh ends the
        // others; the result handed back then carries no pairs and a fixed 16 misses, which
        // callers' miss limits turn down.
        const bool abandon = all ? (r.misses > 5 && r.hits < 2) : (r.misses >= 7 && r.hits < 2);
        if (abandon) {
          NeighbourResult given;
          given.misses = 16;
          given.slotCount = r.slotCount;
          return given;
        }
      }
    }
    // The mean is damped by the hit share: a sum of 600 with 3 hits and 1 miss scores 600 * 3 / 4
    // = 450.
    if (r.hits + r.misses > 0) r.score = static_cast<std::int32_t>(sum * r.hits / (r.hits + r.misses));
    return r;
  }

 private:
  static bool occupied(const MinutiaTable& t, int m, int slot) {
    // The index test also protects the weight lookups and matrix accesses made later with this
    // neighbour.
    return slot < t.slotCount[m] && t.slotType[m][slot] != 0 && t.slotIndex[m][slot] < t.count;
  }

  bool admissible(int a, int b) const {
    if (walk_ == SlotWalk::AllSlots || (walk_ == SlotWalk::Loose && p_.relaxMatrix)) return true;
    return s_.matrix[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] != 0;
  }

  // The weight of the direct test; -1 when it fails. 0 is a miss at once.
  std::int64_t direct(int kA, int k) const {
    const MinutiaTable &A = s_.a, &B = s_.b;
    const int i = p_.i, j = p_.j;
    const int a = A.slotIndex[i][kA], b = B.slotIndex[j][k];
    const int tA = A.slotType[i][kA], tB = B.slotType[j][k];
    const std::int32_t dA = A.slotDistance[i][kA], dB = B.slotDistance[j][k];
    if (!admissible(a, b) || !validCode(tA)) return -1;
    const std::int32_t diff = std::abs(dA - dB);
    if (diff > dB / 8 + p_.tol) return -1;
    const std::int64_t w = A.weight[a] + B.weight[b] + c_;
    if (p_.stageKind != 72 || walk_ == SlotWalk::Loose) {
      if (!matcherTables().c1[tA][tB]) return -1;
      return w * (p_.tol - diff);
    }
    const int classA = kTypeClass[tA], classB = kTypeClass[tB];
    if ((classA == 1 && classB == 2) || (classA == 2 && classB == 1)) return -1;
    const std::int32_t turn = relativeTurn(s_, i, a, j, b);
    if (turn > turnLimit(s_, i, a, j, b, p_.ta)) return -1;
    // A flagged minutia doubles the turn limit, so the turn term can go negative: ta 20 and turn
    // 30 give -10 >> 1 = -5.
    return w * (p_.tol - diff + ((p_.ta - turn) >> 1));
  }

  // The neighbour seen past the ridge end in the other print's slot; a
  // replacing neighbour is written to a or b. -1 when there is none.
  std::int64_t continuation(int kA, int k, int& a, int& b) const {
    const MinutiaTable &A = s_.a, &B = s_.b;
    const int i = p_.i, j = p_.j;
    const int relA = A.slotRelation[i][kA], relB = B.slotRelation[j][k];
    const int tA = A.slotType[i][kA], tB = B.slotType[j][k];
    const auto& c2 = matcherTables().c2;
    if (relA == 1 && relB == 0) {
      const int k2 = kSlotContinuation[6 + (B.kind[j] != 0 ? 1 : 0)][k];
      if (k2 < 0 || !occupied(B, j, k2) || B.slotRelation[j][k2] != 1) return -1;
      const int b2 = B.slotIndex[j][k2], t2 = B.slotType[j][k2];
      const std::int32_t diff = std::abs(A.slotDistance[i][kA] - B.slotDistance[j][k2]);
      if (!admissible(a, b2) || !c2[tA][t2] || diff >= p_.tol) return -1;
      b = b2;
      return std::int64_t(A.weight[a] + B.weight[b2] + c_) * (p_.tol - diff);
    }
    if (relA == 0 && relB == 1) {
      // The lookup is by k, the slot of j, even though the result is a slot of i; under a
      // non-identity order the row itself selects the table.
      const int k2 = row_ == kIdentityOrder ? kSlotContinuation[6 + (A.kind[i] != 0 ? 1 : 0)][k]
                                            : kSlotContinuation[static_cast<std::size_t>(row_)][k];
      if (k2 < 0 || !occupied(A, i, k2) || A.slotRelation[i][k2] != 1) return -1;
      const int a2 = A.slotIndex[i][k2], t2 = A.slotType[i][k2];
      const std::int32_t diff = std::abs(A.slotDistance[i][k2] - B.slotDistance[j][k]);
      if (!admissible(a2, b) || !c2[t2][tB] || diff >= p_.tol) return -1;
      a = a2;
      return std::int64_t(A.weight[a2] + B.weight[b] + c_) * (p_.tol - diff);
    }
    return -1;
  }

  const ComparisonSides& s_;
  const PairContext& p_;
  int row_;
  SlotWalk walk_;
  std::int32_t c_;
};

}  // namespace

// Directions are compared within each print first, so a rotation of a whole print cancels out:
// turns of 330 and 320 differ by 10.
std::int32_t relativeTurn(const ComparisonSides& sides, int i, int a, int j, int b) {
  const std::int32_t rA = to360(sides.alignedA.direction[i] - sides.alignedA.direction[a]);
  const std::int32_t rB = to360(sides.b.direction[j] - sides.b.direction[b]);
  return foldedDegrees(rA, rB);
}

std::int32_t turnLimit(const ComparisonSides& sides, int i, int a, int j, int b, std::int32_t ta) {
  const bool flagged = sides.a.flag[i] || sides.a.flag[a] || sides.b.flag[j] || sides.b.flag[b];
  return flagged ? 2 * ta : ta;
}

// Counts slots present in both prints, agreeing types minus differing ones: 6 shared slots with 1
// differing give 5 - 1 = 4, just enough for passesMaskAgreement.
int maskAgreement(const ComparisonSides& sides, int i, int j, int row) {
  const std::uint32_t p = sides.b.presentMask[j][0] & sides.a.presentMask[i][row];
  const std::uint32_t t = sides.b.typeMask[j][0] ^ sides.a.typeMask[i][row];
  return bitCount(p & ~t) - bitCount(p & t);
}

NeighbourResult compareNeighbours(const ComparisonSides& sides, const PairContext& pair, int row, SlotWalk walk) {
  return SlotComparison(sides, pair, row, walk).run();
}

NeighbourResult compareUnderBestOrder(const ComparisonSides& sides, const PairContext& pair, SlotWalk walk, int& row) {
  const bool kindA = sides.a.kind[pair.i] != 0, kindB = sides.b.kind[pair.j] != 0;
  if (kindA != kindB) {
    const int first = kindA ? 0 : 2;
    NeighbourResult r0 = compareNeighbours(sides, pair, first, walk);
    NeighbourResult r1 = compareNeighbours(sides, pair, first + 1, walk);
    row = r1.score > r0.score ? first + 1 : first;
    return r1.score > r0.score ? r1 : r0;
  }
  NeighbourResult r0 = compareNeighbours(sides, pair, kIdentityOrder, walk);
  row = kIdentityOrder;
  if (kindA) return r0;
  NeighbourResult r1 = compareNeighbours(sides, pair, 4, walk);
  NeighbourResult r2 = compareNeighbours(sides, pair, 5, walk);
  // Identity wins ties against orders 4 and 5, and order 4 wins a tie with 5.
  if (r1.score > r0.score && r1.score >= r2.score) {
    row = 4;
    return r1;
  }
  if (r2.score > r0.score && r2.score >= r1.score) {
    row = 5;
    return r2;
  }
  return r0;
}

bool passesMaskAgreement(const ComparisonSides& sides, int i, int j) {
  const bool kindA = sides.a.kind[i] != 0, kindB = sides.b.kind[j] != 0;
  int best = 0;
  // The mask rows are numbered apart from the slot orders: row 0 is compared when the kinds match,
  // rows 1 and 2 when they differ.
  if (kindA != kindB) {
    best = std::max(maskAgreement(sides, i, j, 1), maskAgreement(sides, i, j, 2));
  } else {
    best = maskAgreement(sides, i, j, 0);
    if (!kindA) best = std::max({best, maskAgreement(sides, i, j, 3), maskAgreement(sides, i, j, 4)});
  }
  return best >= 4;
}

}  // namespace finger6
