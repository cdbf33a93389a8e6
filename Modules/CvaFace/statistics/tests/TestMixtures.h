// Mixtures from literal parameters for the statistics tests.
#pragma once

#include <algorithm>
#include <vector>

#include "statistics/MixtureOfGaussians.h"

namespace statistics_testing {

// Weights w, means and variances row k per component.
inline MixtureOfGaussians MixtureFrom(const std::vector<double>& w, const std::vector<double>& m,
                                      const std::vector<double>& v) {
  const auto k = unsigned(w.size());
  MixtureOfGaussians mixture(k, unsigned(m.size()) / k);
  std::copy(w.begin(), w.end(), mixture.weights.begin());
  std::copy(m.begin(), m.end(), mixture.codes.begin());
  std::copy(v.begin(), v.end(), mixture.variances.begin());
  return mixture;
}

}  // namespace statistics_testing
