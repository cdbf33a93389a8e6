// A face graph with float features (graph type 3): nNodes x featureSize
// values, node after node. Not safe for concurrent use of one graph.
#pragma once

#include "EGM/MinimalGraph.h"

namespace kqegm {

class FloatGraph : public MinimalGraph {
public:
  // paramStructA: the parameter word; its dataType bits are set to float.
  // REQUIRES: featuresA holds nNodes x featureSize values.
  FloatGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA, std::vector<float> featuresA);
  FloatGraph(const FloatGraph&) = default;
  FloatGraph& operator=(const FloatGraph&) = default;
  ~FloatGraph() override;

  // Reads a "KM" stream whose magic was already consumed.
  static FloatGraph* readAfterMagic(std::istream& inA);

  GraphType graphType() const override { return graphTypeFloat; }
  DataType dataType() const override { return dataTypeFloat; }
  const std::vector<float>& feature() const { return featuresM; }

protected:
  void writeFeatures(std::ostream& outA) const override;

private:
  FloatGraph() : MinimalGraph(0, ~0ull, ~0ull) {}

  std::vector<float> featuresM;
};

}  // namespace kqegm
