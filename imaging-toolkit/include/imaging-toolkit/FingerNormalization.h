// Finger scale normalisation: the STFT analysis measures the mean ridge
// period and the finger's centre; the image is rescaled so that the period
// becomes a fixed number of pixels, the frame sliding towards the finger.
// Each call builds its own analysis: calls on different threads are independent.
#pragma once

#include <cstdint>

namespace Nuvx {

template <class T>
class ImageT;

// Mean ridge period of the foreground blocks into *period (4 .. 16 pixels;
// 10 when there is none), score1 x 10 into *quality, and, when centre is
// not null, the foreground centre (x, y) in pixels. Returns 1.
int estimateRidgePeriod(int stepA, const std::uint8_t* pixelsA, int widthA, int heightA, float fractionA,
                        float* qualityA, float* periodA, float* centreA);

// The source scaled by scale about the frame centre into a width x height
// target (kind 0 automatic, 3 nearest): offsets (W - trunc(W s)) >> 1;
// with centre, an offset below 0 slides towards it within [2 offset, 0].
// Positive offsets leave margins of 255. A scale that is not finite and
// positive counts as 1. False when no image was made.
bool rescaleCentred(ImageT<unsigned char>& sourceA, ImageT<unsigned char>& targetA, float scaleA,
                    const float* centreA, int kindA);

// Modes 0 .. 9 (see the source); the result lands in the slots (a caller
// buffer of the result's size is reused, any other released). Returns the
// sum of the steps' counts; a mode outside 0 .. 9 leaves the slots and
// returns 0.
int normalizeFingerImage(int heightA, const std::uint8_t* pixelsA, int widthA, std::uint8_t** outPixelsA,
                         int* outWidthA, int* outHeightA, int modeA, float fractionA, float* qualityA,
                         float* periodA, int stepA);

}  // namespace Nuvx
