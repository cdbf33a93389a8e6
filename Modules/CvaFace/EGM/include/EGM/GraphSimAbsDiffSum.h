// One minus the mean absolute difference of float or byte features; maps
// scores whatever use_score_mapping says. Safe for concurrent scoring on one object.
#pragma once

#include "EGM/GraphSim.h"

namespace kqegm {

class GraphSimAbsDiffSum : public GraphSim {
public:
  GraphSimAbsDiffSum() = default;
  GraphSimAbsDiffSum(double centerA, double magnitudeA) : mappingM(centerA, magnitudeA) {}
  GraphSimAbsDiffSum(const GraphSimAbsDiffSum&) = default;
  GraphSimAbsDiffSum& operator=(const GraphSimAbsDiffSum&) = default;
  ~GraphSimAbsDiffSum() override;

  SimFcnId type() const override { return absDiffSumC; }
  void init(const kqutl::IniFile& iniA) override;
  double calculateSim(const MinimalGraph& probeA, const MinimalGraph& galleryA) const override;
  double mapScore(double xA) const override;

private:
  SimilarityMapping mappingM;
};

}  // namespace kqegm
