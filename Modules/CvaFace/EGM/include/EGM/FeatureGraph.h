// A full graph ("KG"): the header and features of a minimal graph, then the
// geometry. FeaturesT is ByteMinimalGraph (ByteGraph, graph type 4) or
// FloatMinimalGraph (FloatGraph, graph type 3). Not safe for concurrent
// modification of one graph.
#pragma once

#include "EGM/ByteMinimalGraph.h"
#include "EGM/FeatureGraphFwd.h"
#include "EGM/FloatMinimalGraph.h"
#include "EGM/Graph.h"

#include <type_traits>

namespace kqegm {

template <class FeaturesT, GraphType graphTypeT>
class FeatureGraph : public FeaturesT, public Graph {
public:
  static constexpr bool floatFeaturesC = std::is_same_v<FeaturesT, FloatMinimalGraph>;

  FeatureGraph();
  FeatureGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
               FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
               KQuint64 imageIdA, const char* bytesA, KQuint32 stationIdA, const std::vector<Point>& nodePosVecA,
               const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA);
  FeatureGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
               FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
               KQuint64 imageIdA, const float* featuresA, KQuint32 stationIdA, const std::vector<Point>& nodePosVecA,
               const std::vector<Edge>& edgeVecA, const DisplayGraph& displayGraphA);
  FeatureGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
               FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
               KQuint64 imageIdA, const float* features1A, const float* features2A, KQuint32 stationIdA,
               const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
               const DisplayGraph& displayGraphA);
  // Float graphs only. Parameter word (data type set to float), ids and
  // nNodes x featureSize values; the nodes sit at (0, 0) with no edges and a
  // default display graph. kqxcp::Exception when the count does not fit the word.
  FeatureGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA, std::vector<float> featuresA)
    requires(floatFeaturesC);
  explicit FeatureGraph(std::istream& inA);
  // kqxcp::IOException "Cannot open file " + name.
  explicit FeatureGraph(const char* fileNameA);
  FeatureGraph(const FeatureGraph& otherA);
  FeatureGraph& operator=(const FeatureGraph& otherA);
  ~FeatureGraph() override;

  GraphType graphType() const override { return graphTypeT; }
  KQuint32 length() const override { return FeaturesT::length() + geometryLength(); }
  std::istream& read(std::istream& inA) override;
  void read(const char* fileNameA) override { FeaturesT::read(fileNameA); }
  std::ostream& write(std::ostream& outA) const override { return Graph::write(outA); }
  std::ostream& write(std::ostream& outA, const char* tagA) const override;
  void write(const char* fileNameA) const override { writeFile(fileNameA); }
};

extern template class FeatureGraph<ByteMinimalGraph, graphTypeByte>;
extern template class FeatureGraph<FloatMinimalGraph, graphTypeFloat>;

}  // namespace kqegm
