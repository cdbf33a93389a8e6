// Row access shared by the statistics sources.
#pragma once

#include "statistics/Array.h"

// A read view of row i of a table.
inline ArrayReference<double> rowOf(const Array<double>& table, unsigned i) {
  return const_cast<Array<double>&>(table).subArray(i);
}

// Length of one sample: its first extent (its size when it has no dimensions).
inline unsigned lengthOf(const Array<double>& a) { return a.numDimensions() ? a.dimension(0) : a.size(); }
