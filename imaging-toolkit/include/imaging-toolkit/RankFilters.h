// Local rank, median and local-contrast filters of byte images over the
// source's ROI rectangle (used whatever its flag; cut to the image).
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Each n x n window inside the rectangle writes, at its centre, the number
// of its pixels <= the centre's minus 1, scaled by a power of two to about
// 0..255 (stored as at most 255). Other pixels 0; output takes the ROI.
void rankFilter8(const ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int nA);
// The same ranks as floats; pixels without a window hold fill.
void rankFilterF(const ImageT<uchar>& sourceA, ImageT<float>& outputA, int nA, float fillA);
// Lower median of the n x n window centred on each pixel of the rectangle
// shrunk by n / 2; the rest of a new output is 0. Output ROI: whole, set.
void medianFilter8(const ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int nA);
// Each ROI pixel mapped to 127 + 64 standard deviations of its n x n window
// (cut to the image) from the window mean, clamped to 0..255; a window
// without variance gives 127, pixels outside the ROI 0.
void normaliseLocalContrast(const ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int nA);

}  // namespace Nuvx
