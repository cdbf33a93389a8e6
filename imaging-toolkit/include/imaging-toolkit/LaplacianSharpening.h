// Sharpening by a weighted Laplacian: output = clamp(source - w (K * source),
// 0, 255) with one of five zero-sum kernels (kinds 0, 1, 2, 4, 5). Any other
// kind is a zero response: the output is the source.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// correlateValid with a raw kernel of kw x kh floats (row by row).
void correlateValidRaw(ImageT<uchar>& sourceA, const float* kernelA, int kwA, int khA, ImageT<float>& outputA);
// The kind's response (source's size and ROI, 0 outside the computed
// centres); false, response all 0, for another kind.
bool laplacianByKind(int kindA, ImageT<uchar>& sourceA, ImageT<float>& responseA);
// result(x, y) = source - response w over the source's ROI rectangle.
void subtractLaplacian(ImageT<float>& resultA, ImageT<uchar>& sourceA, int kindA, float wA);
void sharpenLaplacian(int kindA, ImageT<uchar>& sourceA, ImageT<uchar>& outputA, float wA);

}  // namespace Nuvx
