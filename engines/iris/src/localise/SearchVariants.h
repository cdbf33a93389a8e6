// Pieces of the localisation variants shared between their files.
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

// Duplicates the darker field over the other when the image is interlaced
// (field means more than 1 grey apart, or strong row-pair differences).
// 1 when the image changed.
int RepairInterlace(uint8_t* imageA);

// The eye finder first, then pupil refinement, lids (grid vote) and contours.
// 0, 5, 8 or 9.
int32_t LocateEyeWithFinder(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                            HalvekEye* shiftedA, int minIrisRadiusA, int maxIrisRadiusA);

}  // namespace orlec
