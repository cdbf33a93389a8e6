#include "ThresholdSearch.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}  // namespace

namespace wtidy {

ThresholdCut searchThreshold(std::vector<ScoredRecord>& candidatesA, int wantedA) {
  return searchThreshold(candidatesA.data(), static_cast<int>(candidatesA.size()), wantedA);
}

}  // namespace wtidy
