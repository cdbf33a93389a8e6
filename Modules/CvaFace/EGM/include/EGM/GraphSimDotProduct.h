// Dot product of float or byte features, optionally weighted by node and
// section, with optional projection-matrix normalisation. Safe for concurrent scoring on one object.
#pragma once

#include "EGM/GraphSim.h"

#include <cstddef>

namespace kqegm {

class GraphSimDotProduct : public GraphSim {
public:
  GraphSimDotProduct() = default;
  GraphSimDotProduct(double centerA, double magnitudeA) : mappingM(centerA, magnitudeA) {}
  GraphSimDotProduct(const GraphSimDotProduct&) = default;
  GraphSimDotProduct& operator=(const GraphSimDotProduct&) = default;
  ~GraphSimDotProduct() override;

  SimFcnId type() const override { return dotProductC; }
  void init(const kqutl::IniFile& iniA) override;
  double calculateSim(const MinimalGraph& probeA, const MinimalGraph& galleryA) const override;
  double mapScore(double xA) const override;

private:
  float floatSimilarity(const float* pA, const float* gA, std::size_t nA, float nodesA) const;
  float byteSimilarity(const signed char* pA, const signed char* gA, std::size_t nA, float nodesA) const;
  SimilarityMapping mappingM;
  ProMatNormalisation proMatM;
};

}  // namespace kqegm
