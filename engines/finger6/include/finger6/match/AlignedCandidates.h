// Candidate lists from geometry: for each side-A minutia under the current
// alignment, the side-B minutiae near enough in place and direction, with a
// strength that falls with the distance. One thread per object.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "finger6/match/NeighbourComparison.h"
#include "finger6/match/PrintCoverage.h"

namespace finger6 {

struct Candidate {
  std::uint16_t index = 0;  // side-B minutia; 256 or more marks a dropped entry
  std::int16_t strength = 0;
};

class CandidateLists {
 public:
  CandidateLists() : store_(std::make_unique<std::array<Candidate, kMaxSideMinutiae * kMaxSideMinutiae>>()) {}
  void clear() { start_.fill(0), count_.fill(0), used_ = 0; }
  // Starts the list of side-A minutia i at the end of the store.
  void begin(int i) { start_[static_cast<std::size_t>(i)] = used_, count_[static_cast<std::size_t>(i)] = 0; }
  // REQUIRES: i's list is the last begun.
  void append(int i, int j, std::int16_t strength);
  int count(int i) const { return count_[static_cast<std::size_t>(i)]; }
  // REQUIRES: count is at most the number appended to i's list.
  void setCount(int i, int count) { count_[static_cast<std::size_t>(i)] = count; }
  const Candidate& at(int i, int k) const { return (*store_)[static_cast<std::size_t>(start_[static_cast<std::size_t>(i)] + k)]; }
  Candidate& at(int i, int k) { return (*store_)[static_cast<std::size_t>(start_[static_cast<std::size_t>(i)] + k)]; }

 private:
  std::unique_ptr<std::array<Candidate, kMaxSideMinutiae * kMaxSideMinutiae>> store_;
  std::array<int, kMaxSideMinutiae> start_{}, count_{};
  int used_ = 0;
};

// Fills the lists and the admissible-pair matrix from the aligned side A
// under hypothesis h (its tolerances: distance t1, direction t2) and returns
// checkCoverage(t1 + 10) on side B's mask.
int collectAlignedCandidates(const AlignmentHypothesis& h, const MinutiaTable& sideA, const AlignedCopy& alignedA,
                             const MinutiaTable& sideB, std::int32_t ridgePeriodB, CandidateLists& lists,
                             AdmissibleMatrix& matrix);

}  // namespace finger6
