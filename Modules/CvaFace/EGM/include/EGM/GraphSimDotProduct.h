// Dot product of float or byte features, optionally weighted by node and
// section, with optional projection-matrix normalisation. Safe for concurrent scoring on one object.
#pragma once

#include "EGM/GraphSim.h"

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
  SimilarityMapping mappingM;
  ProMatNormalisation proMatM;
};

}  // namespace kqegm
