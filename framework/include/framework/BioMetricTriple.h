// Modality, instance and algorithm of one kind of template; a map key of
// the matcher and the gallery files. A plain value.
#pragma once

#include "framework/Types.h"

namespace wtidy {

struct BioMetricTriple {
  Modality modality = unknownModality;
  Instance instance = unknownInstance;
  Algorithm algorithm = unknownAlgorithm;
};

inline bool operator==(const BioMetricTriple& leftA, const BioMetricTriple& rightA) {
  return leftA.modality == rightA.modality && leftA.instance == rightA.instance && leftA.algorithm == rightA.algorithm;
}

// Ordered by algorithm, then instance, then modality.
inline bool operator<(const BioMetricTriple& leftA, const BioMetricTriple& rightA) {
  if (leftA.algorithm != rightA.algorithm) return leftA.algorithm < rightA.algorithm;
  if (leftA.instance != rightA.instance) return leftA.instance < rightA.instance;
  return leftA.modality < rightA.modality;
}

}  // namespace wtidy
