// What the graph code needs of the imaging primitives beyond the image
// library: the status check of a primitive's result and the per-level
// normalisation of graph feature vectors. Keeps no state.
#pragma once

#include <source_location>

namespace kqipp {

class IppUtils {
public:
  // Nothing for a successful status (0) or a warning (above 0); for an error
  // status kqxcp::Exception "<function>(): <status text> (<status>)" naming
  // the calling function, its source and the line of the call.
  static void checkIppError(int statusA, std::source_location whereA = std::source_location::current());
  // Node by node, the nFrequencies x nOrientations magnitudes at the start of
  // each source block (sourceNodeStrideA values apart) are written
  // destinationNodeStrideA values apart, each frequency level normalised to
  // Euclidean length 1 (a level whose length is not above 0.001 becomes 0).
  // Strides below nFrequencies x nOrientations throw kqxcp::Exception.
  static void normalizeGraphFeatureVectorPerLevel(const float* sourceA, float* destinationA, unsigned nNodesA,
                                                  unsigned nFrequenciesA, unsigned nOrientationsA,
                                                  unsigned sourceNodeStrideA, unsigned destinationNodeStrideA);
};

}  // namespace kqipp
