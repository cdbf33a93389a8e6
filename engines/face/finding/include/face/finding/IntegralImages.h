// Inclusive integral images of an 8-bit image: sums and sums of squares
// without a border. Sums are kept modulo 2^32: a box sum taken as a corner
// difference of uint32_t values is exact as long as the box's own sum fits in
// 32 bits, whatever the image size. Reentrant.
#pragma once

#include <cstdint>

namespace Calder {

// REQUIRES: sums and squares hold width * height values each.
void IntegralImages(const uint8_t* image, int32_t width, int32_t height, uint32_t* sums, uint32_t* squares);

// Sum over columns x0 + 1..x1 and rows y0 + 1..y1 from the four corners.
inline uint32_t BoxSum(const uint32_t* integral, int32_t stride, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const auto at = [&](int32_t x, int32_t y) { return integral[static_cast<int64_t>(y) * stride + x]; };
  return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
}

}  // namespace Calder
