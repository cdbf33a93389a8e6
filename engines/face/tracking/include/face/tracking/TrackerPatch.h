// Geometry between a tracker state and image pixels: the 5-value state
// (x, y, scale, angle, aspect in Q10), its affine coefficients
// (tx, ty, a11, a12, a21, a22 in Q10), box outline and centre, the border
// test, and fixed-point bilinear patch sampling from a colour plane or a gray
// image.
#pragma once

#include <cstdint>
#include <memory>

#include "face/tracking/TrackerNRMatrix.h"
#include "platform/common/GreyView.h"

namespace Calder {

// 8-bit gray frame with packed rows; pixel (x, y) at offset y * width + x.
using TrackerGrayImage = platform::GreyView;

// Template size of a tracked face's patches.
struct TemplateSize {
  int width;
  int height;
};

// 5 x n state matrix -> 6 x n affine matrix.
MatInt affineParamsToMatrix(const MatFloat& states);

// Bilinear sample at (x, y) in Q10; samples outside the source read as 0.
int32_t interpolateQ10(int32_t x, int32_t y, const MatInt& plane);
int32_t interpolateQ10Gray(int32_t x, int32_t y, const TrackerGrayImage& image);

// h x w patch of the box given by a 6 x 1 affine estimate.
MatInt warpPatch(TemplateSize size, const MatInt& plane, const MatInt& affine);
MatInt warpPatchGray(TemplateSize size, const TrackerGrayImage& image, const MatInt& affine);

// h x w x n patches, one per column of the 6 x n affine matrix.
std::unique_ptr<Mat3D> warpPatches(TemplateSize size, const MatInt& plane, const MatInt& affine);
std::unique_ptr<Mat3D> warpPatchesGray(TemplateSize size, const TrackerGrayImage& image, const MatInt& affine);

// Box outline (2 x 5, whole pixels, closed) and its centre from a 6 x 1 affine estimate.
void trackedBoxCenter(TemplateSize size, const MatInt& affine, MatInt& corners, int32_t center[2]);

// True when the box of a 5 x 1 state estimate is not safely inside the image.
bool boxLeavesImage(TemplateSize size, int imageWidth, int imageHeight, const MatFloat& estimate);

}  // namespace Calder
