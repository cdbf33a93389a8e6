// Image preparation of the eye finder: reduction to its working size,
// flat lines and reflections marked in a working mask (0 usable, 253 flat
// line, 255 reflection) and painted over, the reflection marks revised once
// iris and pupil are known. Working images are row-major, any size.
#pragma once

#include <cstdint>

namespace orlec {

inline constexpr uint8_t kUsableCode = 0;
inline constexpr uint8_t kFlatLineCode = 253;
inline constexpr uint8_t kReflectionCode = 255;

// Bilinear resampling; a source narrower or lower than 2 pixels gives a
// destination of zeros. Returns 0.
int32_t ResizeBilinear(const uint8_t* sourceA, int sourceWidthA, int sourceHeightA, uint8_t* destinationA,
                       int destinationWidthA, int destinationHeightA);

// Mean and sample deviation of the pixels whose mask is 0, with their
// histogram; their number, or 0 (mean and deviation 0) below 2.
int32_t MaskedMeanStd(const uint8_t* imageA, const uint8_t* maskA, int widthA, int heightA, float& meanA,
                      float& deviationA, int32_t* histogramA);

// REQUIRES: maskA all 0 on entry.
void SuppressReflections(uint8_t* imageA, uint8_t* maskA, int widthA, int heightA);

void RefineReflectionMask(const uint8_t* imageA, uint8_t* maskA, int widthA, int heightA, int centreXA, int centreYA,
                          int irisRadiusA, int pupilRadiusA);

}  // namespace orlec
