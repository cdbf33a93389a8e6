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

// The image turned by angleA degrees and zoomed by scaleA about the
// reference point, placed so that the point lands at the centre
// ((w - 1) / 2, (h - 1) / 2) of an output of the requested size; pixels the
// image does not cover take fillA. Output slots as above. Returns 1; 0 with
// the slots untouched for an unusable input, a scale that is not finite and
// positive, an angle or point that is not finite, or an output side outside
// 1 .. 16,384.
int alignImagePoints(const std::uint8_t* pixelsA, int widthA, int heightA, float referenceXA, float referenceYA,
                     float scaleA, float angleA, int outWidthA, int outHeightA, std::uint8_t fillA,
                     std::uint8_t** outPixelsA, int* outWidthOutA, int* outHeightOutA);

}  // namespace Nuvx
