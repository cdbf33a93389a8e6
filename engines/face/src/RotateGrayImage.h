// Rotation of an 8-bit grey image about a centre by whole degrees, nearest
// sample, 150 where the source has no pixel. Reentrant.
#pragma once

#include <cstdint>

namespace Calder {

inline constexpr uint8_t kRotationBackground = 150;

// Output pixel (x, y) takes source pixel
// ((1024 cx + co (x - cx) - si (y - cy)) >> 10, (1024 cy + si (x - cx) + co (y - cy)) >> 10)
// with co, si the finder's Q10 cosine and sine of the angle.
// REQUIRES: source and destination hold width x height bytes each and do not overlap.
void RotateGrayImage(int32_t angle, const uint8_t* source, int32_t width, int32_t height, int32_t cx,
                     int32_t cy, uint8_t* destination);

}  // namespace Calder
