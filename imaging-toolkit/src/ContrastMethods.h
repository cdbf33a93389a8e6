// The segmenter's filter methods: rank, median, local contrast, Laplacian,
// local rank transforms, grey mapping, curvature, background and spectral
// normalisation, log-ratio contrast; codes 43 to 95 of them run a filter
// before the enhancer's stages.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// The codes runContrastMethod serves.
bool isContrastMethod(int methodA);
// The method on input into output (input's size; empty when the method
// produced nothing); scale = resolution / 500 (1 for codes 41 to 95),
// parameter = the method's word. The input is not changed.
void runContrastMethod(ImageT<uchar>& inputA, ImageT<uchar>& outputA, int methodA, int parameterA, float scaleA);

}  // namespace Nuvx
