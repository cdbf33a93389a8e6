// Turning and zooming byte images by inverse mapping, and mapping point
// lists with the same geometry. Angles enter in degrees (times
// 3.1415925 / 180); zoom is output size per input size (the resampler's
// step is 1 / zoom). A target point T and a source point S correspond
// through T - T0 = zoom R(theta) (S - S0).
// Interpolation modes of resampleRotated: 1 bilinear, 2 cubic B-spline
// (raw samples, clamped to 0..255), 3 nearest (truncated position), 4 / 5
// minimum / lower median of the 2 x 2 neighbours; any other mode becomes 2
// when the step is above 5 or below 0.2, else 1. A target pixel whose
// neighbourhood would leave the source takes the fill value.
// One thread per image.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Size modes: 0 the whole turned image (target sized to its bounding box),
// 1 centred on a copy of the source with a 3-pixel black frame, 2 centred
// on the source itself. Sizes of 1 and 2: the given output size, or the
// source's for a value below 1. Returns 0; for another size mode, size mode
// - 2 and nothing is done; -1 and the target untouched for an empty source,
// a zoom that is not finite and positive or an angle that is not finite,
// an output side above 16,384, or a step or start beyond float range.
int rotateScaleImage(ImageT<uchar>& sourceA, ImageT<uchar>& targetA, float angleA, float zoomA, int interpolationA,
                     int sizeModeA, int outWidthA, int outHeightA, uchar fillA);

// The source turned by the angle and zoomed about the reference point,
// which lands at the target's centre ((w - 1) / 2, (h - 1) / 2) of a w x h
// target; interpolation mode 0 as rotateScaleImage. Returns 0; -1 and the
// target untouched for an empty source, a zoom that is not finite and
// positive, an angle or reference that is not finite, or a side outside
// 1 .. 16,384.
int rotateScaleAboutPoint(ImageT<uchar>& sourceA, ImageT<uchar>& targetA, float angleA, float zoomA,
                          float referenceXA, float referenceYA, int outWidthA, int outHeightA, uchar fillA);

// Fills every target pixel (q, r) from the source position
// (x0 - r ks + q kc, y0 + r kc + q ks), kc = step cos(angle), ks = step sin(angle) (radians).
void resampleRotated(const uchar* sourceA, int widthA, int heightA, uchar* targetA, int targetWidthA,
                     int targetHeightA, float x0A, float y0A, float stepA, float angleA, int interpolationA,
                     uchar fillA);

// Points of the int list (width >= 2, one row per point: x, y) where the
// matching rotateScaleImage call (source width x height) puts them,
// truncated; the output list takes the input's size. The nine floats of the
// affine matrix (row order) are written. Size modes as above; another, or
// an angle or zoom that is not finite, writes nothing.
void transformPoints(int widthA, int heightA, ImageT<int>& pointsA, ImageT<int>& outputA, float* matrixA,
                     float angleA, float zoomA, int sizeModeA);

// The resampleImage zoom with the factors (f, f, f); the x factor used is
// written back to f. False when no image was made.
bool scaleUniform(float* factorA, ImageT<uchar>& sourceA, ImageT<uchar>& targetA, int outWidthA, int outHeightA);

// The cubic B-spline weight.
float bsplineWeight(float tA);

}  // namespace Nuvx
