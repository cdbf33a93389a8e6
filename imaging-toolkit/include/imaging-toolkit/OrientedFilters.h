// Filters whose element follows the local ridge direction: a grey closing
// (dilation, then erosion) and two smoothings, each with one element at a
// fixed angle or a bank of count elements at i x 180 / count degrees (angle
// -count), from which every pixel takes the element nearest the direction
// of its structure tensor (sigma 2, over the element's window). Elements
// come from the filter generator.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

class CordicTable;
class OrientationTensor;

// Index 0 .. count - 1 of the bank angle nearest the ridge direction (the
// tensor's minor axis) of the last analysed window, the direction folded
// into [0, 180) degrees; a window without a direction gives 0.
int nearestOrientationIndex(const OrientationTensor& tensorA, const CordicTable& cordicA, int countA);

// Fills the image's ROI outside the computed rectangle left..right x
// top..bottom from its edge pixels (rows first, then columns, so corners
// come from the filled rows). Nothing for an empty rectangle.
void replicateBorder(ImageT<int>& imageA, int rightA, int leftA, int topA, int bottomA);

// Grey closing of source into output (32-bit). size below 3 becomes 3,
// axis below 1e-6 3, ratio below 1 1; the element (kind, size x size,
// semi-axes axis and axis / ratio) at angle degrees, or a bank for angle
// -count. One element: every position of it counts; a bank: only its
// non-zero positions. The dilation is capped at 512, the erosion at 0; the
// rim where no element fits is replicated from the computed pixels. An
// element larger than the source leaves output untouched.
void closeOriented(int sizeA, ImageT<uchar>& sourceA, ImageT<int>& outputA, float angleA, float axisA, float ratioA,
                   int kindA);

// Bilateral smoothing with a rotated Gaussian (kind 2, size x size,
// sigma1 and sigma1 / ratio) weighted by a cubic of exp(-d^2 / (2 (rangeUnit
// rangeSigma)^2)) clamped at -1.59. Output 0 when the source is smaller
// than the kernel; the rim where it does not fit copies the source.
void smoothOrientedBilateral(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, float angleA, int sizeA, float sigma1A,
                             float rangeSigmaA, float ratioA, float rangeUnitA);
// Linear 3 x 3 smoothing (kind 2: Gaussian of amplitude 1; 6: inverted
// Gaussian of sum 1; others become 6), results clamped to 0..255.
void smoothOriented(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, float angleA, float sigma1A, float ratioA,
                    int kindA);

}  // namespace Nuvx
