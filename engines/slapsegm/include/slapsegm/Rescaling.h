// Moving images between resolutions: halving by 2 x 2 minima, bilinear and
// nearest rescaling of float maps. Factors are destination pixels per
// source pixel (x and y of the Coord3D; z not read); the ROI is the one in
// force (cut to the image), else the whole image; an output side above
// 16,384 makes an empty destination. One thread per image.
#pragma once

#include "imaging-toolkit/Coord.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// n halvings (n <= 0 counts as 1, at most floor(log2(min side))), each
// pixel the minimum of its 2 x 2 block; the destination gets the result
// (empty when no halving is possible).
void pyramidReduce(int halvingsA, ImageT<uchar>& sourceA, ImageT<uchar>& destinationA);

// Destination trunc(sx * ROI width) x trunc(sy * ROI height); pixel (j, i)
// interpolates the source at (j / sx, i / sy) from the image origin,
// coordinates clamped; the low 8 bits of the truncated value are stored.
// A factor not above 0 is replaced by size / ROI side (and the destination
// is empty).
void rescaleBilinear(ImageT<uchar>& destinationA, ImageT<float>& sourceA, Coord3D<float>& factorsA);

// Destination pixel (j, i) = source ROI pixel (floor(j / sx), floor(i / sy)),
// read from a copy with a 2-pixel replicated frame.
void rescaleNearest(ImageT<float>& destinationA, ImageT<float>& sourceA, const Coord3D<float>& factorsA);

}  // namespace Nuvx
