// Four 32-bit integer lanes for loops that work on several values at once;
// GCC lowers the operators to SSE instructions or to scalar code.
// Threads: pure value operations, safe from several threads at once.
#pragma once

#include <cstdint>
#include <cstring>

namespace wizard77 {

using Lanes = std::int32_t __attribute__((vector_size(16)));

inline Lanes LoadLanes(const std::int32_t* from) {
  Lanes v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

inline void StoreLanes(std::int32_t* to, Lanes v) { std::memcpy(to, &v, sizeof v); }

inline Lanes MinLanes(Lanes a, Lanes b) { return a < b ? a : b; }

// Round8192 lane by lane, for |v| < 2^31: the magnitude rounded, the sign
// put back.
inline Lanes Round8192Lanes(Lanes v) {
  const Lanes sign = v >> 31;
  const Lanes rounded = (((v ^ sign) - sign) + 4096) >> 13;
  return (rounded ^ sign) - sign;
}

}  // namespace wizard77
