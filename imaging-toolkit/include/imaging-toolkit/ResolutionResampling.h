// Byte images from one scanning resolution to another, passed as
// (pixels, width, height) with output slot triples (a caller buffer that
// fits is reused, any other handed in is delete[]d; the result is new[]).
#pragma once

#include <cstdint>

namespace Nuvx {

// -1 for a source resolution <= 0, -2 for a target <= 0, else 0. Equal
// resolutions copy; otherwise the scale is target / source and, with
// roundA, the output sides trunc(side x scale) rounded down to multiples
// of 8. A side that comes out below 1 or above 16,384 gives no image
// (null, 0 x 0 in the slots).
int resampleToResolution(const std::uint8_t* pixelsA, int widthA, int heightA, int sourceResolutionA,
                         int targetResolutionA, bool roundA, std::uint8_t** outPixelsA, int* outWidthA,
                         int* outHeightA);

// As resampleToResolution without rounding: the size follows the scale.
int resampleToResolutionByWarp(const std::uint8_t* pixelsA, int widthA, int heightA, int sourceResolutionA,
                               int targetResolutionA, std::uint8_t** outPixelsA, int* outWidthA, int* outHeightA);

// Scales (|angle| <= 0.0001) or turns and scales the image; a buffer in the
// slots is kept when reuse > 0 and it holds the requested size (the input's
// when a requested side is below 1). Returns 1.
int rotateScaleImage(const std::uint8_t* pixelsA, int widthA, int heightA, std::uint8_t** outPixelsA,
                     int* outWidthA, int* outHeightA, float angleA, float scaleA, int reuseA, int outWidthRequestA,
                     int outHeightRequestA);

}  // namespace Nuvx
