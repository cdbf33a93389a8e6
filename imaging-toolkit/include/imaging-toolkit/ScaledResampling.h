// Scaled resampling of an image's region of interest (ROI) with optional
// margins, and the block-grid front ends that bring block maps and
// orientation fields to pixel resolution.
//
// resampleScaled: output pixel (k, r) samples the source ROI at
// ((k - marginX) / scale.x, (r - marginY) / scale.y), ROI pixel (0, 0) at
// the ROI's first pixel (no half-pixel shift), reading a copy of the ROI
// with a two-pixel replicated frame (reads beyond it are clamped). Only
// columns mx .. W - mx - 1 of rows my .. H - my - 1 are computed (mx, my the
// margins when positive); with a positive margin the whole output is first
// set to the fill. A negative margin slides the sampling frame inwards.
// A size of 0 or less is trunc(factor x ROI side), formed in double; a
// factor of 0 or less becomes size / ROI side and is written back. A factor
// that is not finite and positive, or a side below 1 or above 16,384, makes
// no image: output and scale are untouched and the call returns false.
// One thread per image.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Byte images: mode 0 automatic (B-spline when the mean factor is above 5
// or below 0.2, else bilinear), 1 bilinear, 2 cubic B-spline, 3 floor
// neighbour; values truncated to bytes; fill 255. Any other mode samples
// nothing (the output keeps what it held; a new buffer is zero).
bool resampleScaled(ImageT<uchar>& sourceA, ImageT<uchar>& targetA, int widthA, int heightA, Coord3D<float>& scaleA,
                    int marginXA, int marginYA, int modeA);
// Float and two-band images: bilinear when 0.2 <= mean factor <= 5, else
// the cubic B-spline; both bands with the same weights.
bool resampleScaled(ImageT<float>& sourceA, ImageT<float>& targetA, int widthA, int heightA, Coord3D<float>& scaleA,
                    int marginXA, int marginYA, float fillA);
bool resampleScaled(ImageT<TPixBands<float, 2>>& sourceA, ImageT<TPixBands<float, 2>>& targetA, int widthA,
                    int heightA, Coord3D<float>& scaleA, int marginXA, int marginYA,
                    const TPixBands<float, 2>& fillA);

// The block grid a block map was computed on: block (i, j) sits at pixel
// margin + step x (i, j) of a reference image of referenceWidth x
// referenceHeight pixels (0 until a grid is laid).
struct BlockGrid {
  int step = 12;
  int margin = 6;
  int nominalScale = 12;
  int referenceWidth = 0;
  int referenceHeight = 0;
};

// The block map resampled to width x height with the grid's margin and
// fill 0; the factor is the nominal scale, or step x size / reference size
// when the size differs from the reference. Nothing for an empty map.
void upsampleBlockMap(const BlockGrid& gridA, ImageT<float>& blockMapA, int widthA, int heightA,
                      ImageT<float>& outputA);
// Orientations (radians) resampled as doubled-angle vectors of theta - pi/2
// (factor the step, or step x size / reference size), back to angles in
// [0, pi); margins hold pi/8. The output is first sized and cleared.
// Nothing for an empty map or a size outside 1 .. 16,384.
void upsampleOrientationField(const BlockGrid& gridA, ImageT<float>& orientationMapA, int widthA, int heightA,
                              ImageT<float>& outputA);

}  // namespace Nuvx
