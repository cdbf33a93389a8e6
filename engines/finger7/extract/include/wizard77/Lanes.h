// Four 32-bit integer lanes for loops that work on several values at once.
// Threads: pure value operations, safe from several threads at once.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/common/VectorLanes.h"

namespace wizard77 {

using Lanes = platform::lanes::IntLanes;

// Eight 16-bit lanes, for byte-plane arithmetic that stays below 2^15.
using Shorts = platform::lanes::ShortLanes;

// The eight bytes from `from`, one to a 16-bit lane.
inline Shorts LoadWidened(const std::uint8_t* from) {
  platform::lanes::HalfByteLanes v;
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
inline Lanes Round8192Lanes(Lanes v) { return platform::lanes::round8192(v); }

// Round8192Lanes(c * r) for every r >= 0 (and |c r| < 2^31): the product's
// sign is c's, or it is 0, so the rounded magnitude takes c's sign.
inline Lanes Round8192ByNonNegative(Lanes c, Lanes r) {
  const Lanes magnitude = ((c < 0 ? -c : c) * r + 4096) >> 13;
  return platform::lanes::withSignOf(magnitude, c);
}

}  // namespace wizard77
