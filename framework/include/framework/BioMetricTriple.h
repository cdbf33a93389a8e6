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

}  // namespace wtidy
