// Iris code geometry and byte orders: halves of a 256-byte code block and a
// 256-byte mask block, 128 code units of two bytes, the matcher order that
// puts a spread sample of the longer filter's bytes first, and rotation by
// whole units. Stateless; safe for concurrent use.
#pragma once

#include <array>
#include <cstdint>

namespace orlec {

inline constexpr int kBlockBytes = 256;
inline constexpr int kHalfBytes = 512;
inline constexpr int kFullBytes = 1024;
inline constexpr int kCodeUnits = 128;

// True for the two code lengths the engine accepts.
inline bool IsCodeLength(int32_t lengthA) { return lengthA == kHalfBytes || lengthA == kFullBytes; }

// Matcher byte j of a block is plain byte MatcherOrderTable()[j].
const std::array<uint8_t, kBlockBytes>& MatcherOrderTable();

// Plain -> matcher order of one half. REQUIRES: distinct buffers of 512 bytes.
void RearrangeIriscode(const uint8_t* sourceA, uint8_t* destinationA);
// Matcher -> plain order of one half. REQUIRES: distinct buffers of 512 bytes.
void UnrearrangeIriscode(const uint8_t* sourceA, uint8_t* destinationA);
// The same conversions byte by byte, the reference for the ones above.
void RearrangeIriscodeByteWise(const uint8_t* sourceA, uint8_t* destinationA);
void UnrearrangeIriscodeByteWise(const uint8_t* sourceA, uint8_t* destinationA);
// The same conversions in place.
void RearrangeInPlace(uint8_t* halfA);
void UnrearrangeInPlace(uint8_t* halfA);

// Moves every code and mask unit of a plain-order half from position k to
// (k + unitsA) mod 128. REQUIRES: distinct buffers of 512 bytes.
void RotateHalf(const uint8_t* sourceA, int unitsA, uint8_t* destinationA);

}  // namespace orlec
