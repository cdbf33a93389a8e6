// The neighbour assignment of one candidate minutia pair of the
// neighbourhood matcher: which probe sector neighbour stands for which
// gallery sector neighbour when a row or column of the 8 x 8 match table has
// more than one match. Stateless.
#pragma once

#include <array>
#include <cstdint>

#include "finger6/MinutiaRecord.h"

namespace finger6 {

// Probe neighbour index, gallery neighbour index, ridge-count difference.
struct Triple {
  std::uint8_t probe = 255;
  std::uint8_t gallery = 255;
  std::uint8_t ridges = 255;
};
using Triples = std::array<Triple, kSectors>;

// Rows are probe sectors, columns gallery sectors.
struct CellTable {
  bool match[8][8]{};
  int diff[8][8]{};  // position-angle difference of the matched cell
  Triple triple[8][8]{};
};

struct Candidate {
  int count = 0;
  int ridgeSum = 0;
  float spread = 0;
  Triples triples{};
};

// Rows only or columns only in conflict: the cheapest full assignment (cost
// ridge sum / n + spread) over that side, count n = its rows (columns) with a
// match, ridge sum 16 and spread 1000 when none succeeds. Both: every choice
// of one column per conflicting row, walked over the columns; the lowest
// cost wins, a tie goes to the larger count.
Candidate ResolveNeighbourConflicts(const CellTable& table, bool rowConflict, bool colConflict);

}  // namespace finger6
