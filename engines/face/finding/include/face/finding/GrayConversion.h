// Grey conversion of packed 1-, 3- and 4-byte pixels (red, green, blue first;
// a fourth byte is skipped) into 8-bit grey with the BT.601 weights in Q16,
// and the image header it fills. Reentrant.
#pragma once

#include <cstdint>

#include "platform/common/GreyView.h"

namespace Calder {

// The engine's image header: a view of pixels it never owns, and their
// size. Rows are packed, width * bytesPerPixel bytes each; with 1 byte per
// pixel the view is the grey image itself.
struct VoltraImageRecord : platform::GreyView {
  int32_t bytesPerPixel = 1;
};

// Writes width * height grey bytes to `destination` (none when the count is
// 0 or less) and sets `out` to (destination, width, height, 1). Returns false,
// writing nothing and leaving `out` as it was, for a pixel size other than 1,
// 3 or 4.
// REQUIRES: source holds width * height * bytesPerPixel bytes, destination
// width * height.
bool ConvertToGray(VoltraImageRecord& out, const uint8_t* source, int32_t width, int32_t height,
                   int32_t bytesPerPixel, uint8_t* destination);

// (19595 R + 38470 G + 7471 B) >> 16.
inline uint8_t GrayOf(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint8_t>((19595u * red + 38470u * green + 7471u * blue) >> 16);
}

}  // namespace Calder
