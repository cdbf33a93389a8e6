/*
 * Fills each output pixel by mapping it back into the source, so the result has no holes.
 */
#include "RotateGrayImage.h"

#include <cstddef>

#include "face/finding/FinderGeometry.h"

namespace Calder {

void RotateGrayImage(int32_t angle, const uint8_t* source, int32_t width, int32_t height, int32_t cx,
                     int32_t cy, uint8_t* destination) {
  if (width <= 0 || height <= 0) return;
  const int64_t co = FinderCosDeg(angle), si = FinderSinDeg(angle);
  const size_t w = static_cast<size_t>(width);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = destination + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < width; ++x) {
      // With co = 0, si = 1024 and centre (10, 10), output (12, 10) reads source (10, 12). The
      // shift rounds down, so a position just below 0 becomes -1 and is treated as outside.
      const int64_t sx = (1024 * int64_t{cx} + co * (x - int64_t{cx}) - si * (y - int64_t{cy})) >> 10;
      const int64_t sy = (1024 * int64_t{cy} + si * (x - int64_t{cx}) + co * (y - int64_t{cy})) >> 10;
      const bool inside = sx >= 0 && sx < width && sy >= 0 && sy < height;
      out[x] = inside ? source[static_cast<size_t>(sy) * w + static_cast<size_t>(sx)] : kRotationBackground;
    }
  }
}

}  // namespace Calder
