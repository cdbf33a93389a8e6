#include "EGM/FloatGraph.h"

#include "GraphStreamIo.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <string>

namespace kqegm {

using namespace graphio;

FloatGraph::FloatGraph() { setDataTypeBits(dataTypeFloat); }

FloatGraph::FloatGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                       FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                       KQuint64 personIdA, KQuint64 imageIdA, const float* featuresA, KQuint32 stationIdA,
                       const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
                       const DisplayGraph& displayGraphA)
    : FloatMinimalGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA,
                        paramIdA, personIdA, imageIdA, featuresA),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {}

FloatGraph::FloatGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                       FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                       KQuint64 personIdA, KQuint64 imageIdA, const float* features1A, const float* features2A,
                       KQuint32 stationIdA, const std::vector<Point>& nodePosVecA,
                       const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA)
    : FloatMinimalGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA,
                        paramIdA, personIdA, imageIdA, features1A, features2A),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {}

FloatGraph::FloatGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                       FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                       KQuint64 personIdA, KQuint64 imageIdA, const char* bytesA, KQuint32 stationIdA,
                       const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
                       const DisplayGraph& displayGraphA)
    : FloatMinimalGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA,
                        paramIdA, personIdA, imageIdA, bytesA),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {}

FloatGraph::FloatGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA, std::vector<float> featuresA)
    : MinimalGraph(paramStructA, personIdA, imageIdA),
      FloatMinimalGraph(paramStructA, personIdA, imageIdA, std::move(featuresA)) {
  setNodePosVec(std::vector<Point>(nNodes(), Point(0, 0)));
}

FloatGraph::FloatGraph(std::istream& inA) { FloatGraph::read(inA); }

FloatGraph::FloatGraph(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("Cannot open file ") + (fileNameA ? fileNameA : ""));
  FloatGraph::read(in);
}

FloatGraph::FloatGraph(const FloatGraph& otherA) : MinimalGraph(otherA), FloatMinimalGraph(otherA), Graph(otherA) {}

FloatGraph& FloatGraph::operator=(const FloatGraph& otherA) {
  FloatMinimalGraph::operator=(otherA);
  Graph::operator=(otherA);
  return *this;
}

FloatGraph::~FloatGraph() = default;

std::istream& FloatGraph::read(std::istream& inA) {
  Header h = readHeader(inA);
  std::vector<float> f = readFeatures(inA, h);
  Geometry g = readGeometry(inA, h);
  setHeader(std::move(h));
  setFeatures(std::move(f));
  setGeometry(std::move(g));
  return inA;
}

std::ostream& FloatGraph::write(std::ostream& outA, const char* tagA) const {
  checkNodeCount();
  writeHeader(outA, tagA);
  writeFeatures(outA);
  writeGeometry(outA);
  return outA;
}

}  // namespace kqegm
