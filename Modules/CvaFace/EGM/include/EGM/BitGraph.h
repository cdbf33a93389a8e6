// A full graph with packed sign bits (graph type 9 for one projected vector,
// 10 for two; "KG"). Not safe for concurrent modification of one graph.
#pragma once

#include "EGM/BitMinimalGraph.h"
#include "EGM/Graph.h"

namespace kqegm {

class BitGraph : public BitMinimalGraph, public Graph {
public:
  // No bits; type 9.
  BitGraph();
  BitGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
           KQuint32 nBitsPerResponseA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
           KQuint64 imageIdA, const float* featuresA, KQuint32 stationIdA, const std::vector<Point>& nodePosVecA,
           const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA);
  BitGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
           KQuint32 nBitsPerResponseA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
           KQuint64 imageIdA, const float* features1A, const float* features2A, KQuint32 stationIdA,
           const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
           const DisplayGraph& displayGraphA);
  explicit BitGraph(std::istream& inA);
  explicit BitGraph(const char* fileNameA);
  BitGraph(const BitGraph& otherA);
  BitGraph& operator=(const BitGraph& otherA);
  ~BitGraph() override;

  // 9 or 10; kqxcp::IOException "invalid graphtype: " for a stored type outside 7..10.
  GraphType graphType() const override;
  KQuint32 length() const override { return BitMinimalGraph::length() + geometryLength(); }
  std::istream& read(std::istream& inA) override;
  void read(const char* fileNameA) override { BitMinimalGraph::read(fileNameA); }
  std::ostream& write(std::ostream& outA) const override { return Graph::write(outA); }
  std::ostream& write(std::ostream& outA, const char* tagA) const override;
  void write(const char* fileNameA) const override { writeFile(fileNameA); }
};

}  // namespace kqegm
