// Selection sort shared by the decompositions.
#pragma once

#include <initializer_list>
#include <utility>

#include "statistics/Array.h"

struct ColumnsToMove {
  Array2D<double>& matrix;
  unsigned rows;
};

// Sorts values into decreasing order, ties going to the later index, and
// exchanges the matching columns of every matrix (its first `rows` rows).
inline void sortDescendingWithColumns(Array<double>& values, std::initializer_list<ColumnsToMove> matrices) {
  const unsigned n = values.size();
  for (unsigned i = 0; i + 1 < n; ++i) {
    unsigned largest = i;
    for (unsigned j = i + 1; j < n; ++j)
      if (values[j] >= values[largest]) largest = j;
    if (largest == i) continue;
    std::swap(values[i], values[largest]);
    for (const ColumnsToMove& m : matrices)
      for (unsigned r = 0; r < m.rows; ++r) std::swap(m.matrix(r, i), m.matrix(r, largest));
  }
}
