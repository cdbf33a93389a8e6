// A full graph with byte features (graph type 4, "KG"). Not safe for
// concurrent modification of one graph.
#pragma once

#include "EGM/ByteMinimalGraph.h"
#include "EGM/Graph.h"

namespace kqegm {

class ByteGraph : public ByteMinimalGraph, public Graph {
public:
  ByteGraph();
  ByteGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
            FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
            KQuint64 imageIdA, const char* bytesA, KQuint32 stationIdA, const std::vector<Point>& nodePosVecA,
            const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA);
  ByteGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
            FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
            KQuint64 imageIdA, const float* featuresA, KQuint32 stationIdA, const std::vector<Point>& nodePosVecA,
            const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA);
  ByteGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
            FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
            KQuint64 imageIdA, const float* features1A, const float* features2A, KQuint32 stationIdA,
            const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
            const DisplayGraph& displayGraphA);
  explicit ByteGraph(std::istream& inA);
  explicit ByteGraph(const char* fileNameA);
  ByteGraph(const ByteGraph& otherA);
  ByteGraph& operator=(const ByteGraph& otherA);
  ~ByteGraph() override;

  GraphType graphType() const override { return graphTypeByte; }
  KQuint32 length() const override { return ByteMinimalGraph::length() + geometryLength(); }
  std::istream& read(std::istream& inA) override;
  void read(const char* fileNameA) override { ByteMinimalGraph::read(fileNameA); }
  std::ostream& write(std::ostream& outA) const override { return Graph::write(outA); }
  std::ostream& write(std::ostream& outA, const char* tagA) const override;
  void write(const char* fileNameA) const override { writeFile(fileNameA); }
};

}  // namespace kqegm
