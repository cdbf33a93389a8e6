#include "MatchDrivers.h"

#include "CodeLayout.h"
#include "MatchKernels.h"
#include "NormalisedDistance.h"

namespace orlec {

namespace {

void Store(const KernelOutput& outputA, HalvekMatchResult& resultA) {
  resultA.comparedBits = outputA.compared;
  resultA.differingBits = outputA.differing;
  resultA.rotation = outputA.rotation;
  resultA.score = outputA.score;
}

KernelOutput Exhaustive(const HalvekIrisProbe& probeA, const uint8_t* plainHalfA, const HalvekMatchRequest& requestA) {
  return MatchIriscodeExhaustive(probeA.plain, plainHalfA, requestA.centreShift, requestA.searchRadius);
}

// Adds the second half's counts; the pooled form replaces the score when any
// bits were compared. The rotation stays the first half's.
void Pool(const KernelOutput& secondA, const HalvekMatchRequest& requestA, HalvekMatchResult& resultA) {
  resultA.comparedBits += secondA.compared;
  resultA.differingBits += secondA.differing;
  if (resultA.comparedBits > 0) {
    resultA.score = NormalisedDistance(DistanceForm::pooledHalves, resultA.comparedBits, resultA.differingBits,
                                       2.0 * requestA.searchRadius);
  }
}

}  // namespace

void CompareWithPlainGallery(const HalvekIrisProbe& probeA, const HalvekMatchRequest& requestA,
                             HalvekMatchResult& resultA) {
  if (IsFastMode(requestA.mode)) {
    uint8_t rearranged[kHalfBytes];
    RearrangeIriscode(requestA.code, rearranged);
    Store(MatchIriscodeFast(requestA.mode, probeA.rearranged, rearranged, requestA.centreShift, requestA.searchRadius),
          resultA);
    return;
  }
  Store(Exhaustive(probeA, requestA.code, requestA), resultA);
  if (requestA.length == kFullBytes) Pool(Exhaustive(probeA, requestA.code + kHalfBytes, requestA), requestA, resultA);
}

void CompareWithRearrangedGallery(const HalvekIrisProbe& probeA, const HalvekMatchRequest& requestA,
                                  HalvekMatchResult& resultA) {
  if (IsFastMode(requestA.mode)) {
    Store(
        MatchIriscodeFast(requestA.mode, probeA.rearranged, requestA.code, requestA.centreShift, requestA.searchRadius),
        resultA);
    return;
  }
  uint8_t plain[kHalfBytes];
  UnrearrangeIriscode(requestA.code, plain);
  Store(Exhaustive(probeA, plain, requestA), resultA);
  if (requestA.length != kFullBytes) return;
  UnrearrangeIriscode(requestA.code + kHalfBytes, plain);
  const KernelOutput second = Exhaustive(probeA, plain, requestA);
  if (second.score < resultA.score) {
    resultA.comparedBits = second.compared;
    resultA.differingBits = second.differing;
    resultA.score = second.score;
    return;
  }
  Pool(second, requestA, resultA);
}

}  // namespace orlec
