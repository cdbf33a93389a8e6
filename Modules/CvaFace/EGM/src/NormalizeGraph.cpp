#include "EGM/NormalizeGraph.h"

#include "EGM/FloatMinimalGraph.h"
#include "GraphStreamIo.h"

#include <algorithm>
#include <cmath>

namespace kqegm {

namespace {

void normalizeRow(float* rowA, std::size_t countA) {
  float sum = 0;
  for (std::size_t i = 0; i < countA; ++i) sum += rowA[i] * rowA[i];
  const float norm = std::sqrt(sum);
  if (norm > 0.001f) {
    for (std::size_t i = 0; i < countA; ++i) rowA[i] /= norm;
  } else {
    std::fill(rowA, rowA + countA, 0.0f);
  }
}

// Failures name the caller.
FloatMinimalGraph& floatGraphOf(MinimalGraph* graphA, std::source_location whereA = std::source_location::current()) {
  auto* graph = dynamic_cast<FloatMinimalGraph*>(graphA);
  if (graph == nullptr || (graphA->graphType() != graphTypeFloatMinimal && graphA->graphType() != graphTypeFloat)) {
    graphio::fail("unsupported graphtype, only implemented for \nfloatGraph", {}, whereA);
  }
  return *graph;
}

// The features must cover the counts the header gives.
void checkCount(const FloatMinimalGraph& graphA, std::size_t neededA,
                std::source_location whereA = std::source_location::current()) {
  if (graphA.feature().size() < neededA) {
    graphio::fail("graph holds " + std::to_string(graphA.feature().size()) + " feature values, its header " +
                      std::to_string(neededA),
                  {}, whereA);
  }
}

}  // namespace

void rearrangeGraphFeatureVector(const float* srcA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                                 KQuint32 nodeStrideA, float* dstA) {
  for (KQuint32 i = 0; i < nNodesA; ++i)
    for (KQuint32 f = 0; f < nFrequenciesA; ++f)
      for (KQuint32 o = 0; o < nOrientationsA; ++o)
        dstA[(std::size_t(f) * nOrientationsA + o) * nNodesA + i] =
            srcA[std::size_t(i) * nodeStrideA + f * nOrientationsA + o];
}

void normalizeRearrangedVectorPerFeature_inplace(float* vA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                                 KQuint32 nOrientationsA) {
  const std::size_t rows = std::size_t(nFrequenciesA) * nOrientationsA;
  for (std::size_t row = 0; row < rows; ++row) normalizeRow(vA + row * nNodesA, nNodesA);
}

void normalizeRearrangedVectorPerFeature(const float* srcA, float* dstA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                         KQuint32 nOrientationsA) {
  std::copy(srcA, srcA + std::size_t(nNodesA) * nFrequenciesA * nOrientationsA, dstA);
  normalizeRearrangedVectorPerFeature_inplace(dstA, nNodesA, nFrequenciesA, nOrientationsA);
}

void NormalizeGraph::normalizePerLevel(float* blockA, const KQuint32& nOrientationsA, const KQuint32& nLevelsA) const {
  for (KQuint32 level = 0; level < nLevelsA; ++level)
    normalizeRow(blockA + std::size_t(level) * nOrientationsA, nOrientationsA);
}

void NormalizeGraph::rearrangeGraphFeatures(MinimalGraph* graphA) const {
  FloatMinimalGraph& g = floatGraphOf(graphA);
  checkCount(g, std::size_t(g.nNodes()) * g.featureSize());
  std::vector<float> rearranged(std::size_t(g.nNodes()) * g.nFrequencies() * g.nOrientations());
  rearrangeGraphFeatureVector(g.feature().data(), g.nNodes(), g.nFrequencies(), g.nOrientations(), g.featureSize(),
                              rearranged.data());
  g.setFeatures(std::move(rearranged));
  g.setFeatureType(absC);
}

void NormalizeGraph::normalizeGraphFeaturesPerFeature(MinimalGraph* graphA) const {
  FloatMinimalGraph& g = floatGraphOf(graphA);
  if (g.featureType() != absC) {
    graphio::fail(
        "unsupported graphtype, only implemented for \nfloatGraphs with rearranged features. Featuretype "
        "has to be absC.");
  }
  checkCount(g, std::size_t(g.nNodes()) * g.featureSize());
  std::vector<float> f = g.feature();
  normalizeRearrangedVectorPerFeature_inplace(f.data(), g.nNodes(), g.nFrequencies(), g.nOrientations());
  g.setFeatures(std::move(f));
}

void NormalizeGraph::normalizeGraphFeaturesPerLevel(MinimalGraph* graphA) const {
  FloatMinimalGraph& g = floatGraphOf(graphA);
  checkCount(g, std::size_t(g.nNodes()) * g.featureSize());
  std::vector<float> f = g.feature();
  const KQuint32 nOrientations = g.nOrientations();
  const KQuint32 nLevels = g.nFrequencies();
  for (std::size_t node = 0; node < g.nNodes(); ++node)
    normalizePerLevel(f.data() + node * g.featureSize(), nOrientations, nLevels);
  g.setFeatures(std::move(f));
  g.setFeatureNormType(1);
}

}  // namespace kqegm
