#include "EGM/FeatureGraph.h"

#include "GraphStreamIo.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <string>

namespace kqegm {

using namespace graphio;

template <class FeaturesT, GraphType graphTypeT>
FeatureGraph<FeaturesT, graphTypeT>::FeatureGraph() {
  if constexpr (floatFeaturesC) setDataTypeBits(dataTypeFloat);
}

template <class FeaturesT, GraphType graphTypeT>
FeatureGraph<FeaturesT, graphTypeT>::FeatureGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                                  KQuint32 nOrientationsA, FeatureType featureTypeA,
                                                  FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                                                  KQuint64 personIdA, KQuint64 imageIdA, const char* bytesA,
                                                  KQuint32 stationIdA, const std::vector<Point>& nodePosVecA,
                                                  const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA)
    : FeaturesT(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA, paramIdA,
                personIdA, imageIdA, bytesA),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {}

template <class FeaturesT, GraphType graphTypeT>
FeatureGraph<FeaturesT, graphTypeT>::FeatureGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                                  KQuint32 nOrientationsA, FeatureType featureTypeA,
                                                  FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                                                  KQuint64 personIdA, KQuint64 imageIdA, const float* featuresA,
                                                  KQuint32 stationIdA, const std::vector<Point>& nodePosVecA,
                                                  const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA)
    : FeaturesT(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA, paramIdA,
                personIdA, imageIdA, featuresA),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {}

template <class FeaturesT, GraphType graphTypeT>
FeatureGraph<FeaturesT, graphTypeT>::FeatureGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                                  KQuint32 nOrientationsA, FeatureType featureTypeA,
                                                  FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                                                  KQuint64 personIdA, KQuint64 imageIdA, const float* features1A,
                                                  const float* features2A, KQuint32 stationIdA,
                                                  const std::vector<Point>& nodePosVecA,
                                                  const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA)
    : FeaturesT(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA, paramIdA,
                personIdA, imageIdA, features1A, features2A),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {}

template <class FeaturesT, GraphType graphTypeT>
FeatureGraph<FeaturesT, graphTypeT>::FeatureGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA,
                                                  std::vector<float> featuresA)
  requires(floatFeaturesC)
    : MinimalGraph(paramStructA, personIdA, imageIdA),
      FeaturesT(paramStructA, personIdA, imageIdA, std::move(featuresA)) {
  setNodePosVec(std::vector<Point>(nNodes(), Point(0, 0)));
}

template <class FeaturesT, GraphType graphTypeT>
FeatureGraph<FeaturesT, graphTypeT>::FeatureGraph(std::istream& inA) {
  FeatureGraph::read(inA);
}

template <class FeaturesT, GraphType graphTypeT>
FeatureGraph<FeaturesT, graphTypeT>::FeatureGraph(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("Cannot open file ") + (fileNameA ? fileNameA : ""));
  FeatureGraph::read(in);
}

template <class FeaturesT, GraphType graphTypeT>
FeatureGraph<FeaturesT, graphTypeT>::FeatureGraph(const FeatureGraph& otherA)
    : MinimalGraph(otherA), FeaturesT(otherA), Graph(otherA) {}

template <class FeaturesT, GraphType graphTypeT>
FeatureGraph<FeaturesT, graphTypeT>& FeatureGraph<FeaturesT, graphTypeT>::operator=(const FeatureGraph& otherA) {
  FeaturesT::operator=(otherA);
  Graph::operator=(otherA);
  return *this;
}

template <class FeaturesT, GraphType graphTypeT>
FeatureGraph<FeaturesT, graphTypeT>::~FeatureGraph() = default;

template <class FeaturesT, GraphType graphTypeT>
std::istream& FeatureGraph<FeaturesT, graphTypeT>::read(std::istream& inA) {
  Header h = readHeader(inA);
  auto f = FeaturesT::readFeatures(inA, h);
  Geometry g = readGeometry(inA, h);
  setHeader(std::move(h));
  FeaturesT::setFeatures(std::move(f));
  setGeometry(std::move(g));
  return inA;
}

template <class FeaturesT, GraphType graphTypeT>
std::ostream& FeatureGraph<FeaturesT, graphTypeT>::write(std::ostream& outA, const char* tagA) const {
  checkNodeCount();
  writeHeader(outA, tagA);
  FeaturesT::writeFeatures(outA);
  writeGeometry(outA);
  return outA;
}

template class FeatureGraph<ByteMinimalGraph, graphTypeByte>;
template class FeatureGraph<FloatMinimalGraph, graphTypeFloat>;

}  // namespace kqegm
