#include "EGM/ByteGraph.h"

#include "GraphStreamIo.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <string>

namespace kqegm {

using namespace graphio;

ByteGraph::ByteGraph() = default;

ByteGraph::ByteGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                     FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                     KQuint64 personIdA, KQuint64 imageIdA, const char* bytesA, KQuint32 stationIdA,
                     const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
                     const DisplayGraph& displayGraphA)
    : ByteMinimalGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA,
                       paramIdA, personIdA, imageIdA, bytesA),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {}

ByteGraph::ByteGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                     FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                     KQuint64 personIdA, KQuint64 imageIdA, const float* featuresA, KQuint32 stationIdA,
                     const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
                     const DisplayGraph& displayGraphA)
    : ByteMinimalGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA,
                       paramIdA, personIdA, imageIdA, featuresA),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {}

ByteGraph::ByteGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                     FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                     KQuint64 personIdA, KQuint64 imageIdA, const float* features1A, const float* features2A,
                     KQuint32 stationIdA, const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
                     const DisplayGraph& displayGraphA)
    : ByteMinimalGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA,
                       paramIdA, personIdA, imageIdA, features1A, features2A),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {}

ByteGraph::ByteGraph(std::istream& inA) { ByteGraph::read(inA); }

ByteGraph::ByteGraph(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("Cannot open file ") + (fileNameA ? fileNameA : ""));
  ByteGraph::read(in);
}

ByteGraph::ByteGraph(const ByteGraph& otherA) : MinimalGraph(otherA), ByteMinimalGraph(otherA), Graph(otherA) {}

ByteGraph& ByteGraph::operator=(const ByteGraph& otherA) {
  ByteMinimalGraph::operator=(otherA);
  Graph::operator=(otherA);
  return *this;
}

ByteGraph::~ByteGraph() = default;

std::istream& ByteGraph::read(std::istream& inA) {
  Header h = readHeader(inA);
  std::vector<char> f = readFeatures(inA, h);
  Geometry g = readGeometry(inA, h);
  setHeader(std::move(h));
  setFeatures(std::move(f));
  setGeometry(std::move(g));
  return inA;
}

std::ostream& ByteGraph::write(std::ostream& outA, const char* tagA) const {
  checkNodeCount();
  writeHeader(outA, tagA);
  writeFeatures(outA);
  writeGeometry(outA);
  return outA;
}

}  // namespace kqegm
