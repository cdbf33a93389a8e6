// Preparation of a 20 x 20 window for the window networks and the template
// comparison: removal of a least-squares lighting plane, histogram
// equalisation into -127..127, and the sum of squared differences between two
// prepared windows. Each in a portable form (level 0) and vector forms
// (levels 2: SSE2, 4: SSSE3); levels 2 and 4 agree exactly, and the portable
// lighting-plane removal follows its own slightly different rounding.
// Reentrant; the caller owns the buffers.
#pragma once

#include <cstdint>

namespace Calder {

inline constexpr int kPatchSide = 20;
inline constexpr int kPatchSize = kPatchSide * kPatchSide;

// 400 16-bit values, 20 rows of 20, on a 16-byte boundary.
struct alignas(16) WindowPatch {
  int16_t values[kPatchSize];
};

// REQUIRES: values 0..255; leaves 0..255.
void RemoveLightingPlane(WindowPatch& patch, int32_t level);
// REQUIRES: values 0..255; leaves -127..127.
void EqualizePatch(WindowPatch& patch, int32_t level);
// Sum of (a - b)^2, each difference in 16 bits, summed modulo 2^32.
int32_t PatchSsd(const WindowPatch& a, const WindowPatch& b, int32_t level);

}  // namespace Calder
