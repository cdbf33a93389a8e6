// Creates similarity functions by FeatureSimType id. Unknown ids (negative
// ones too) throw kqxcp::Exception. Safe for concurrent use.
#pragma once

#include <memory>

#include "Feature/FeatureSim.h"

namespace kqfea {

class FeatureSimFactory {
public:
  // Types 0, 1 and 4 use the first three values; the disparity types 2 and 3
  // use all seven.
  static std::unique_ptr<FeatureSim> create(FeatureSimType typeA, int nOrientationsA, int nFrequenciesA,
                                            int featureTypeA, float relevanceRadiusA, int focusA, float kMaxA,
                                            float factorA);
};

}  // namespace kqfea
