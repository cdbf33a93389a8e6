// The log-ratio grey transform and the contrast enhancement built on it:
// multiscale detail bands of the log-ratio image (fixed or measured
// weights) and unsharp masking. Working images live for one call; one
// thread per image (scans move cursors, ROIs are changed and put back).
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// direction > 0: map(x, y) = ln((top + 2 - (g + 1)) / (g + 1)) over grey's
// ROI rectangle (cut to the image); map takes grey's size and ROI.
// direction <= 0: grey takes map's size and ROI, is zeroed and receives
// the inverse clamped to 0..top and truncated (NaN gives 0).
void logRatioTransform(ImageT<uchar>& greyA, ImageT<float>& mapA, float topA, int directionA);
// Forward only; levels are held in 0..top first, so every value is finite.
void logRatioTransform(const ImageT<int>& greyA, ImageT<float>& mapA, float topA);

// mode 8: multiscale enhancement with levels weights; 7: unsharp masking
// g = weights[0], h = middle; other modes copy. weights must hold levels
// values (mode 8) or one (mode 7).
void enhanceContrast(int lengthA, ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, const float* weightsA,
                     int levelsA, float middleA, float sigmaA, int modeA);
// Four levels of an int source (levels held in 0..255).
void enhanceMultiscaleInt(int lengthA, ImageT<int>& sourceA, ImageT<uchar>& destinationA, const float* weightsA,
                          float middleA, float sigmaA);
// Four levels; weights after the first measured from the image (at most
// 8). The weights used are written to weightsOut when it is not null.
void enhanceMultiscaleAdaptive(int lengthA, ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, float middleA,
                               float sigmaA, float gainA, float firstWeightA, float* weightsOutA = nullptr);

}  // namespace Nuvx
