// The segmentation record in other image coordinates.
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

// Copies the record and subtracts the offsets from every column (irisX,
// pupilX, both contours' columns) and row; contours in 16-bit arithmetic.
// 0, or -1 when either record is null (nothing copied).
int32_t CopyEyeShifted(HalvekEye* destinationA, const HalvekEye* sourceA, int32_t columnOffsetA, int32_t rowOffsetA);

}  // namespace orlec
