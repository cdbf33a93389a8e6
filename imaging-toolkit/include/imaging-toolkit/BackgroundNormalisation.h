// Frequency-domain steps of the segmenter: background normalisation (a
// Gaussian low-pass background of a reduced copy divides the image, then a
// percentile stretch) and spectral power enhancement (|z| raised to a
// power, phase kept). A failed allocation inside a transform writes
// "Allocation Failure!\n" to the error stream and throws the int -1. One
// thread per image.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Halvings that bring w x h to at most maxW x maxH, at most
// trunc(log2 min(w, h)); 0 when none is needed.
int pyramidDepthFor(int wA, int hA, int maxWA, int maxHA);
// Each of a centred spectrum's samples (N = width / 2 per row, H rows)
// times exp(-(u^2 + v^2)), u running -a .. a across and v -b .. b down.
void applyGaussianLowPass(ImageT<float>& spectrumA, float aA, float bA);
// direction -1: the byte image's region into a spectrum; +1: the spectrum
// back into the region, each value clamped to 0..255 and truncated.
// Returns what the float transform returns (-1: nothing transformed).
int computeFFT8(ImageT<uchar>& imageA, ImageT<float>& spectrumA, int directionA);

// Background from a pyramid level when the ROI exceeds 1024 x 1024 (the
// flat path when no level can be built), else at full size; output =
// source / (background - offset) x 255, then stretched between the
// percentile bins. A zero denominator gives 0 for a source 0, else 255.
void normaliseBackground(ImageT<uchar>& sourceA, ImageT<uchar>& backgroundA, ImageT<uchar>& outputA, float aA,
                         float bA, float highA, float lowA, float upperFractionA, float lowerFractionA);
void normaliseBackgroundFlat(ImageT<uchar>& sourceA, ImageT<uchar>& backgroundA, ImageT<uchar>& outputA, float aA,
                             float bA, float highA, float lowA, float upperFractionA, float lowerFractionA);
// output: a float copy of the source with the region replaced by the
// inverse transform of z |z|^(exponent - 1). Nothing for an empty source.
void enhanceSpectralPower(ImageT<uchar>& sourceA, ImageT<float>& outputA, float exponentA);

}  // namespace Nuvx
