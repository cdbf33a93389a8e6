// Normalisation of float graph features: per frequency level of each node,
// or per feature over all nodes after rearranging the features into
// feature-major order. Rows whose Euclidean norm is not above 0.001 become 0.
// Keeps no state.
#pragma once

#include "core/KQtypes.h"

namespace kqegm {

class MinimalGraph;

class NormalizeGraph {
public:
  // Each operation takes a FloatMinimalGraph or FloatGraph and throws
  // kqxcp::Exception "unsupported graphtype, only implemented for ..." for
  // any other graph.
  // Feature-major order of the magnitudes; the feature type becomes abs.
  void rearrangeGraphFeatures(MinimalGraph* graphA) const;
  // Each feature over all nodes of a rearranged abs graph.
  void normalizeGraphFeaturesPerLevel(MinimalGraph* graphA) const;
  void normalizeGraphFeaturesPerFeature(MinimalGraph* graphA) const;
  // nLevelsA rows of nOrientationsA values.
  void normalizePerLevel(float* blockA, const KQuint32& nOrientationsA, const KQuint32& nLevelsA) const;
};

// dst[(f * nOrientations + o) * nNodes + i] = src[i * nodeStride + f * nOrientations + o].
void rearrangeGraphFeatureVector(const float* srcA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                                 KQuint32 nodeStrideA, float* dstA);
// nFrequencies x nOrientations rows of nNodes values, each normalised.
void normalizeRearrangedVectorPerFeature_inplace(float* vA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                                 KQuint32 nOrientationsA);
void normalizeRearrangedVectorPerFeature(const float* srcA, float* dstA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                         KQuint32 nOrientationsA);

}  // namespace kqegm
