// Turns a grey image by an angle (degrees, about the origin, y down) and
// scales it, into a destination just large enough for the turned corners.
#pragma once

#include "finger7/SkeletonRescale.h"

namespace finger7 {

// Angles within 0.0001 degrees of 0 with scale 1 copy the image. Destination
// pixels whose source lies within two pixels of the edge (or outside) are 255.
void RotateScaleByteImage(const GreyImage& source, float angle, float scale, GreyImage& out);

}  // namespace finger7
