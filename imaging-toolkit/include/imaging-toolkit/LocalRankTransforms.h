// Local rank transforms of byte images: the rank of each window centre
// among its side x side neighbours through a power curve, the same rank
// gated by local contrast statistics (byte and float outputs), and the
// rank of a Laplacian-of-Gaussian response among its neighbours. One
// thread per image; the gated forms move the source's ROI (see there).
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Each side x side window inside the source's ROI rectangle writes, at its
// centre, trunc((count - 1) / N)^(1 / gamma) x 255), count = pixels <= the
// centre, N = side^2. Other pixels 0; output takes the source's ROI.
void equalizeLocalRank(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int sideA, float gammaA);
// As above with the rank (count - 1) scaled by a power of two toward
// 0..255 and written only where the 24 x 24 statistics window passes the
// contrast gate; 0 elsewhere. Byte ranks above 255 are stored as 255. On
// return the source's ROI is the last statistics window. side < 1 gives
// the cleared output.
void equalizeLocalRankGated(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int sideA, float factorA,
                            float minimumRatioA);
void equalizeLocalRankGatedFloat(ImageT<uchar>& sourceA, ImageT<float>& outputA, int sideA, float fillA,
                                 float factorA, float minimumRatioA);
// The Laplacian-of-Gaussian response of the source ranked by rankBelowCentre
// over windows of trunc(h windowFactor + 1), h the kernel's half length.
void rankLaplacianResponse(ImageT<uchar>& sourceA, float sigmaA, ImageT<float>& outputA, float windowFactorA,
                           float highA, float lowA);
// Count of window values strictly below the centre (side 2r + 1, r =
// windowSize / 2, at least 2), scaled so the largest count is high; with
// every count 0 the computed pixels are low. Outside the computed band 0.
void rankBelowCentre(int windowSizeA, const ImageT<float>& mapA, ImageT<float>& outputA, float highA, float lowA);

}  // namespace Nuvx
