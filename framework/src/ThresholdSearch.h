// The cut of a candidate list to its best n without sorting: partitions the
// (score, record) pairs in place until the threshold is known above which
// the best n lie, and how many candidates tie at it.
#pragma once

#include <cstddef>
#include <vector>

namespace wtidy {

class IdentityMetadata;

struct ScoredRecord {
  float score;
  IdentityMetadata* record;
};

struct ThresholdCut {
  float threshold = 0.0f;
  int equal = 0;  // candidates scoring exactly the threshold
  int total = 0;  // candidates scoring at least the threshold
  bool converged = true;
};

// For 0 < wantedA < size: afterwards the first total candidates score at
// least the threshold, and total - equal <= wanted <= total.
ThresholdCut searchThreshold(std::vector<ScoredRecord>& candidatesA, int wantedA);

}  // namespace wtidy
