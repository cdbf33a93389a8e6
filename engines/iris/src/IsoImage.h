// ISO iris images cut from a saved 640 x 480 eye image: uncropped (types 1
// and 2), cropped around the iris (type 3) and cropped after masking
// everything but the iris (type 7).
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

inline constexpr int kImageWidth = 640;
inline constexpr int kImageHeight = 480;

struct CropSize {
  int32_t width;
  int32_t height;
};

// 2 (r + round(0.6 r)) x 2 (r + round(0.2 r)), limited to the 640 x 480 that
// callers' buffers hold (and to at least 0).
CropSize IsoCropSize(int32_t radiusA);

// Writes the crop window centred on (cx, cy) into the output (W x H bytes,
// zero where the window leaves the image) and W and H.
void CropIsoImage(const uint8_t* savedImageA, int32_t centreXA, int32_t centreYA, int32_t radiusA, uint8_t* outputA,
                  int32_t* widthA, int32_t* heightA);

// Writes the image of the given type after a successful enrolment: 0 nothing;
// 1, 2 the whole image; 3 the iris crop; 7 the crop of the masked image
// (MaskIsoImage paints the saved image and clamps the record's contour).
// 0, or 12 for any other type.
int32_t WriteIsoImage(int32_t typeA, uint8_t* savedImageA, HalvekEye& shiftedEyeA, int32_t* widthA, int32_t* heightA,
                      uint8_t* bufferA);

}  // namespace orlec
