// Image gradients from separable Gaussian derivative kernels. The source's
// ROI (in force) chooses where the results are computed; it is restored.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// d/dx into gx, d/dy into gy (sigma at least 0.25, n = trunc(2 sigma + 1.5)
// taps). The kernels are not mirrored: a rise to the right gives gx < 0.
void gaussianGradientPair(ImageT<uchar>& sourceA, float sigmaA, ImageT<float>& gxA, ImageT<float>& gyA);

// d2/dx2 into gxx (selector bit 0) and d2/dy2 into gyy (bit 1); sigma at
// least 0.203, 2 trunc(2.464 sigma + 0.5) + 1 taps.
void gaussianSecondDerivativePair(ImageT<uchar>& sourceA, float sigmaA, ImageT<float>& gxxA, ImageT<float>& gyyA,
                                  int selectorA);

// d2/dxdy into out: the source smoothed-and-differentiated along y, then
// differentiated along x, with first-derivative kernels of the second pair's
// length (sigma at least 0.203). out takes the source ROI narrowed by h.
void gaussianMixedDerivative(ImageT<uchar>& sourceA, float sigmaA, ImageT<float>& outA);

}  // namespace Nuvx
