// Seeded iris codes for the tests: random halves with partly masked units,
// rotated mates with flipped bits.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "CodeLayout.h"

namespace orlec::testing {

// A random code of lengthA bytes; about maskedShareA of the mask units are 0.
inline std::vector<uint8_t> RandomCode(std::mt19937& randomA, int lengthA, double maskedShareA = 0.15) {
  std::vector<uint8_t> code(static_cast<size_t>(lengthA));
  std::bernoulli_distribution masked(maskedShareA);
  for (int half = 0; half * kHalfBytes < lengthA; ++half) {
    uint8_t* h = code.data() + half * kHalfBytes;
    for (int i = 0; i < kBlockBytes; ++i) h[i] = uint8_t(randomA());
    for (int unit = 0; unit < kCodeUnits; ++unit) {
      const uint8_t value = masked(randomA) ? 0 : 0xFF;
      h[kBlockBytes + 2 * unit] = value;
      h[kBlockBytes + 2 * unit + 1] = value;
    }
  }
  return code;
}

// The code rotated by unitsA with about flipShareA of its code bits flipped
// and a few more units masked.
inline std::vector<uint8_t> Mate(std::mt19937& randomA, const std::vector<uint8_t>& codeA, int unitsA,
                                 double flipShareA) {
  std::vector<uint8_t> mate(codeA.size());
  std::bernoulli_distribution flip(flipShareA);
  std::bernoulli_distribution masked(0.05);
  for (size_t half = 0; half * kHalfBytes < codeA.size(); ++half) {
    uint8_t* h = mate.data() + half * kHalfBytes;
    RotateHalf(codeA.data() + half * kHalfBytes, unitsA, h);
    for (int i = 0; i < kBlockBytes; ++i)
      for (int bit = 0; bit < 8; ++bit)
        if (flip(randomA)) h[i] ^= uint8_t(1u << bit);
    for (int i = 0; i < kBlockBytes; ++i)
      if (masked(randomA)) h[kBlockBytes + i] = 0;
  }
  return mate;
}

}  // namespace orlec::testing
