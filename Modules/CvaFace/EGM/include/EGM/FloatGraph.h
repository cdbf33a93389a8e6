// A full graph with float features (graph type 3, "KG"): header, features
// and geometry. Not safe for concurrent modification of one graph.
#pragma once

#include "EGM/FloatMinimalGraph.h"
#include "EGM/Graph.h"

namespace kqegm {

class FloatGraph : public FloatMinimalGraph, public Graph {
public:
  FloatGraph();
  FloatGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
             FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
             KQuint64 imageIdA, const float* featuresA, KQuint32 stationIdA, const std::vector<Point>& nodePosVecA,
             const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA);
  FloatGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
             FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
             KQuint64 imageIdA, const float* features1A, const float* features2A, KQuint32 stationIdA,
             const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
             const DisplayGraph& displayGraphA);
  FloatGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
             FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
             KQuint64 imageIdA, const char* bytesA, KQuint32 stationIdA, const std::vector<Point>& nodePosVecA,
             const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA);
  // Parameter word (data type set to float), ids and nNodes x featureSize
  // values; the nodes sit at (0, 0) with no edges and a default display
  // graph. kqxcp::Exception when the count does not fit the word.
  FloatGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA, std::vector<float> featuresA);
  explicit FloatGraph(std::istream& inA);
  // kqxcp::IOException "Cannot open file " + name.
  explicit FloatGraph(const char* fileNameA);
  FloatGraph(const FloatGraph& otherA);
  FloatGraph& operator=(const FloatGraph& otherA);
  ~FloatGraph() override;

  GraphType graphType() const override { return graphTypeFloat; }
  KQuint32 length() const override { return FloatMinimalGraph::length() + geometryLength(); }
  std::istream& read(std::istream& inA) override;
  void read(const char* fileNameA) override { FloatMinimalGraph::read(fileNameA); }
  std::ostream& write(std::ostream& outA) const override { return Graph::write(outA); }
  std::ostream& write(std::ostream& outA, const char* tagA) const override;
  void write(const char* fileNameA) const override { writeFile(fileNameA); }
};

}  // namespace kqegm
