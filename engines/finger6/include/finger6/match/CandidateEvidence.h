// Turning one neighbour comparison into a candidate decision and evidence:
// the supporting pairs deduplicated in the stages' order, the keep/drop rule
// with its strength change, and the bounded evidence list of seed pairs.
// One thread per object.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "finger6/match/NeighbourComparison.h"

namespace finger6 {

struct SupportSummary {
  std::array<std::uint32_t, kNeighbourSlots> taken{};  // packed weight x 65536 + a x 256 + b
  int takenCount = 0;
  int misses = 0;  // the comparison's and those of repeated partners
  int hPrime = 0;  // slot count - empties - misses
  int empties = 0;
};

enum class RepeatRule {
  SamePair,  // an equal (a, b) adds its weight to the one taken
  BothUsed,  // a pair whose a and b are both taken adds its weight to a's pair
};

// Pairs in descending packed order; a pair repeating only one of an a or a b
// already taken is a miss.
SupportSummary deduplicateSupport(const NeighbourResult& result, RepeatRule rule = RepeatRule::SamePair);

struct CandidateOutcome {
  bool keep = false;
  bool recordEvidence = false;
  std::int16_t strength = 0;  // the candidate's strength afterwards
  SupportSummary support;
};

// Re-scores one aligned candidate of strength `strength` from its chosen
// comparison. `extra` is 2 for a side A of fewer than 11 minutiae, else 1;
// `keepStrength` leaves a failed candidate's strength as it was.
CandidateOutcome scoreAlignedCandidate(const NeighbourResult& result, std::int32_t wA, std::int32_t wB,
                                       std::int16_t strength, int extra, bool keepStrength);

struct Evidence {
  std::int32_t seed = 0;  // i x 256 + j
  std::uint8_t a = 0, b = 0;
  std::int32_t weight = 0;
};

inline constexpr int kMaxEvidence = 5000;
inline constexpr std::int32_t kEvidenceNotComputed = -2, kEvidenceNone = -1;

class EvidenceList {
 public:
  EvidenceList();
  // No entries, every seed pair not computed.
  void clear();
  // Appends while fewer than 5000 entries exist; the seed's first entry is
  // remembered. False when the list is full.
  bool record(int i, int j, int a, int b, std::int32_t weight);
  // kEvidenceNotComputed, kEvidenceNone or the index of the seed's first entry.
  std::int32_t first(int i, int j) const { return (*cache_)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; }
  void markComputed(int i, int j);
  // Index of the first entry whose seed has side-A minutia i, or -1.
  std::int32_t firstOfMinutia(int i) const { return firstOfMinutia_[static_cast<std::size_t>(i)]; }
  int size() const { return count_; }
  const Evidence& operator[](int k) const { return entries_[static_cast<std::size_t>(k)]; }

 private:
  std::array<Evidence, kMaxEvidence> entries_{};
  int count_ = 0;
  std::array<std::int32_t, kMaxSideMinutiae> firstOfMinutia_{};
  std::unique_ptr<std::array<std::array<std::int32_t, kMaxSideMinutiae>, kMaxSideMinutiae>> cache_;
};

}  // namespace finger6
