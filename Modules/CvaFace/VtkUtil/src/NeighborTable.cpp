#include "NeighborTable.h"

#include "VtkSupport.h"

#include <cstdint>
#include <fstream>

namespace kqvut {

namespace {

constexpr const char* revisionC = "$Revision: 1.1 $";

std::uint32_t littleEndian32(const unsigned char* bytesA) {
  return std::uint32_t(bytesA[0]) | std::uint32_t(bytesA[1]) << 8 | std::uint32_t(bytesA[2]) << 16 |
         std::uint32_t(bytesA[3]) << 24;
}

}  // namespace

NeighborTable::NeighborTable(const std::string& nameA, std::uint32_t pointCountA) {
  std::ifstream in(nameA, std::ios::binary | std::ios::ate);
  if (!in) detail::raise("neighborhood data file not found", revisionC);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  unsigned char header[12];
  if (size < std::streamoff(sizeof header) || !in.read(reinterpret_cast<char*>(header), sizeof header))
    detail::raise("error reading neighborhood data file", revisionC);
  const std::uint32_t format = littleEndian32(header);
  const std::uint32_t rowLength = littleEndian32(header + 4);
  const std::uint32_t rows = littleEndian32(header + 8);
  if (format != 2 || pointCountA == 0 || pointCountA > maxPointsC || rows != pointCountA ||
      rowLength != pointCountA - 1)
    detail::raise("neighborhood data file has wrong format", revisionC);
  const std::uint64_t tableBytes = 2ull * rowLength * rows;
  if (std::uint64_t(size) - sizeof header < tableBytes)
    detail::raise("error reading neighborhood data file", revisionC);
  std::vector<unsigned char> raw(tableBytes);
  if (!in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(tableBytes)))
    detail::raise("error reading neighborhood data file", revisionC);
  entriesM.resize(std::size_t(rowLength) * rows);
  for (std::size_t i = 0; i < entriesM.size(); ++i) {
    entriesM[i] = std::uint16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    if (entriesM[i] >= pointCountA) detail::raise("neighborhood data file has wrong format", revisionC);
  }
  rowLengthM = rowLength;
}

}  // namespace kqvut
