// Completing the frame of a filter computed over the kernel-valid interior:
// every output pixel outside the output's ROI (the interior already
// computed) gets the filter of the source with the kernel taps that fall
// inside the source; taps outside count as nothing. The kernel is a rows x
// columns array in row-major order; the window of output pixel (X, Y) covers
// rows Y - h .. Y - h + rows - 1 and columns X - h .. X - h + columns - 1
// with h = rows / 2 in both directions. correlateBorder applies the kernel
// as given, convolveBorder flipped. Products are rounded to float and
// summed in single precision; the 8-bit output keeps the sum truncated to
// an integer, low eight bits.
//
// Nothing is done when the output's ROI flag is clear, its rectangle (cut
// to the output image) covers the image, or the kernel is null. An inverted
// or outside rectangle leaves no interior. Pixels outside the source read
// as 0. The source is read through its virtual isInside and
// pixelAt, so padded images serve too.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

void correlateBorder(const ImageT<uchar>& sourceA, const float* kernelA, int rowsA, int columnsA,
                     ImageT<float>& outA);
void correlateBorder(const ImageT<float>& sourceA, const float* kernelA, int rowsA, int columnsA,
                     ImageT<float>& outA);
void correlateBorder(const ImageT<int>& sourceA, const float* kernelA, int rowsA, int columnsA, ImageT<float>& outA);
void correlateBorder(const ImageT<uchar>& sourceA, const uchar* kernelA, int rowsA, int columnsA,
                     ImageT<uchar>& outA);
void convolveBorder(const ImageT<uchar>& sourceA, const float* kernelA, int rowsA, int columnsA, ImageT<float>& outA);
void convolveBorder(const ImageT<float>& sourceA, const float* kernelA, int rowsA, int columnsA, ImageT<float>& outA);

}  // namespace Nuvx
