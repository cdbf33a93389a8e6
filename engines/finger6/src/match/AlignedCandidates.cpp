/*
 * Lists, for one alignment hypothesis, which minutiae of side A could pair with which of side B,
 * and rates each pair by closeness. Side A is walked in index order; admitted partners go into
 * that minutia's list and into the matrix, and the list lengths then feed the coverage check whose
 * answer is returned.
 */
#include "finger6/match/AlignedCandidates.h"

#include <algorithm>
#include <cstdlib>

namespace finger6 {

// All rows share one store that fills front to back, so a row must be complete before the next one
// begins.
void CandidateLists::append(int i, int j, std::int16_t strength) {
  (*store_)[static_cast<std::size_t>(used_++)] = Candidate{static_cast<std::uint16_t>(j), strength};
  ++count_[static_cast<std::size_t>(i)];
}

int collectAlignedCandidates(const AlignmentHypothesis& h, const MinutiaTable& sideA, const AlignedCopy& alignedA,
                             const MinutiaTable& sideB, std::int32_t ridgePeriodB, CandidateLists& lists,
                             AdmissibleMatrix& matrix) {
  lists.clear();
  for (auto& row : matrix) row.fill(0);
  const std::int32_t reach = h.distanceTolerance + 10;
  std::array<std::int32_t, kMaxSideMinutiae> bound{};
  for (std::int32_t j = 0; j < sideB.count; ++j)
    bound[j] = approxDistance(sideB.x[j] - h.centreBX, sideB.y[j] - h.centreBY) + reach;
  // The record keeps ridge periods within 40..136; 1 guards a hand-made one.
  const std::int32_t unit = std::max(1, ridgePeriodB / 8);
  // With tolerance 30 and ridge period 80, reach is 40, unit 10 and base 8; a distance of 25 then
  // scores (8 - 2) * 16 = 96.
  const std::int32_t base = 2 * reach / unit;
  std::array<CoverageEntry, kMaxSideMinutiae> coverage{};
  for (std::int32_t i = 0; i < sideA.count; ++i) {
    lists.begin(i);
    for (std::int32_t j = 0; j < sideB.count; ++j) {
      const std::int32_t d = approxDistance(alignedA.x[i] - sideB.x[j], alignedA.y[i] - sideB.y[j]);
      std::int32_t turn = std::abs(alignedA.direction[i] - sideB.direction[j]) % 360;
      if (turn > 180) turn = 360 - turn;
      if (d > bound[j] || turn > h.directionTolerance) continue;
      lists.append(i, j, static_cast<std::int16_t>((base - d / unit) * 16));
      matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1;
    }
    coverage[static_cast<std::size_t>(i)] = CoverageEntry{lists.count(i), sideA.weight[i], alignedA.x[i], alignedA.y[i]};
  }
  const PrintMask maskB{sideB.mask, sideB.maskWidth * 8, sideB.maskHeight * 8};
  return checkCoverage(reach, std::span<const CoverageEntry>(coverage.data(), static_cast<std::size_t>(sideA.count)), maskB);
}

}  // namespace finger6
