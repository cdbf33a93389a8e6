// Choice of one neighbour correspondence per sector when the candidate
// correspondences of two minutiae conflict (a gallery sector with two
// candidates, or a probe sector taken twice).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace finger7 {

struct NeighbourCandidates {
  // [gallery sector][probe sector]
  std::array<std::array<bool, 16>, 16> present{};
  std::array<std::array<int, 16>, 16> deviation{};
  std::array<std::array<int, 16>, 16> ridge{};
};

struct NeighbourAssignment {
  int matched = 0;  // sectors of the conflicting side with a candidate
  int ridgeSum = 0;
  double spread = 0;
  std::vector<std::pair<int, int>> chosen;  // (gallery sector, probe sector), by gallery sector
};

// The exhaustive depth-first search: sectors in order, each trying its
// candidates by ascending sector and then staying unassigned; the first
// assignment of smallest cost wins. Exponential: for reference and tests.
NeighbourAssignment ResolveNeighbourAssignmentPlain(const NeighbourCandidates& c);
// The same choice without enumerating every assignment: the smallest cost is
// always the smallest ridge deviation r of any candidate (reached by one
// sector alone), so the winner is the first assignment whose sectors all have
// ridge deviation r and one common angle deviation.
NeighbourAssignment ResolveNeighbourAssignment(const NeighbourCandidates& c);

}  // namespace finger7
