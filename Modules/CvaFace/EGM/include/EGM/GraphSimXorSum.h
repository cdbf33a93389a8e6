// One minus the share of differing bits of two bit graphs, with optional
// projection-matrix normalisation. Safe for concurrent scoring on one object.
#pragma once

#include "EGM/GraphSim.h"

namespace kqegm {

class GraphSimXorSum : public GraphSim {
public:
  GraphSimXorSum() = default;
  GraphSimXorSum(double centerA, double magnitudeA) : mappingM(centerA, magnitudeA) {}
  GraphSimXorSum(const GraphSimXorSum&) = default;
  GraphSimXorSum& operator=(const GraphSimXorSum&) = default;
  ~GraphSimXorSum() override;

  SimFcnId type() const override { return xorSumC; }
  void init(const kqutl::IniFile& iniA) override;
  double calculateSim(const MinimalGraph& probeA, const MinimalGraph& galleryA) const override;
  double mapScore(double xA) const override;

private:
  SimilarityMapping mappingM;
  ProMatNormalisation proMatM;
};

}  // namespace kqegm
