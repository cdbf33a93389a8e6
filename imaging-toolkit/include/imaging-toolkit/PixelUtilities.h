// Small pixel and scalar utilities of the segmentation steps: label
// colours, rounding and comparison, window clamping, copying a byte image
// out to a caller's buffer and the float-to-byte conversion. Stateless.
#pragma once

#include <cstdint>

#include "imaging-toolkit/PixelTypes.h"

namespace Nuvx {

template <class T>
class ImageT;

// Spreads the label's bits over the three bytes, lowest bit into the top
// bit of red: 1 -> (128, 0, 0), 2 -> (0, 128, 0), 8 -> (64, 0, 0). Labels
// from 2^24 on wrap to (n mod 2^24) + 1.
void labelToColour(std::uint32_t labelA, ColorRGB<GREY8>& colourA);

// v + 0.5 truncated for v >= 0, else v - 0.5 truncated (NaN gives 0).
float roundHalfAway(float valueA);
// -1 when a < b, 1 when a > b, else 0 (also for NaN).
int compareFloats(float aA, float bA);
// Size above A becomes A (scale A / 4), then above B becomes B (scale
// B / 4), then below 2 becomes 2 (scale 0.5).
void clampWindow(int& sizeA, float& scaleA, int limitAA, int limitBA);

inline int maxInt(int aA, int bA) { return aA > bA ? aA : bA; }
inline int minInt(int aA, int bA) { return aA < bA ? aA : bA; }
inline double minDouble(double aA, double bA) { return aA < bA ? aA : bA; }
inline void swapBytes(uchar& aA, uchar& bA) {
  const uchar held = aA;
  aA = bA;
  bA = held;
}

// Copies all pixels into the caller's buffer (new[]; the caller delete[]s
// it). A buffer whose width or height differ is freed and a new one
// allocated; width and height are then reported. A failed allocation
// writes the fatal text and throws the int -1.
void copyImageOut(const ImageT<uchar>& imageA, uchar*& bufferA, int& widthA, int& heightA);
// The converting copy float -> byte (truncated toward zero, low eight bits).
void convertFloatToByte(const ImageT<float>& sourceA, ImageT<uchar>& targetA);

}  // namespace Nuvx
