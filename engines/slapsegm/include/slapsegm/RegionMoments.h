// Area, centroid, second moments, principal axes and bounding boxes of the
// regions of a 16-bit label image, written into the component table. All
// sums are single precision. One thread per table and image.
#pragma once

#include "imaging-toolkit/ImageT.h"
#include "slapsegm/ComponentTable.h"

namespace Nuvx {

// Adds the pixels of label b over the label image's ROI to record b (area,
// sums of x, y, x^2, y^2, xy), then finishes the record. With a mask, the
// mask takes the label image's size and ROI, is cleared and gets 200 at
// label b. REQUIRES: 0 <= b < table count.
void accumulateRegionMoments(ImageT<ushort>& labelsA, Slap::CCTable& tableA, int labelA, ImageT<uchar>* maskA);

// Record a, or records 1 .. count - 1 when a < 1 (area 0 skipped): sums
// become centroid and central moments; eigenvalues and axis angles. A
// covariance without cross term (mu11 = 0) has its axes along x and y: the
// major axis along the larger of mu20 and mu02 (x on a tie).
void finishRegionMoments(int labelA, Slap::CCTable& tableA);

// Box reset to (width, height, 0, 0), then widened by and the area and
// coordinate sums added for every pixel of label a over the ROI; the sums
// then divided by the area. REQUIRES: 0 <= a < table count.
void regionBoundsAndCentroid(ImageT<ushort>& labelsA, Slap::CCTable& tableA, int labelA);

}  // namespace Nuvx
