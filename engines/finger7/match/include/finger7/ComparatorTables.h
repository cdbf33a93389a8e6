// Fixed tables of the neighbourhood comparator: integer square roots and
// trigonometry, distance tolerances, relation-code compatibility, the slot
// orders between minutiae of different kinds and the relation classes.
// Read-only after static initialisation; safe from any thread.
#pragma once

#include <array>
#include <cstdint>

namespace finger7 {

inline constexpr int kSlots = 35;
inline constexpr int kIsqrtSize = 9872;
inline constexpr int kPairToleranceSize = 1415;

// byte trunc(sqrt(i) + 0.4) for i < 9872.
int TableSqrt(int squared);
// Distance of a squared length with its components: the table below 9872,
// else the octagonal estimate max + 3 min / 8.
int EstimateDistance(int dx, int dy);
// trunc(cos(k degrees) x 2^20), k = 0..90.
std::int32_t CosQ(int degrees);
// (value x cos(deg)) >> 20 and (value x sin(deg)) >> 20 for any whole degree.
std::int32_t CosTimes(std::int32_t value, int degrees);
std::int32_t SinTimes(std::int32_t value, int degrees);
// Arc tangent in degrees of the ratio index (0..129).
int AtanTable(int index);
// min(40, floor(d / 8 + 14.5)) for the larger distance d (clamped to the table).
int PairTolerance(int larger);
int ByteBits(std::uint8_t b);

bool CodeCompatible(int movingCode, int referenceCode);
// CodeRowFirst(movingCode) != 0 and CodeCompatible(movingCode, referenceCode).
bool CodeMatchesDirectly(int movingCode, int referenceCode);
bool CodeAlternative(int movingCode, int referenceCode);
// First byte of the code's row: non-zero for a valid relation code.
std::uint8_t CodeRowFirst(int code);
// Codes 5, 6, 7, 11, 13, 14 and 15 (inline: the side's slot masks test every slot).
inline bool CodeUpper(int code) { return code >= 0 && code < 16 && (0xE8E0u >> code & 1u); }
bool CodeFlag(int code);
// The moving slot answering a reference slot in order row 0..6; -1 for none.
int SlotOrder(int row, int slot);
// A set of slots (bit s for slot s, s < 35) read in order row 0..6: bit b
// of the result set when slot SlotOrder(row, b) is in the set, b < 32.
std::uint32_t SlotOrderBits(int row, std::uint64_t slotBits);
// The linked slot in row 0..7; -1 for none.
int SlotNext(int row, int slot);
// |base + classAdjust[phase][code]| of slot j in class row 0..7.
int RelationClass(int row, int slot, int code);

}  // namespace finger7
