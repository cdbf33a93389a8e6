// Lookup tables and the small integer geometry of the minutia matcher:
// square roots, arctangent directions, 2^20 fixed-point cosines, neighbour
// type compatibility and the slot orders of a minutia's 35 neighbour slots.
// A MatcherTables value is built once and only read afterwards; concurrent
// readers are fine.
#pragma once

#include <array>
#include <cstdint>

namespace finger6 {

inline constexpr int kNeighbourSlots = 35;
inline constexpr int kSquareRootEntries = 9872;

// A slot position: side 0..3 and ridge number.
struct SlotPosition {
  std::int8_t side;
  std::int8_t ridge;
};

// 129-step arctangent in whole degrees, index floor(128 small / large) + 1.
extern const std::array<std::uint8_t, 130> kArcTangentDegrees;
// floor(cos(i degrees) x 2^20), i = 0..90.
extern const std::array<std::int32_t, 91> kCosine20;
// Set bits of each byte.
extern const std::array<std::uint8_t, 256> kBitCount;
// Neighbour type code mod 4; classes 1 and 2 contradict each other.
extern const std::array<std::uint8_t, 16> kTypeClass;
// 1 for the codes that set a neighbour's second bit mask.
extern const std::array<std::uint8_t, 16> kSlotWeight;
// Alternative slot orders (rows 0..5) and the identity (row 6); -1: none.
extern const std::array<std::array<std::int8_t, kNeighbourSlots>, 7> kSlotPermutation;
// Slot of the other print holding the neighbour seen past the ridge end.
extern const std::array<std::array<std::int8_t, kNeighbourSlots>, 8> kSlotContinuation;
extern const std::array<std::array<SlotPosition, kNeighbourSlots>, 8> kSlotPositions;
// Ridge-number correction by side row and neighbour type code.
extern const std::array<std::array<std::int8_t, 16>, 2> kRidgeCorrection;
extern const std::array<std::uint8_t, 4> kSideSwap;
// Side of each identity-order slot, by minutia kind 0 and 1.
extern const std::array<std::array<std::uint8_t, kNeighbourSlots>, 2> kSlotSide;
// Read by the integral matcher.
extern const std::array<std::uint8_t, 24> kIntegralTable;

// The derived tables.
struct MatcherTables {
  // trunc(sqrt(s) + 0.4) for s = 0..9871.
  std::array<std::uint8_t, kSquareRootEntries> squareRoot{};
  // Type compatibility, c1[a][b] = 1 when b may stand for a.
  std::array<std::array<std::uint8_t, 16>, 16> c1{};
  // Compatibility through the continuation slot; not symmetric.
  std::array<std::array<std::uint8_t, 16>, 16> c2{};
};

// Fills all derived tables.
void buildMatcherTables(MatcherTables& tables);
// The tables, built on first use.
const MatcherTables& matcherTables();

// Distance by table below 9872, otherwise max + 3/8 min.
std::int32_t approxDistance(std::int32_t dx, std::int32_t dy);
// Length by table below 9872, otherwise the truncated square root.
std::int32_t tableDistance(std::int32_t dx, std::int32_t dy);
// Direction 0..359, counter-clockwise from +x.
std::int32_t directionOf(std::int32_t dx, std::int32_t dy);
// r cos / r sin of a whole angle 0..359: 32-bit product, arithmetic shift,
// sign applied after the shift.
std::int32_t scaledCos(std::int32_t r, std::int32_t angle);
std::int32_t scaledSin(std::int32_t r, std::int32_t angle);

}  // namespace finger6
