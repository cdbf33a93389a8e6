// Bit counting on iris code words with the processor's popcount; the counts
// are those of the 16-bit lookup table the code format was designed around.
#pragma once

#include <cstdint>
#include <cstring>

#include "CodeLayout.h"

namespace orlec {

inline uint64_t LoadWord(const uint8_t* bytesA) {
  uint64_t word;
  std::memcpy(&word, bytesA, sizeof word);
  return word;
}

inline int PopCount(uint64_t wordA) { return __builtin_popcountll(wordA); }

// Compared and differing bit counts of a run of words.
struct BitCounts {
  int32_t compared = 0;
  int32_t differing = 0;
};

// Adds the counts of the 64-bit word wordA of two halves (code at 8 x wordA,
// mask 256 bytes further on).
inline void AddWord(const uint8_t* halfA, const uint8_t* halfB, int wordA, BitCounts& countsA) {
  const int offset = 8 * wordA;
  const uint64_t mask = LoadWord(halfA + kBlockBytes + offset) & LoadWord(halfB + kBlockBytes + offset);
  const uint64_t differ = (LoadWord(halfA + offset) ^ LoadWord(halfB + offset)) & mask;
  countsA.compared += PopCount(mask);
  countsA.differing += PopCount(differ);
}

// The number of set bits of a half's 256 mask bytes (0 to 2048).
inline int32_t CountUsableBits(const uint8_t* halfA) {
  int32_t count = 0;
  for (int offset = 0; offset < kBlockBytes; offset += 8) count += PopCount(LoadWord(halfA + kBlockBytes + offset));
  return count;
}

// The nearest integer, halves away from zero; saturates outside int32.
inline int32_t NearestInteger(float valueA) {
  const float rounded = valueA < 0.0f ? valueA - 0.5f : valueA + 0.5f;
  if (!(rounded > -2147483648.0f)) return rounded < 0.0f ? INT32_MIN : 0;
  if (rounded >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(rounded);
}

}  // namespace orlec
