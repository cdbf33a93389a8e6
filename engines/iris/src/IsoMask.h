// The cropped-and-masked iris image: everything outside the iris contour
// fades to grey 200 over five one-pixel rings, the surround of the crop box
// becomes 200 and the eyelid areas 128, with the lid edges blurred. Paints a
// 640 x 480 image in place; never leaves the crop box widened by 2 pixels.
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

// Also clamps the record's iris contour to columns 4..635 and rows 4..475.
void MaskIsoImage(uint8_t* imageA, HalvekEye& eyeA);

}  // namespace orlec
