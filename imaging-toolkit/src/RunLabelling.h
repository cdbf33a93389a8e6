// Internal: the run-length labelling shared by ConnectCompScanRuns and the
// stand-alone labelling routines. Rows of runs are filled by the caller;
// labelRuns joins runs of neighbouring rows (union-find) and numbers the
// components in the row-major order of their first run.
#pragma once

#include <cstdint>

#include "imaging-toolkit/ConnectedComponents.h"

namespace Nuvx::run_labelling {

// Appends the runs of pixels other than background in columns x0 .. x1 of
// one row, counted in rowOut; returns the next free run.
template <class M>
ScanRun* collectRuns(const M* rowA, int x0A, int x1A, M backgroundA, ScanRow& rowOutA, ScanRun* nextA) {
  rowOutA.first = nextA;
  bool open = false;
  for (int x = x0A; x <= x1A; ++x) {
    if (rowA[x] != backgroundA) {
      if (!open) nextA->start = x;
      open = true;
    } else if (open) {
      nextA->end = x;
      nextA->label = -1;
      ++nextA;
      ++rowOutA.count;
      open = false;
    }
  }
  if (open) {
    nextA->end = x1A + 1;
    nextA->label = -1;
    ++nextA;
    ++rowOutA.count;
  }
  return nextA;
}

// Labels the runs of rowCount consecutive rows (each row's runs in column
// order). Runs of neighbouring rows join when they share a column (reach 0)
// or also when they touch at a corner (reach 1). equivalence needs one entry
// per run. Afterwards every run's label is its component's index 0, 1, ...;
// returns the number of components.
std::int32_t labelRuns(ScanRow* rowsA, int rowCountA, std::int32_t* equivalenceA, int reachA);

}  // namespace Nuvx::run_labelling
