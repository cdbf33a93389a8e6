// Focus figures of a raw 640 x 480 eye image from overlapping 8 x 8 blocks:
// sharpness (centre-surround contrast), focus (the same over blocks free of
// bright probe pixels) and interlace (even against odd rows), each 0..100.
// Integer sums only; stateless.
#pragma once

#include <cstdint>

namespace orlec {

struct FocusFigures {
  int32_t sharpness = 0;
  int32_t focus = 0;
  int32_t interlace = 0;
};

// REQUIRES: imageA holds 640 x 480 bytes.
FocusFigures ComputeFocusFigures(const uint8_t* imageA);

}  // namespace orlec
