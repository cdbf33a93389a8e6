// The floor of a minutia comparison: each minutia pair of two records
// visited once (direction and rounded distance).
#pragma once

#include <cmath>

#include "finger6/Directions.h"
#include "finger6/MinutiaRecord.h"

namespace finger6::bench {

inline int VisitEachMinutiaPair(const MinutiaRecord& a, const MinutiaRecord& b) {
  int sum = 0;
  for (const auto& m : a.minutiae)
    for (const auto& n : b.minutiae) {
      const double dx = n.x - m.x, dy = n.y - m.y;
      sum += Direction80(m.x, m.y, n.x, n.y) + int(std::sqrt(dx * dx + dy * dy) + 0.5);
    }
  return sum;
}

}  // namespace finger6::bench
