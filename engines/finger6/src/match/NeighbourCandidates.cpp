/*
 * Compares the neighbourhoods of two prints' minutiae pair by pair and turns agreement into
 * candidate strengths and weighted evidence for other pairs. The full scan clears and refills the
 * lists, the evidence and the admissible matrix; the aligned pass then rescores the candidates
 * already listed and moves those that fail behind the kept ones. The last routine gathers the
 * evidence of one pair on demand and merges it into a support list. Since all three add to the
 * same evidence list, its entries stay grouped by the pair that produced them.
 */
#include "finger6/match/NeighbourCandidates.h"

namespace finger6 {

namespace {

// The stage's pair context for (i, j).
PairContext seedContext(const PairContext& stage, int i, int j) {
  PairContext p = stage;
  p.i = i, p.j = j;
  return p;
}

// Evidence of the taken pairs, weight x H' each; kind-72 stages skip the
// direction test.
void recordEvidence(const ComparisonSides& sides, const PairContext& p, const SupportSummary& s,
                    EvidenceList& evidence) {
  for (int t = 0; t < s.takenCount; ++t) {
    // The packing is weight << 16, a << 8, b, so 0x00140307 reads as weight 20 for the pair (3,
    // 7).
    const int a = (s.taken[t] >> 8) & 255, b = s.taken[t] & 255;
    if (p.stageKind != 72 && relativeTurn(sides, p.i, a, p.j, b) > turnLimit(sides, p.i, a, p.j, b, p.ta)) continue;
    if (!evidence.record(p.i, p.j, a, b, static_cast<std::int32_t>(s.taken[t] >> 16) * s.hPrime)) return;
  }
}

}  // namespace

int scoreAllCandidates(const ComparisonSides& sides, AdmissibleMatrix& matrix, const PairContext& stage,
                       CandidateLists& lists, EvidenceList& evidence) {
  lists.clear();
  evidence.clear();
  for (auto& row : matrix) row.fill(0);
  const MinutiaTable &A = sides.a, &B = sides.b;
  if (A.count <= 0) return -1;
  int with = 0, light = 0;
  for (std::int32_t i = 0; i < A.count; ++i) {
    lists.begin(i);
    for (std::int32_t j = 0; j < B.count; ++j) {
      if (stage.stageKind == 73 && stage.maskFlag && !passesMaskAgreement(sides, i, j)) continue;
      const PairContext p = seedContext(stage, i, j);
      int row = kIdentityOrder;
      // The AllSlots walk does not consult the admissible matrix, so this scan can run while the
      // rows are still being filled.
      const NeighbourResult r = compareUnderBestOrder(sides, p, SlotWalk::AllSlots, row);
      if (r.hits <= 0 || r.misses > 4 * r.hits) continue;
      const SupportSummary s = deduplicateSupport(r);
      if (s.misses > 3 * s.hPrime) continue;
      const std::int32_t w = A.weight[i] + B.weight[j];
      // With hPrime 3, 2 empties and a weight sum of 40 the strength is ((48 + 2) * 40) >> 3 =
      // 250; an empty slot counts a sixteenth of a hit.
      lists.append(i, j, static_cast<std::int16_t>(((16 * s.hPrime + s.empties) * w) >> 3));
      matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1;
      if (s.hPrime >= s.misses && s.takenCount > 0) recordEvidence(sides, p, s, evidence);
    }
    if (lists.count(i) > 0) ++with;
    else if (A.weight[i] < 22) ++light;
  }
  // Light minutiae without candidates do not raise the bar: 30 minutiae with 6 of those need (30 -
  // 6) >> 1 = 12 rows with candidates, and at least 5 are needed whatever the count.
  return (with < 5 || with < ((A.count - light) >> 1)) ? -1 : 0;
}

int scoreAlignedCandidates(const ComparisonSides& sides, const PairContext& stage, const AlignmentHypothesis& h,
                           bool keepStrength, CandidateLists& lists, EvidenceList& evidence) {
  const MinutiaTable &A = sides.a, &B = sides.b;
  const int extra = A.count < 11 ? 2 : 1;
  std::array<CoverageEntry, kMaxSideMinutiae> coverage{};
  for (std::int32_t i = 0; i < A.count; ++i) {
    std::array<Candidate, kMaxSideMinutiae> kept{}, dropped{};
    int keptCount = 0, droppedCount = 0;
    for (int k = 0; k < lists.count(i); ++k) {
      Candidate c = lists.at(i, k);
      const int j = c.index;
      bool keep = false;
      if (j < B.count && !(stage.stageKind == 73 && stage.maskFlag && !passesMaskAgreement(sides, i, j))) {
        const PairContext p = seedContext(stage, i, j);
        int row = kIdentityOrder;
        const NeighbourResult r = compareUnderBestOrder(sides, p, SlotWalk::Full, row);
        const CandidateOutcome o =
            scoreAlignedCandidate(r, A.weight[i], B.weight[j], c.strength, extra, keepStrength);
        c.strength = o.strength;
        keep = o.keep;
        if (o.recordEvidence) recordEvidence(sides, p, o.support, evidence);
      }
      if (keep) {
        kept[static_cast<std::size_t>(keptCount++)] = c;
      } else {
        // The offset marks a candidate as dropped while its index can still be recovered by
        // subtraction; the guard keeps it from being added twice.
        if (c.index < kMaxSideMinutiae) c.index = static_cast<std::uint16_t>(c.index + kMaxSideMinutiae);
        dropped[static_cast<std::size_t>(droppedCount++)] = c;
      }
    }
    for (int k = 0; k < keptCount; ++k) lists.at(i, k) = kept[static_cast<std::size_t>(k)];
    for (int k = 0; k < droppedCount; ++k) lists.at(i, keptCount + k) = dropped[static_cast<std::size_t>(k)];
    // The count covers the kept front alone, so later loops over the list skip the dropped entries
    // stored behind it.
    lists.setCount(i, keptCount);
    coverage[static_cast<std::size_t>(i)] = CoverageEntry{keptCount, A.weight[i], sides.alignedA.x[i], sides.alignedA.y[i]};
  }
  const PrintMask maskB{B.mask, B.maskWidth * 8, B.maskHeight * 8};
  const int result = checkCoverage(h.distanceTolerance,
                                   std::span<const CoverageEntry>(coverage.data(), static_cast<std::size_t>(A.count)), maskB);
  return result < 0 ? result : 0;
}

void pairEvidence(const ComparisonSides& sides, const PairContext& stage, int i, int j, EvidenceList& evidence,
                  const RunningAlignment& running, SupportList& support) {
  if (evidence.first(i, j) < kEvidenceNone) {
    // Marking comes before the comparison so that the early returns below leave the pair marked
    // too.
    evidence.markComputed(i, j);
    const PairContext p = seedContext(stage, i, j);
    int row = kIdentityOrder;
    const NeighbourResult r = compareUnderBestOrder(sides, p, SlotWalk::Loose, row);
    if (r.hits <= 0 || r.misses > 4 * r.hits) return;
    const SupportSummary s = deduplicateSupport(r, RepeatRule::BothUsed);
    if (s.misses > 3 * s.hPrime) return;
    if (s.hPrime >= s.misses) recordEvidence(sides, p, s, evidence);
  }
  const std::int32_t seed = i * 256 + j;
  for (std::int32_t k = evidence.first(i, j); k >= 0 && k < evidence.size(); ++k) {
    if (support.count >= SupportList::kCapacity) break;
    const Evidence& e = evidence[k];
    if (e.seed != seed) break;
    if (running.usedA(e.a) || running.usedB(e.b)) continue;
    // A shared a or a shared b is enough to merge, and the older entry keeps its pair: evidence
    // (4, 12) of weight 30 turns an entry (4, 9) of weight 100 into (4, 9) with 130.
    int t = 0;
    while (t < support.count && support.entries[t].a != e.a && support.entries[t].b != e.b) ++t;
    if (t < support.count) {
      support.entries[t].weight += e.weight;
    } else {
      support.entries[support.count++] = SupportEntry{e.weight, e.a, e.b};
    }
  }
}

}  // namespace finger6
