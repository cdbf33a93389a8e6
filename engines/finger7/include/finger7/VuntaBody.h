// The finger part of a compressed template (the block behind the 21-byte
// template header): its 67-byte header and section table, the section writers
// the tests and the extractor share, and the body decoder. The decoder reads
// only inside the finger part it is given; every section must lie inside it.
// Stateless; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "finger7/BitStream.h"

namespace finger7 {

inline constexpr std::size_t kFingerHeaderSize = 35;
inline constexpr std::size_t kSectionTableEnd = 67;
inline constexpr int kMaxIntegrals = 16;
inline constexpr int kMaxMinutiae = 2550;
inline constexpr int kMaxNeighbourSlots = 35;
inline constexpr std::size_t kSectionCount = 6;

// One slot of a minutia's neighbour table.
struct NeighbourSlot {
  std::uint8_t code = 0;  // 0 empty; 8 added when the neighbour is a ridge ending
  std::uint8_t flag = 0;
  std::uint16_t index = 0;
  std::int16_t distance = 0;  // scaled
};

struct DecodedMinutia {
  FeatureRecord record;
  std::array<std::uint8_t, kMaxIntegrals> relation{};  // one byte per integral
  std::uint8_t slotCount = 0;
  std::array<NeighbourSlot, kMaxNeighbourSlots> slots{};
};

struct DecodedTemplate {
  std::uint32_t fingerPartSize = 0;
  std::uint8_t qualityPercent = 0;
  std::uint8_t distanceScale = 0;
  std::uint8_t patternClass = 0;
  std::uint8_t kind = 0;
  std::uint8_t templateSize = 0;
  std::uint16_t mapColumns = 0;
  std::uint16_t mapRows = 0;
  std::vector<FeatureRecord> integrals;
  std::vector<DecodedMinutia> minutiae;
  std::vector<std::uint8_t> qualityMap;  // one byte per 8 x 8 block
};

// Decodes sections 178, 177, 181, 179 and 182. The quality map must hold
// ((width + 7) / 8) x ((height + 7) / 8) cells of the finger header's image.
// Returns 0, -2 integrals, -3 minutiae, -4 integral relations, -5
// neighbourhoods, -6 quality map, -9 header.
int DecodeVuntaBody(std::span<const std::uint8_t> fingerPart, DecodedTemplate& out);

// Header fields of the finger part that do not come from the sections.
struct FingerHeaderFields {
  std::uint8_t format = 'I';
  std::uint8_t request = 1;
  std::uint16_t sourceResolution = 500;
  std::uint16_t targetResolution = 500;
  std::uint8_t qualityPercent = 0;
  std::uint8_t periodCode = 0;
  std::uint8_t patternClass = 0;
  std::uint8_t kind = 'F';
  std::uint8_t result = 0;
  std::uint8_t setting15 = 20;
  std::uint8_t setting16 = 20;
  std::uint8_t templateSize = 5;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// The six sections in writing order: 178 integrals, 177 minutiae, 180 ridge
// counts, 181 integral relations, 182 quality map, 179 neighbourhoods.
using FingerSections = std::array<std::vector<std::uint8_t>, kSectionCount>;

// Lays out the finger part: header, section table, sections, mod-251 check byte.
std::vector<std::uint8_t> WriteFingerPart(const FingerHeaderFields& header, const FingerSections& sections);

// Sum of the bytes before the check byte, modulo 251.
std::uint8_t FingerPartCheckByte(std::span<const std::uint8_t> beforeCheck);

// Section 182: columns, rows, then runs of alternating classes from class 0;
// classes holds one 0/1 per cell, row by row.
std::vector<std::uint8_t> WriteQualityMapSection(std::uint16_t columns, std::uint16_t rows,
                                                 std::span<const std::uint8_t> classes);

// One written slot of section 179.
struct NeighbourEntry {
  std::uint8_t code = 0;  // 0, 1, 2, 3, 5, 6, 7, 11, 15
  std::uint8_t shortFlag = 0;
  std::uint16_t index = 0;
};
// Section 179 from each minutia's slots (2N - 1 for a ridge ending, 2N + 1
// otherwise), padded to a multiple of 4 with zeros.
std::vector<std::uint8_t> WriteNeighbourSection(std::size_t minutiaCount,
                                                std::span<const std::vector<NeighbourEntry>> tables);

// Section 181: per minutia, per integral not of kind 16, a 2-bit code and,
// when non-zero, a 5-bit factor; relation byte = code + 4 factor.
std::vector<std::uint8_t> WriteRelationSection(std::span<const FeatureRecord> integrals,
                                               std::span<const std::vector<std::uint8_t>> relations);

}  // namespace finger7
