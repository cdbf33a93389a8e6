// The iris encoder: each ring of the normalised iris image is filtered at 128
// angular positions by two zero-mean band-pass filters; a response's sign is
// a code bit and its magnitude, against a texture level estimated from the
// image itself, the mask bit. Stateless; fixed stack arrays, no heap.
#pragma once

#include <array>
#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

inline constexpr int kRings = 8;
inline constexpr int kRingSamples = 256;
inline constexpr int kResponses = 2048;
// Below this first-half texture level an image is refused.
inline constexpr float kMinTextureLevel = 0.4f;

// Element 16 k + 2 r + f: position k, ring r, filter f (0 the 10-tap, 1 the 17-tap).
struct Demodulation {
  std::array<float, kResponses> magnitudes;
  std::array<uint8_t, kResponses> signs;
};

// Filters every ring; a window touching an invalid sample (-1) responds 0.
void DemodulateRings(const int16_t (&imageA)[kRings][kRingSamples], Demodulation& outA);

// The iterative estimate of the lower quartile of the magnitudes that are at
// least 0.00001 (0 when there are none).
float EstimateTextureLevel(const std::array<float, kResponses>& magnitudesA);

// One half in filter-major order: code bytes f * 128 + k, mask bytes 256 + f * 128 + k.
void QuantiseCodeHalf(const Demodulation& demodulationA, uint8_t* halfA, float thresholdA);

// Filter-major to the interleaved order (bytes 2k and 2k + 1 of each block).
void InterleaveCodeHalf(uint8_t* halfA);

// Encodes the record's image into its code (one half, or two when length is
// 1024; then the image is left rotated left by one sample) and stores the
// texture level. 0, or 4 when the first half's level is below 0.4 (code
// untouched). REQUIRES: the code buffer holds length bytes (512 unless 1024).
int32_t EncodeIrisCode(HalvekIrisCode& recordA);

}  // namespace orlec
