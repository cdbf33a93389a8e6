// The neighbourhood data file of the rotation warp: format 2, then N - 1 and
// N, then N rows of N - 1 unsigned 16-bit point indices (little-endian), row
// i listing the other model points nearest first. Sizes are checked against
// the file's length before the table is read, N is at most 65536 and every
// index below N. Failures throw kqxcp::Exception with "neighborhood data file
// not found", "... has wrong format" or "error reading neighborhood data file".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqvut {

class NeighborTable {
public:
  static constexpr std::uint32_t maxPointsC = 65536;

  // Reads the table for a model of pointCountA points.
  NeighborTable(const std::string& nameA, std::uint32_t pointCountA);

  std::uint32_t rowLength() const { return rowLengthM; }
  const std::uint16_t* row(std::uint32_t pointA) const { return entriesM.data() + std::size_t(pointA) * rowLengthM; }

private:
  std::uint32_t rowLengthM = 0;
  std::vector<std::uint16_t> entriesM;
};

}  // namespace kqvut
