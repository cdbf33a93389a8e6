// Packing of the ridge neighbourhood section: per minutia S rows of slots
// (row 0 the minutia's own ridge, then the ridges on alternating sides),
// each slot a code, the neighbour it names and a short-chord flag.
// Stateless.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace finger6 {

struct NeighbourSlot {
  std::uint8_t code = 0;  // 0 none; 1, 2, 5, 6 ridge starts; 3, 7, 11, 15 branch points and ends
  std::int32_t neighbour = -1;
  std::uint8_t shortChord = 0;
};

struct MinutiaRows {
  std::uint8_t type = 0;  // 1 ridge end, 0 branch point
  std::vector<std::array<NeighbourSlot, 4>> rows;  // S rows
};

// Slots a row of the section keeps: row 0 has 1 for a ridge end, 3 for a
// branch point, 4 for any other type; every other row 2.
int StoredSlots(int row, std::uint8_t type);

// Appends the section for the minutiae, each with templateSize rows; the
// section length in bytes (a multiple of 4).
std::size_t PackNeighbourSection(std::vector<std::uint8_t>& out, std::span<const MinutiaRows> minutiae,
                                 int templateSize);

}  // namespace finger6
