#include "Feature/FeatureSimFactory.h"

#include "Feature/FeatureSimDisparity.h"
#include "core/Exception.h"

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
  throw kqxcp::Exception("FeatureSim*\tcreate(...):\n unknown FeatureSimType", "Feature/src/FeatureSimFactory", 156,
                         "kqfea::FeatureSimFactory::create", nullptr, kqxcp::Exception::noCodeC);
}

}  // namespace kqfea
