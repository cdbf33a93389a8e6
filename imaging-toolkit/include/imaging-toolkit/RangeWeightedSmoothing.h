// Edge-preserving (bilateral) smoothing of a byte image: spatial kernel of
// the filter generator times a range weight, the cubic Taylor polynomial
// of exp on a clamped argument. One thread per image.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// size < 3 becomes 3, sigma < 1e-6 becomes 3, rangeFactor < 1e-6 becomes
// 0.1, a kind other than 2 and 6 becomes 2. Range deviation = rangeFactor
// x scale grey levels. Pixels without a whole window keep the source's; a
// kernel larger than the source leaves the output all 0.
void smoothRangeWeighted(int sizeA, ImageT<uchar>& sourceA, ImageT<uchar>& outputA, float sigmaA,
                         float rangeFactorA, int kindA, float scaleA);

}  // namespace Nuvx
