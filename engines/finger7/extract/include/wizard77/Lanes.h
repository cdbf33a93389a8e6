// Four 32-bit integer lanes for loops that work on several values at once;
// GCC lowers the operators to SSE instructions or to scalar code.
// Threads: pure value operations, safe from several threads at once.
#pragma once

#include <tmmintrin.h>

#include <cstdint>
#include <cstring>

#include "platform/common/VectorLanes.h"

namespace wizard77 {

using Lanes = std::int32_t __attribute__((vector_size(16)));

// Eight 16-bit lanes, for byte-plane arithmetic that stays below 2^15.
using Shorts = std::int16_t __attribute__((vector_size(16)));

// The eight bytes from `from`, one to a 16-bit lane.
inline Shorts LoadWidened(const std::uint8_t* from) {
  using Eight = std::uint8_t __attribute__((vector_size(8)));
  Eight v;
  std::memcpy(&v, from, sizeof v);
  return __builtin_convertvector(v, Shorts);
}

inline Lanes LoadLanes(const std::int32_t* from) {
  Lanes v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

inline void StoreLanes(std::int32_t* to, Lanes v) { std::memcpy(to, &v, sizeof v); }

inline Lanes MinLanes(Lanes a, Lanes b) { return a < b ? a : b; }

// Round8192 lane by lane, for |v| < 2^31 - 4096.
inline Lanes Round8192Lanes(Lanes v) { return reinterpret_cast<Lanes>(platform::lanes::round8192(reinterpret_cast<__m128i>(v))); }

// Round8192Lanes(c * r) for every r >= 0 (and |c r| < 2^31): the product's
// sign is c's, or it is 0, so the rounded magnitude takes c's sign.
inline Lanes Round8192ByNonNegative(Lanes c, Lanes r) {
  const Lanes magnitude = ((c < 0 ? -c : c) * r + 4096) >> 13;
  return reinterpret_cast<Lanes>(_mm_sign_epi32(reinterpret_cast<__m128i>(magnitude), reinterpret_cast<__m128i>(c)));
}

}  // namespace wizard77
