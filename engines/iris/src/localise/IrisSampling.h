// Iris extraction: rays from the pupil contour to the iris contour sampled
// into the normalised iris image, the usability of the result, and the grey
// contrast of the iris ring against the pupil.
#pragma once

#include <cstdint>

#include "Localisation.h"

namespace orlec {

// 0, or -5 when more than 1945 of the 2048 entries are invalid, no side iris
// sample is usable, or the mean ring width is below 5 pixels. Writes the
// normalised image, irisGrey and (when present) the overlay image.
int32_t SampleIrisRings(const HalvekImage& imagesA, const HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                        int16_t* normalisedA);

// exp(25 x flatness x roundness x visible area), 0..255; writes usability and
// returns it truncated.
int32_t ComputeUsability(const HalvekImage& imagesA, HalvekEye& eyeA, const int16_t* normalisedA);

}  // namespace orlec
