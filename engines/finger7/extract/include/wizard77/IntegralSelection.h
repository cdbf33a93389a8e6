// Integral detection on the candidate list: merging of nearby candidates and
// the quality-based selection with re-admission for kind F.
// Threads: pure functions of the lists they are given; separate lists may be worked on at once.
#pragma once

#include <cstdint>

#include "wizard77/PatternClass.h"

namespace wizard77 {

inline constexpr std::uint8_t kRejected = 0x80;
inline constexpr int kMeasureByte = 1;
inline constexpr std::size_t kMaxCandidates = 240;
inline constexpr std::size_t kMaxSelectedIntegrals = 16;
inline constexpr std::int32_t kNoDistance = 99999;

// One merge rule applied to candidate i and its nearest other candidate;
// true when a rule fired.
bool MergeNearestCandidate(IntegralList& candidates, std::size_t i);
// Merges until nothing changes or fewer than two candidates are left; after
// every pass the list is sorted by quality (descending, stable) and the
// candidates of quality 0 are dropped.
void MergeCandidates(IntegralList& candidates);

// Steps after the ring statistics: each candidate holds its ring mean in the
// quality byte and its flagged measure in the measure byte. Combines them,
// sorts, rejects (bit 7 of the kind) against S16, re-admits for kind F and
// returns at most 16 accepted integrals with quality scaled to 0..63.
IntegralList SelectIntegrals(IntegralList& candidates, std::int32_t s16, char kindLetter);

}  // namespace wizard77
