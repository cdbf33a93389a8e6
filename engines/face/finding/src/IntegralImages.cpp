#include "face/finding/IntegralImages.h"

#include <cstddef>

namespace Calder {

void IntegralImages(const uint8_t* image, int32_t width, int32_t height, uint32_t* sums, uint32_t* squares) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    uint32_t rowSum = 0, rowSquares = 0;
    const uint8_t* row = image + y * w;
    uint32_t* sumRow = sums + y * w;
    uint32_t* squareRow = squares + y * w;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      rowSum += p;
      rowSquares += p * p;
      // S(x, y) = S(x - 1, y) + S(x, y - 1) - S(x - 1, y - 1) + p, which is
      // the running row sum plus the entry above, all modulo 2^32.
      sumRow[x] = y == 0 ? rowSum : sums[(y - 1) * w + x] + rowSum;
      squareRow[x] = y == 0 ? rowSquares : squares[(y - 1) * w + x] + rowSquares;
    }
  }
}

}  // namespace Calder
