#include "Feature/FeatureSimFactory.h"

#include "Feature/FeatureSimDisparity.h"
#include "core/Throw.h"

namespace kqfea {

std::unique_ptr<FeatureSim> FeatureSimFactory::create(FeatureSimType typeA, int nOrientationsA, int nFrequenciesA,
                                                      int featureTypeA, float relevanceRadiusA, int focusA,
                                                      float kMaxA, float factorA) {
  // Compared as unsigned: negative ids are unknown too.
  switch (unsigned(typeA)) {
    case dotProductC: return std::make_unique<FeatureSimDotProduct>(nOrientationsA, nFrequenciesA, featureTypeA);
    case absDiffSumC: return std::make_unique<FeatureSimAbsDiffSum>(nOrientationsA, nFrequenciesA, featureTypeA);
    case iterateDisparityC:
      return std::make_unique<FeatureSimIterateDisparity>(nOrientationsA, nFrequenciesA, featureTypeA,
                                                          relevanceRadiusA, focusA, kMaxA, factorA);
    case disparityC:
      return std::make_unique<FeatureSimDisparity>(nOrientationsA, nFrequenciesA, featureTypeA, relevanceRadiusA,
                                                   focusA, kMaxA, factorA);
    case absPhaseSimC: return std::make_unique<FeatureSimAbsPhase>(nOrientationsA, nFrequenciesA, featureTypeA);
    default: break;
  }
  // Named as callers and logs know it: the source and line of the refusal.
  kqxcp::throwError("FeatureSim*\tcreate(...):\n unknown FeatureSimType", nullptr,
                    {.source = "Feature/src/FeatureSimFactory", .line = 156});
}

}  // namespace kqfea
