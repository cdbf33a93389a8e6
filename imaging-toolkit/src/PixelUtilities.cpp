#include "imaging-toolkit/PixelUtilities.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "PixelScan.h"
#include "imaging-toolkit/Allocation.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

template <>
void ColorRGB<GREY8>::setGrey(double valueA) {
  setAll(GREY8(scan_detail::lowByte(valueA)));
}

void labelToColour(std::uint32_t labelA, ColorRGB<GREY8>& colourA) {
  if (labelA >= (1u << 24)) labelA = (labelA % (1u << 24)) + 1;
  std::uint32_t bytes[3] = {0, 0, 0};
  int rounds = 0;
  while (labelA != 0 && rounds < 7) {
    for (std::uint32_t& byte : bytes) {
      byte = (byte | (labelA & 1u)) << 1;
      labelA >>= 1;
    }
    ++rounds;
  }
  if (labelA == 0)
    for (std::uint32_t& byte : bytes) byte <<= (7 - rounds);
  colourA = ColorRGB<GREY8>(GREY8(uchar(bytes[0])), GREY8(uchar(bytes[1])), GREY8(uchar(bytes[2])));
}

float roundHalfAway(float valueA) {
  if (std::isnan(valueA)) return 0.0f;
  return float(valueA >= 0.0f ? std::trunc(double(valueA) + 0.5) : std::trunc(double(valueA) - 0.5));
}

int compareFloats(float aA, float bA) {
  if (aA < bA) return -1;
  if (aA > bA) return 1;
  return 0;
}

void clampWindow(int& sizeA, float& scaleA, int limitAA, int limitBA) {
  if (sizeA > limitAA) {
    sizeA = limitAA;
    scaleA = float(limitAA * 0.25);
  }
  if (sizeA > limitBA) {
    sizeA = limitBA;
    scaleA = float(limitBA * 0.25);
  }
  if (sizeA < 2) {
    sizeA = 2;
    scaleA = 0.5f;
  }
}

void copyImageOut(const ImageT<uchar>& imageA, uchar*& bufferA, int& widthA, int& heightA) {
  if (bufferA != nullptr && (widthA != imageA.width() || heightA != imageA.height())) {
    delete[] bufferA;
    bufferA = nullptr;
  }
  if (bufferA == nullptr && imageA.count() > 0) {
    bufferA = allocateArray<uchar>(std::uint64_t(imageA.count()));
    if (bufferA == nullptr) {
      std::fprintf(stderr, "\n*** Fatal: unable to allocate %d elements ***\n", imageA.count());
      throw -1;
    }
  }
  if (imageA.count() > 0) std::memcpy(bufferA, imageA.data(), std::size_t(imageA.count()));
  widthA = imageA.width();
  heightA = imageA.height();
}

void convertFloatToByte(const ImageT<float>& sourceA, ImageT<uchar>& targetA) {
  sourceA.convertTo(targetA);
}

}  // namespace Nuvx
