// The filters the image pyramid (TImagePyramid<uchar, uchar> in
// Containers.h) builds its levels with: separable Gaussian smoothing of a
// byte image, taking every second pixel, the normalised 1-D Gaussian and
// the byte correlation under them. Results are truncated toward zero into
// bytes. One thread per image (scans move cursors; the source's ROI is
// changed while a smoothing runs and put back).
#pragma once

#include "imaging-toolkit/Containers.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Rows with a size x 1 kernel over the source's ROI grown by size / 2,
// then columns with a 1 x size kernel over the ROI; the output takes the
// source's size and ROI and is 0 where no window fit. sigma <= 0 becomes
// 3, below 0.25 becomes 0.25; a size <= 2 becomes trunc(2 sigma + 1.5).
void gaussianSmooth(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int sizeA, float sigmaA);
// The odd columns and rows of the source's region counted from its corner:
// output (i, j) = source(x0 + 1 + 2i, y0 + 1 + 2j), region w / 2 x h / 2.
// A source without an active ROI gets the whole image as its ROI.
// Nothing when the region is narrower or lower than 2.
void decimate2(ImageT<uchar>& sourceA, ImageT<uchar>& outputA);
// exp(-(k - m)^2 / (2 sigma^2)), m = (n - 1) / 2, scaled to sum 1, on a
// one-row or one-column float image; any other shape throws the int -5.
void fillGaussian1D(ImageT<float>& kernelA, float sigmaA);
// Byte correlation with a float kernel (not mirrored; products and sums in
// single precision) at every window position of beginKernelScan, written
// at the window's centre; the output (the source's size) is 0 elsewhere
// and takes the source's ROI. A kernel larger than the source computes
// nothing (a new output is then zero).
void correlate8(ImageT<uchar>& sourceA, const ImageT<float>& kernelA, ImageT<uchar>& outputA);

}  // namespace Nuvx
