// What the graph code needs of the imaging primitives beyond the image
// library: the status check of a primitive's result and the per-level
// normalisation of graph feature vectors. Keeps no state.
#pragma once

namespace kqipp {

class IppUtils {
public:
  // Nothing for a successful status (0) or a warning (above 0); for an error
  // status kqxcp::Exception "<className>::<functionName>(): <status text>
  // (<status>)" with the caller's line. Callers pass flagA true; an error
  // raises either way.
  static void checkIppError(int statusA, const char* classNameA, const char* functionNameA, unsigned lineA,
                            bool flagA);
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
