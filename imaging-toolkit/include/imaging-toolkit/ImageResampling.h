// Byte-image resamplers to a new resolution. Destination pixel (column j,
// row i) samples the source at (j / scale.x, i / scale.y), with no
// half-pixel shift, and values are truncated to bytes.
//   resampleImage reads the whole source with coordinates clamped into it
//   (the ROI only sets the automatic size); bilinear or cubic B-spline
//   chosen from the scale.
//   resampleImagePadded reads a copy of the source's ROI with a two-pixel
//   replicated frame, in one of the modes below.
// The scale's x and y are destination pixels per source pixel. Output sizes
// are formed in double: a factor that is not finite and positive, or a side
// below 1 or above 16,384, makes no image; the destination and the scale
// are then untouched and the call returns false.
// One thread per image (reads move the source's scan cursor).
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Modes of resampleImagePadded: 0 automatic (2 when the mean factor is above
// 5 or below 0.2, else 1), 1 bilinear, 2 cubic B-spline (4 x 4, raw
// samples), 3 nearest (floor), 4 / 5 / 7 minimum / lower median / maximum
// of the 2 x 2 neighbours; 6 and any other mode leave the destination zero.
enum ResampleMode : int {
  resampleAutomatic = 0,
  resampleBilinear = 1,
  resampleBSpline = 2,
  resampleNearest = 3,
  resampleMinimum = 4,
  resampleMedian = 5,
  resampleNothing = 6,
  resampleMaximum = 7,
};

// columns < 1: trunc(scale.x x ROI width); rows < 1 likewise. A factor <= 0
// becomes columns / ROI width (rows / ROI height) and is written back. The
// destination is reshaped to columns x rows with its ROI whole and active.
bool resampleImage(int rowsA, ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, int columnsA,
                   Coord3D<float>& scaleA);

// Destination trunc(ROI width x scale.x) x trunc(ROI height x scale.y), ROI
// whole and active.
bool resampleImagePadded(ImageT<uchar>& destinationA, ImageT<uchar>& sourceA, const Coord3D<float>& scaleA,
                         int modeA);

}  // namespace Nuvx
