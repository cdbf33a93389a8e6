// Cleaning the enhancer's block maps (one float per block): mirrored
// borders, true convolution, median filtering, doubled-angle smoothing of
// orientations, repair of ridge periods, orientation coherence and the
// angular tolerance derived from it. The region of an image is its stored
// ROI rectangle; every region used here is cut to the image.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Pixels outside the region take the region's mirror image about its edge
// rows and columns (the edge itself not repeated). A margin wider than the
// region's size less one is refused: nothing changes.
void mirrorOutsideRoi(ImageT<float>& imageA);

// result(x + kw/2, y + kh/2) = sum source(x + u, y + v) kernel(kw-1-u, kh-1-v)
// for the window positions of the source's kernel scan (its ROI in force,
// else the whole image, the kernel inside the image). The result takes the
// source's size; pixels not computed are 0; it then takes the source's ROI.
void convolve(ImageT<float>& sourceA, const ImageT<float>& kernelA, ImageT<float>& resultA);

// Pixels below low or above high.
int countOutsideRange(const ImageT<float>& imageA, int lowA, int highA);

// Lower median of each size x size neighbourhood over the source's region
// shrunk by size / 2; other target pixels keep their values (a target of
// another size starts zero-filled). The source's region is grown back
// (within the image); the target's ROI becomes the whole target.
void medianFilter(ImageT<float>& sourceA, ImageT<float>& targetA, int sizeA);

// Angles in [0, pi) smoothed through (cos 2t, sin 2t) with three passes of
// a 5 x 5 Gaussian (sigma 0.5) over mirrored borders.
void smoothOrientationField(ImageT<float>& orientationA);

// Five passes: each pixel becomes the Gaussian-weighted (3 x 3, sigma 0.5)
// mean of its neighbours within low .. high, or -1 with fewer than three.
void repairPeriodMap(ImageT<float>& periodA, int lowA, int highA);

// Mean |cos(t_k - t)| over the (2 (size/2) + 1)^2 neighbourhood (mirrored
// borders), divided by size^2. The orientation's ROI becomes the whole image.
void orientationCoherence(ImageT<float>& orientationA, ImageT<float>& resultA, int sizeA);

// pi where coherence <= 0.7, pi/4 where >= 0.9, else pi/2.
void angleToleranceMap(const ImageT<float>& coherenceA, ImageT<float>& resultA);

// Block masks (one byte per block, read with the maps in step): a byte
// keeps only its lowest bit where map A > threshold A and map B >
// threshold B, else 0. Maps of another pixel count: nothing.
void maskByThresholds(ImageT<uchar>& maskA, const ImageT<float>& mapAA, float thresholdAA, float thresholdBA,
                      const ImageT<float>& mapBA);

// Mean of the foreground blocks' periods, each held in 4 .. 16; 0 without foreground.
float meanPeriodInMask(const ImageT<uchar>& maskA, const ImageT<float>& periodA);

// With the ROI flag set and the ROI not the whole image: every pixel
// outside it becomes (v - inLow) (high - low) / (inHigh - inLow) + low
// (nothing for an empty input range).
void remapOutsideRoi(ImageT<float>& imageA, float highA, float lowA, float inHighA, float inLowA);
// The same condition: bytes takes the image's size and, outside the ROI,
// the low eight bits of each value truncated toward zero (NaN: 0).
void copyOutsideRoiToBytes(const ImageT<float>& imageA, ImageT<uchar>& bytesA);

}  // namespace Nuvx
