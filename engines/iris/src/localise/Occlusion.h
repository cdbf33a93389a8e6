// Occlusion masks and the overlay: specular reflections and flat lines are
// removed from the mask (reflections painted over in the eye image), dark
// eyelashes over the upper iris are removed from the mask, and the found
// boundaries are drawn into the overlay image. All images 640 x 480; mask
// byte 0 = excluded. Stateless, in place.
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

// Without keepExistingA the mask is rebuilt (1 where grey < 252); with it,
// pixels of grey 252 or more are cleared from the caller's mask.
void MaskReflections(uint8_t* imageA, uint8_t* maskA, bool keepExistingA);

// The iris sampling grid: column and row of sample j (0..64, pupil to limbus)
// at angle a, entry 65 a + j, 256 angles.
struct SamplingGrid {
  const int16_t* columns;
  const int16_t* rows;
};

// Clears mask bytes of target samples (angles 56..199) darker than a
// threshold drawn from the lower and side iris.
void MaskEyelashes(const uint8_t* imageA, uint8_t* maskA, const SamplingGrid& gridA);

void WhitenMaskedPixels(uint8_t* overlayA, const uint8_t* maskA);

// Contour points inside the image whose mask is set, and a cross on the
// pupil centre, in grey 255.
void DrawContourPoints(uint8_t* overlayA, const uint8_t* maskA, const HalvekEye& eyeA);

// Both lid curves, where they lie inside the iris disc.
void DrawLidCurves(uint8_t* overlayA, const HalvekEye& eyeA);

}  // namespace orlec
