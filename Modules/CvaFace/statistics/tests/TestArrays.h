// Arrays from literal values for the statistics tests.
#pragma once

#include <algorithm>
#include <vector>

#include "statistics/Array.h"

namespace statistics_testing {

// A vector of the values, or a table of `rows` rows when rows > 0.
inline Array<double> Values(const std::vector<double>& values, unsigned rows = 0) {
  Array<double> a(unsigned(values.size()));
  std::copy(values.begin(), values.end(), a.begin());
  if (rows) a.resize(rows, unsigned(values.size()) / rows, true);
  return a;
}

}  // namespace statistics_testing
