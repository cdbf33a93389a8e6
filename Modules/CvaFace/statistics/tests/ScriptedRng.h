// A generator for the statistics tests that returns fixed values in turn.
#pragma once

#include <vector>

#include "statistics/RandomVar.h"

namespace statistics_testing {

class ScriptedRng : public RNG {
 public:
  explicit ScriptedRng(std::vector<double> valuesA) : RNG(1), values(std::move(valuesA)) {}
  double uniform() override { return values[next++ % values.size()]; }
  std::vector<double> values;
  std::size_t next = 0;
};

}  // namespace statistics_testing
