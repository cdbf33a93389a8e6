#include "face/finder/DornFinderInt.h"

namespace Calder {

int32_t ConfidenceClass(int32_t s) { return s >= 9220 ? 2 : s > 1843 ? 1 : 0; }

int32_t CompareFaceCandidates(const CandidateScores& a, const CandidateScores& b) {
  if (a.scoreSum == b.scoreSum && a.eyesScore == b.eyesScore && a.checkFaceScore == b.checkFaceScore) return 0;
  if (a.scoreSum >= b.scoreSum && a.eyesScore >= b.eyesScore && a.checkFaceScore >= b.checkFaceScore) return 1;
  if (ConfidenceClass(a.scoreSum) < ConfidenceClass(b.scoreSum)) return -1;
  const int64_t dE = int64_t{a.eyesScore} - b.eyesScore;
  const int64_t dC = int64_t{a.checkFaceScore} - b.checkFaceScore;
  if ((dE >= 0 && dC > 0) || (dE > 0 && dC >= 0)) return 1;
  // A higher check score makes up for a lower eyes score, step by step.
  static constexpr int32_t kLadder[][2] = {{-18, 128}, {-26, 256}, {-36, 384}, {-46, 512},
                                           {-56, 640}, {-66, 768}, {-76, 896}};
  for (const auto& rung : kLadder)
    if (dE >= rung[0] && dC >= rung[1]) return 1;
  return -1;
}

}  // namespace Calder
