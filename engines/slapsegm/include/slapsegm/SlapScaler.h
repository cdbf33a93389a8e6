// The slap engine's image scaler: scaling and rotating byte images with the
// resampling method chosen by the caller (0 automatic, 1 bilinear, 2 cubic
// B-spline, 3 nearest, 4 / 5 / 7 minimum / lower median / maximum of the
// 2 x 2 neighbours; another method leaves the output as created). Output
// sides above 16,384 are refused (empty output). One thread per image.
#pragma once

#include <cstdint>

#include "imaging-toolkit/Coord.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx::Slap {

// Scales (|angle| <= 0.0001 degrees) or rotates and scales src into *dst;
// the caller's *dst buffer (new[]) is used when large enough, else replaced
// by a new[] one. Returns 1; 0 with nothing written for a null or empty
// source.
int ScaleRotateImage(int srcHeightA, int srcWidthA, const std::uint8_t* srcA, std::uint8_t** dstA, int* dstWidthA,
                     int* dstHeightA, float angleA, float scaleA, int methodA, int outWidthA, int outHeightA);

// Output outWidth x outHeight (or trunc(scale x ROI side)); a scale factor
// not above 0 becomes output size / ROI size and is written back.
void ScaleImage(int outHeightA, const ImageT<uchar>& srcA, ImageT<uchar>& dstA, int outWidthA, Coord3D<float>& scaleA,
                int methodA);

// Nearest-neighbour resize of the source ROI (edges repeated).
void ResizeRoiNearest(ImageT<uchar>& dstA, const ImageT<uchar>& srcA, const Coord2D<float>& scaleA);

// Rotation about the centres with the toolkit's rotate-and-scale sampler.
void RotateImage(int outHeightA, int outWidthA, const ImageT<uchar>& srcA, ImageT<uchar>& dstA, float angleDegreesA,
                 float scaleA, int methodA);

}  // namespace Nuvx::Slap
