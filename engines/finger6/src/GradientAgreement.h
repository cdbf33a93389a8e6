// Per-block agreement of level-0 gradients with a block orientation, shared
// by the reliability and refinement stages.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ReliabilityStage.h"

namespace finger6 {

inline std::uint8_t ClampByte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// E1 / E2 sums and the four largest weights (descending) of one block.
struct BlockAgreement {
  std::int64_t e1 = 0, e2 = 0;
  std::array<std::int32_t, 4> largest{};

  void Add(std::int32_t weight, std::int32_t d) {
    e1 += ScaledCosine(d, ScaledCosine(d, weight));
    e2 += SquaredSineWeight(d, SquaredSineWeight(d, weight));
    if (weight <= largest[3]) {
      return;
    }
    int k = 3;
    while (k > 0 && largest[k - 1] < weight) {
      largest[k] = largest[k - 1];
      --k;
    }
    largest[k] = weight;
  }
  // t = q E2 / (E1 + E2), a zero sum counting as 1.
  std::int32_t Spread(std::int32_t q) const {
    const std::int64_t den = e1 + e2;
    return static_cast<std::int32_t>(q * e2 / (den == 0 ? 1 : den));
  }
  std::int32_t Reliability(std::int32_t q) const { return BlockReliability(e1, e2, q, largest[3]); }
};

// Doubled-angle components of length r at orientation o, 127 meaning 0.
inline void StoreVector(std::int32_t r, std::int32_t o, std::uint8_t& x, std::uint8_t& y) {
  x = ClampByte(Round13(static_cast<std::int64_t>(r) * Cos8192(2 * o)) / 2 + 127);
  y = ClampByte(Round13(static_cast<std::int64_t>(r) * Sin8192(2 * o)) / 2 + 127);
}

}  // namespace finger6
