// Searches over the singular-point records, the reference point (type 16)
// and the pattern-class bits derived from the types and geometry of the
// points.
#pragma once

#include <cstdint>
#include <vector>

#include "finger6/extract/SingularRecords.h"

namespace finger6 {

using SingularRecords = std::vector<SingularRecord>;

inline constexpr std::uint8_t kReferenceType = 16;

// Index of the n-th record (from 0) of the type, or -1.
int FindIntegral(const SingularRecords& records, int type, int n);
int CountIntegrals(const SingularRecords& records, int type);
// Direction from b to a minus b's direction, in -179..180.
std::int32_t IntegralDirectionDifference(const SingularRecord& a, const SingularRecord& b);
// Smallest certainty byte of the records of type 1, 2 or 8 (from start),
// plus 128 when their balance (1: +2, 2: +1, 8: -1) is not 0.
std::uint8_t IntegralPolarity(std::int32_t start, const SingularRecords& records);
// Creates or refreshes the reference record and places it on the record of
// the type whose direction lies nearest its own; with 16 records and no
// reference record nothing changes.
void SetReferencePoint(SingularRecords& records, int type, std::int32_t start);
// The reference on a type-1 point, else type 2, else type 8, else only
// created or refreshed.
void ChooseReferencePoint(SingularRecords& records, std::int32_t start);

// Class bits of the records; kinds P and S give 0.
std::uint16_t ClassifyPattern(const SingularRecords& records, std::uint8_t kind);
// Low byte of the class bits, bit 7 set when any of bits 7..11 is.
std::uint8_t ClassByte(std::uint16_t bits);
// Class bits completed from the class byte.
std::uint16_t MapPatternClassBits(std::uint16_t bits);

}  // namespace finger6
