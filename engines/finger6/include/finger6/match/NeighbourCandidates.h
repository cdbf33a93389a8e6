// Candidates and evidence from the neighbour structures alone: every pair of
// minutiae compared over all slots, and the supporting neighbour pairs of a
// seed pair gathered once and added to the support list of the pairing
// stages. One thread per set of lists.
#pragma once

#include <array>
#include <cstdint>

#include "finger6/match/AlignedCandidates.h"
#include "finger6/match/CandidateEvidence.h"

namespace finger6 {

// Fills `lists`, the admissible-pair matrix (the same object that `sides`
// reads) and `evidence`, all emptied first. -1 when side A has no minutia or
// too few of them found candidates, else 0.
int scoreAllCandidates(const ComparisonSides& sides, AdmissibleMatrix& matrix, const PairContext& stage,
                       CandidateLists& lists, EvidenceList& evidence);

// Re-scores the current candidate lists by neighbour comparison under the
// hypothesis `h`: kept candidates gain strength and may record evidence,
// failed ones are dropped (index + 256) and placed behind the kept ones,
// whose number becomes the list's count. `keepStrength` leaves a failed
// candidate's strength as it was. Returns checkCoverage(h's first
// tolerance) on side B's mask when negative, else 0.
int scoreAlignedCandidates(const ComparisonSides& sides, const PairContext& stage, const AlignmentHypothesis& h,
                           bool keepStrength, CandidateLists& lists, EvidenceList& evidence);

struct SupportEntry {
  std::int32_t weight = 0;
  std::uint8_t a = 0, b = 0;
};

struct SupportList {
  static constexpr int kCapacity = 254;
  std::array<SupportEntry, kCapacity> entries{};
  int count = 0;
};

// Computes the evidence of seed pair (i, j) when its cache entry says not
// computed, then adds the seed's evidence whose neighbours are both unused by
// `running` to `support`: to the first entry sharing the a or the b, else as
// a new entry while fewer than 254 exist.
void pairEvidence(const ComparisonSides& sides, const PairContext& stage, int i, int j, EvidenceList& evidence,
                  const RunningAlignment& running, SupportList& support);

}  // namespace finger6
