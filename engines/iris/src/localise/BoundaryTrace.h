// Boundary tracing: the pupil and iris contours (256 points each) from
// radial edge profiles around the current circles, the circles re-centred
// and re-sized on their contours, the contours' irregularity, and the pupil's
// elongation with an optional off-axis correction of image and mask.
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

// Reads and rewrites both circles; writes the four contour arrays and both
// irregularities. invertedPolarityA: the pupil is not darker than the iris.
void TraceBoundaries(const uint8_t* imageA, const uint8_t* maskA, HalvekEye& eyeA, bool invertedPolarityA);

// Writes pupilEllipseRatio (0 when the longer axis lies within 22.5 degrees
// of the horizontal). With correctA set and a ratio above 1.1 stretches image
// and mask around the pupil (301 x 401 window) so that the pupil becomes
// round, and returns 1; else 0.
int CheckPupilShape(uint8_t* imageA, uint8_t* maskA, HalvekEye& eyeA, bool correctA);

}  // namespace orlec
