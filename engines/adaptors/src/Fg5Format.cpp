#include "rqf/Fg5Format.h"

#include "rqf/RqFFormat.h"

namespace rqf {

int Fg5Direction(const std::uint8_t* record, int rotation) {
  const int d = int(record[kFg5RadialAt]) + int(std::int8_t(record[kFg5RelativeAt])) - rotation;
  return ((d % 80) + 80) % 80;
}

void FindFg5SectorNeighbours(std::uint8_t* records, int n, int recordSize, SectorLayout layout, int rotation) {
  if (n <= 0) return;
  const std::size_t count = std::size_t(n), sectors = std::size_t(layout.sectors);
  std::vector<SectorPoint> points(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = records + i * std::size_t(recordSize);
    points[i] = {ReadI16(r + kFg5XAt), ReadI16(r + kFg5YAt), Fg5Direction(r, rotation)};
  }
  std::vector<std::uint32_t> descriptors(count * sectors);
  std::vector<std::uint16_t> indices(count * sectors);
  FindSectorNeighbours(points, layout, descriptors.data(), indices.data());
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* r = records + i * std::size_t(recordSize);
    for (std::size_t k = 0; k < sectors; ++k) {
      WriteU32(r + kFg5DescriptorsAt + 4 * k, descriptors[i * sectors + k]);
      WriteU16(r + kFg5DescriptorsAt + 4 * sectors + 2 * k, indices[i * sectors + k]);
    }
  }
}

}  // namespace rqf
