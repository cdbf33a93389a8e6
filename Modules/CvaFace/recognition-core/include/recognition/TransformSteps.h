// Image steps of the convolution transformator, on float images in place.
#pragma once

#include "rd/BImage.h"

namespace RD {

// Subtracts the least-squares horizontal (mode 1) or vertical (mode 2)
// slope, weighted by `weights` when given; other modes do nothing.
void removeRamp(BImage<float>& image, int mode, const BImage<float>* weights);
// Linear stretch to 0 .. top (flat or NaN images become 0).
void stretchTo(BImage<float>& image, float top);
// Histogram equalisation over 5100 bins to 0 .. 255; with weights only the
// pixels of positive weight are counted. No counted pixel gives 0 everywhere.
void equalizeHistogram(BImage<float>& image, const BImage<float>* weights);
// When one of 5000 bins holds at least 5 % of the pixels, its pixels become
// seeded uniform values in 0 .. 255 and the others are scaled back to
// 0 .. 255; returns whether it did.
bool spreadDominantValue(BImage<float>& image);

// The built-in 96 x 120 face mask (eyes at (33, 60) and (63, 60)).
const BImage<uchar>& faceMask();

}  // namespace RD
