// The two in-memory forms the minutia matcher compares a format-0 template
// by: the singular-point record (whorl, cores, deltas, reference point and
// the print's global values) and the minutia table (positions, directions,
// weights and the 35 neighbour slots of each minutia, with bit masks).
// `payload` is the template behind its envelope: a 21-byte header, then the
// packed body. Tables are fixed-size; one thread per side.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "finger6/extract/TemplateDecoder.h"
#include "finger6/match/MatcherTables.h"

namespace finger6 {

inline constexpr std::size_t kTemplateHeaderSize = 21;
inline constexpr int kMaxSideMinutiae = 256;
// The largest block mask the extractor writes: 186 x 186 cells (1484 px).
inline constexpr std::size_t kMaxMaskCells = 186 * 186;
inline constexpr int kBadTemplateKind = -20, kBadSingularPoints = -22;

// Words of the singular-point record.
namespace sr {
inline constexpr int kFlag = 0, kWidth = 1, kHeight = 2, kKind = 3, kMinimum30 = 7, kQuality = 9, kSigned4 = 10,
                     kRidgePeriod = 11, kFlagByte = 12, kReferenceX = 13, kReferenceY = 14, kOrientation = 15,
                     kByte36 = 16, kByte37 = 17, kWhorlCount = 18, kCoreCount = 19, kDeltaCount = 20,
                     kMinutiaCount = 21, kWhorl = 22, kCores = 26, kDeltas = 50, kSigned5 = 74, kCentreX = 77,
                     kCentreY = 78, kHeavyMinutiae = 79;
// A core or delta: x, y, direction, two words, weight, ridge period, one word.
inline constexpr int kPointWords = 8, kPointDirection = 2, kPointWeight = 5, kPointRidge = 6;
}  // namespace sr

struct SingularPointRecord {
  std::array<std::int32_t, 80> words{};
  std::int32_t& operator[](int i) { return words[static_cast<std::size_t>(i)]; }
  std::int32_t operator[](int i) const { return words[static_cast<std::size_t>(i)]; }
};

struct MinutiaTable {
  std::int32_t count = 0;
  std::array<std::uint16_t, kMaxSideMinutiae> x{}, y{}, direction{};
  std::array<std::uint8_t, kMaxSideMinutiae> weight{}, kind{}, flag{}, slotCount{}, occupiedCount{};
  std::array<std::array<std::uint8_t, kNeighbourSlots>, kMaxSideMinutiae> slotType{}, slotIndex{}, slotRelation{},
      occupiedList{};
  std::array<std::array<std::uint16_t, kNeighbourSlots>, kMaxSideMinutiae> slotDistance{};
  std::array<std::array<std::uint32_t, 5>, kMaxSideMinutiae> typeMask{}, presentMask{};
  float density = 0, f = 0, g = 0;
  // The side's block mask, row stride ceil(width / 8).
  std::array<std::uint8_t, kMaxMaskCells> mask{};
  std::uint16_t maskWidth = 0, maskHeight = 0;
};

// 0, kBadTemplateKind, kBadSingularPoints, or kBadHeader for a payload too
// short for its header fields.
int buildSingularRecord(std::span<const std::uint8_t> payload, SingularPointRecord& record);
void chooseFirstCore(SingularPointRecord& record);
// Decodes minutiae, neighbour slots and block mask into `side` using `work`
// (capacity kMatcherMinutiae); sets record words 21, 77 and 78. 0 or the
// decoder's code (more than 256 minutiae give kBadMinutiae).
int buildMinutiaTable(std::span<const std::uint8_t> payload, SingularPointRecord& record, MinutiaTable& side,
                      DecodedTemplate& work);
void buildOccupiedLists(MinutiaTable& side);
void buildNeighbourMasks(MinutiaTable& side);
// Density, f and g of the side's minutiae, as side A reads them.
void setSideStatistics(MinutiaTable& side);
void prepareSideA(SingularPointRecord& recordA, MinutiaTable& sideA);
void prepareSideB(const SingularPointRecord& recordB, MinutiaTable& sideB);

}  // namespace finger6
