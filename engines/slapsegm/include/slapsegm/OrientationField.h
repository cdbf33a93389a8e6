// Ridge orientation of a finger image by blocks (radians in [0, pi), the
// ridge direction: the gradient's doubled angle averaged, halved and
// turned by a quarter turn), the curl of the doubled-angle field and the
// core point found from it. One thread per image.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// One pixel per whole n x n block of gx's ROI (blocks aligned on the ROI
// corner): strength, angle and coherence (0..255) at (bx / n, by / n).
// Outputs are (width / n) x (height / n), zero-filled first.
void blockOrientationGrid(ImageT<float>& gxA, ImageT<float>& gyA, ImageT<float>& strengthA, ImageT<float>& angleA,
                          ImageT<float>& coherenceA, int nA);
// The same strength and angle written into every pixel of each whole block;
// outputs take gx's size.
void blockOrientation(ImageT<float>& gxA, ImageT<float>& gyA, ImageT<float>& strengthA, ImageT<float>& angleA,
                      int nA);

// Over theta's ROI shrunk by d: (S(x+d, y) - S(x-d, y)) - (C(x, y+d) - C(x, y-d))
// of C = cos 2t, S = sin 2t where the mask is set at the four points, else
// 0. The mask takes theta's ROI. Returns 1.
int orientationCurl(ImageT<uchar>& maskA, ImageT<float>& thetaA, ImageT<float>& outputA, int dA);
// The same for an orientation image in degrees (t = degrees x 0.01745).
int orientationCurlDegrees(ImageT<uchar>& orientationA, ImageT<uchar>& maskA, ImageT<float>& outputA, int dA);

// The core: the largest value of the curl (distance 1) stretched to 0..255,
// weighted by the Poincare index where an index above 0.9 exists; the first
// in row order on a tie. Orientation in degrees, mask of the same size.
void locateCorePoint(ImageT<uchar>& maskA, ImageT<uchar>& orientationA, int& xA, int& yA);

// Angles (0..pi) smoothed through cos 2t and sin 2t with passes of a
// separable 5-tap Gaussian (sigma 0.5, borders replicated).
void smoothOrientation(ImageT<float>& anglesA, int passesA);

// 3 x 3 median into target over the source's ROI shrunk by one.
void medianFilter3x3Float(ImageT<float>& sourceA, ImageT<float>& targetA);

}  // namespace Nuvx
