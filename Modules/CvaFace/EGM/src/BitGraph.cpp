#include "EGM/BitGraph.h"

#include "GraphStreamIo.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <string>

namespace kqegm {

using namespace graphio;

BitGraph::BitGraph() { setStoredType(graphTypeBitOne); }

BitGraph::BitGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                   KQuint32 nBitsPerResponseA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                   KQuint64 personIdA, KQuint64 imageIdA, const float* featuresA, KQuint32 stationIdA,
                   const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
                   const DisplayGraph& displayGraphA)
    : BitMinimalGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, nBitsPerResponseA, featureNormTypeA,
                      paramIdA, personIdA, imageIdA, featuresA),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {
  setStoredType(graphTypeBitOne);
}

BitGraph::BitGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                   KQuint32 nBitsPerResponseA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                   KQuint64 personIdA, KQuint64 imageIdA, const float* features1A, const float* features2A,
                   KQuint32 stationIdA, const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
                   const DisplayGraph& displayGraphA)
    : BitMinimalGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, nBitsPerResponseA, featureNormTypeA,
                      paramIdA, personIdA, imageIdA, features1A, features2A),
      Graph(stationIdA, nodePosVecA, edgeVecA, displayGraphA) {
  setStoredType(graphTypeBitTwo);
}

BitGraph::BitGraph(std::istream& inA) { BitGraph::read(inA); }

BitGraph::BitGraph(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("Cannot open file ") + (fileNameA ? fileNameA : ""));
  BitGraph::read(in);
}

BitGraph::BitGraph(const BitGraph& otherA) : MinimalGraph(otherA), BitMinimalGraph(otherA), Graph(otherA) {}

BitGraph& BitGraph::operator=(const BitGraph& otherA) {
  BitMinimalGraph::operator=(otherA);
  Graph::operator=(otherA);
  return *this;
}

BitGraph::~BitGraph() = default;

GraphType BitGraph::graphType() const {
  return BitMinimalGraph::graphType() == graphTypeBitMinimalOne ? graphTypeBitOne : graphTypeBitTwo;
}

std::istream& BitGraph::read(std::istream& inA) {
  Header h = readHeader(inA);
  Bits b = readBits(inA, h);
  Geometry g = readGeometry(inA, h);
  b.storedType = b.storedType == graphTypeBitMinimalOne ? graphTypeBitOne : graphTypeBitTwo;
  setHeader(std::move(h));
  setBits(std::move(b));
  setGeometry(std::move(g));
  return inA;
}

std::ostream& BitGraph::write(std::ostream& outA, const char* tagA) const {
  checkNodeCount();
  writeHeader(outA, tagA);
  writeBits(outA);
  writeGeometry(outA);
  return outA;
}

}  // namespace kqegm
