/*
 * Scores a candidate pair from its neighbour comparison and stores the neighbour pairs that back
 * it. scoreAlignedCandidate looks at the raw hits and misses, then has deduplicateSupport merge
 * repeats before it sets the strength and the keep flags. EvidenceList holds evidence in one array
 * and remembers where each pair's and each first minutia's evidence starts.
 */
#include "finger6/match/CandidateEvidence.h"

#include "finger6/match/MatcherSorts.h"

namespace finger6 {

SupportSummary deduplicateSupport(const NeighbourResult& result, RepeatRule rule) {
  SupportSummary s;
  std::array<std::int32_t, kNeighbourSlots> sorted{};
  for (int k = 0; k < result.pairCount; ++k) sorted[k] = static_cast<std::int32_t>(result.pairs[k]);
  // An entry packs a weight in the upper 16 bits, a in bits 8 to 15 and b in the low byte, so
  // descending order lets the heaviest entry claim its neighbours first.
  sortIntsDescending(sorted.data(), result.pairCount);
  s.misses = result.misses;
  for (int k = 0; k < result.pairCount; ++k) {
    const auto entry = static_cast<std::uint32_t>(sorted[k]);
    const std::uint32_t a = (entry >> 8) & 255, b = entry & 255;
    int sameA = -1, sameB = -1;
    for (int t = 0; t < s.takenCount; ++t) {
      const std::uint32_t ta = (s.taken[t] >> 8) & 255, tb = s.taken[t] & 255;
      if (ta == a && sameA < 0) sameA = t;
      if (tb == b && sameB < 0) sameB = t;
    }
    // A repeat adds its weight to the kept entry; an entry that shares just one neighbour is a
    // conflict and counts as a miss. SamePair wants both neighbours in one kept entry, while the
    // other rule also accepts them in two.
    const bool addsToA = rule == RepeatRule::SamePair ? sameA >= 0 && sameA == sameB : sameA >= 0 && sameB >= 0;
    if (addsToA) s.taken[sameA] += entry & 0xFFFF0000u;
    else if (sameA >= 0 || sameB >= 0) ++s.misses;
    else s.taken[s.takenCount++] = entry;
  }
  s.empties = result.empties;
  s.hPrime = result.slotCount - result.empties - s.misses;
  return s;
}

CandidateOutcome scoreAlignedCandidate(const NeighbourResult& result, std::int32_t wA, std::int32_t wB,
                                       std::int16_t strength, int extra, bool keepStrength) {
  CandidateOutcome out;
  out.strength = strength;
  if (result.hits > 0 && result.misses <= 3 * result.hits) {
    out.support = deduplicateSupport(result);
    const SupportSummary& s = out.support;
    // With hPrime 4, empties 2 and weights summing to 10, (66 * 10) >> 3 adds 82.
    out.strength = static_cast<std::int16_t>(strength + (((16 * s.hPrime + s.empties) * (wA + wB)) >> 3));
    out.keep = s.misses <= 3 * s.hPrime;
    out.recordEvidence = out.keep && s.hPrime >= s.misses - extra && s.takenCount > 0;
    return out;
  }
  if (!keepStrength)
    out.strength = static_cast<std::int16_t>(strength + ((result.empties + (result.hits - 2) * 16) * (wA + wB) * 4) / 32);
  return out;
}

EvidenceList::EvidenceList()
    : cache_(std::make_unique<std::array<std::array<std::int32_t, kMaxSideMinutiae>, kMaxSideMinutiae>>()) {
  clear();
}

void EvidenceList::clear() {
  count_ = 0;
  firstOfMinutia_.fill(-1);
  for (auto& row : *cache_) row.fill(kEvidenceNotComputed);
}

void EvidenceList::markComputed(int i, int j) {
  (*cache_)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = kEvidenceNone;
}

bool EvidenceList::record(int i, int j, int a, int b, std::int32_t weight) {
  if (count_ >= kMaxEvidence) return false;
  std::int32_t& first = (*cache_)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  // Later evidence for the same pair keeps the first index. The test relies on the cache's marker
  // values being negative.
  if (first < 0) first = count_;
  if (firstOfMinutia_[static_cast<std::size_t>(i)] < 0) firstOfMinutia_[static_cast<std::size_t>(i)] = count_;
  entries_[static_cast<std::size_t>(count_++)] =
      Evidence{i * 256 + j, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), weight};
  return true;
}

}  // namespace finger6
