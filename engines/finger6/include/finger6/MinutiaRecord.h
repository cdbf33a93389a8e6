// The engine's internal minutiae record (format 7): a 20-byte header and
// 52-byte minutiae, at most 250, little-endian, through which every template
// conversion passes. Read and written field by field. Stateless.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace finger6 {

inline constexpr std::size_t kRecordHeaderSize = 20;
inline constexpr std::size_t kRecordMinutiaSize = 52;
inline constexpr int kMaxRecordMinutiae = 250;
inline constexpr int kSectors = 8;
inline constexpr std::uint8_t kNoNeighbour = 255;
inline constexpr std::uint8_t kRidgeEnding = 0x0F;
inline constexpr std::uint8_t kBifurcation = 0x8F;

// Neighbour word bytes: 0 distance, 1 ridge count, 2 orientation, 3 fine angle.
inline std::uint32_t NeighbourWord(int distance, int ridges, int orientation, int fine) {
  return std::uint32_t(distance & 0xFF) | std::uint32_t(ridges & 0xFF) << 8 | std::uint32_t(orientation & 0xFF) << 16 |
         std::uint32_t(fine & 0xFF) << 24;
}
inline int WordByte(std::uint32_t word, int byte) { return int(word >> (8 * byte) & 0xFF); }

struct RecordMinutia {
  std::int16_t x = 0;         // PX, pixels at 500 ppi
  std::int16_t y = 0;         // PY
  std::uint8_t angle = 0;     // PA: direction from the centre plus the offset, 0..79
  std::int8_t direction = 0;  // PD: minutia direction relative to PA
  std::uint8_t kind = 0;      // PC_: bit 7 bifurcation, bits 0-6 a count (15 unknown)
  std::uint16_t radius = 0;   // PR: half the distance from the centre
  std::uint8_t quality = 0;   // PQ
  std::array<std::uint32_t, kSectors> words{};
  std::array<std::uint8_t, kSectors> neighbours{};  // 0-based, 255 none

  RecordMinutia() { neighbours.fill(kNoNeighbour); }
  bool operator==(const RecordMinutia&) const = default;
};

struct MinutiaRecord {
  std::uint16_t centreX = 0;
  std::uint16_t centreY = 0;
  std::int16_t offset = 0;  // direction offset, 4.5-degree units
  std::array<std::uint8_t, 3> carried6{};
  std::uint8_t neighbourFlag = 0;  // byte 9
  std::array<std::uint8_t, 4> deltas{};  // x1, y1, x2, y2
  std::array<std::uint8_t, 4> carried14{};
  std::vector<RecordMinutia> minutiae;

  bool operator==(const MinutiaRecord&) const = default;
};

inline std::size_t RecordSize(std::size_t count) { return kRecordHeaderSize + kRecordMinutiaSize * count; }

// 20 + 52 x count bytes; at most 250 minutiae are written.
std::vector<std::uint8_t> WriteMinutiaRecord(const MinutiaRecord& record);

// False for an input shorter than its header or its count, or a count outside
// 0..250. Neighbour indices at or above the count read as none.
bool ReadMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out);

// Minutia direction PA + PD - offset brought into 0..79.
int MinutiaDirection(const RecordMinutia& m, int offset);

}  // namespace finger6
