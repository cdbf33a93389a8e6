// The across-ridge contrast of the four level-0 pixels of a 2 x 2 block in
// one set of lanes (lane 2 dy + dx), for ridge pixels whose samples all lie
// inside the plane.
// Threads: pure functions and immutable values, safe from several threads at once.
#pragma once

#include <smmintrin.h>

#include <cstdint>
#include <cstring>

#include "wizard77/Lanes.h"

namespace wizard77 {

// floor(n / d) in lanes for 0 <= n < 256 d, d in 1..128: with
// M = ceil(2^22 / d) = (2^22 + e) / d, n M / 2^22 exceeds n / d by
// n e / (d 2^22) < 256 d / 2^22 <= 1 / d, so the floor is exact, and n M
// stays below 2^31.
class ByteMeanDivisor {
 public:
  ByteMeanDivisor() : ByteMeanDivisor(1) {}
  explicit ByteMeanDivisor(std::int32_t d) : magic_(((std::int32_t{1} << 22) + d - 1) / d), half_(d / 2) {}
  Lanes Quotient(Lanes n) const { return (n * magic_) >> 22; }
  std::int32_t Half() const { return half_; }

 private:
  std::int32_t magic_;
  std::int32_t half_;
};

// The four bytes of the 2 x 2 block at `at` (rows w apart), one to a lane.
inline Lanes BlockBytes(const std::uint8_t* at, std::int32_t w) {
  std::uint16_t bottom;
  std::memcpy(&bottom, at + w, 2);
  const __m128i four = _mm_insert_epi16(_mm_loadu_si16(at), bottom, 1);
  return reinterpret_cast<Lanes>(_mm_cvtepu8_epi32(four));
}

// The across-ridge samples of one line: the plane offsets of sample k
// (taken at +offset and -offset) and their weights, the first `count` used.
struct AcrossSamples {
  std::int32_t offset[3]{}, weight[3]{};
  std::int32_t count = 0;
  ByteMeanDivisor divisor;  // twice the weight sum (three weights of at most 16), 1 without weights
};

// v - (sum of w (p[+o] + p[-o]) + d / 2) / d per pixel of the block at `at`.
inline Lanes BlockContrasts(const std::uint8_t* at, std::int32_t w, const AcrossSamples& line) {
  Lanes m = Lanes{} + line.divisor.Half();
  for (std::int32_t k = 0; k < line.count; ++k)
    m += line.weight[k] * (BlockBytes(at - line.offset[k], w) + BlockBytes(at + line.offset[k], w));
  return BlockBytes(at, w) - line.divisor.Quotient(m);
}

}  // namespace wizard77
