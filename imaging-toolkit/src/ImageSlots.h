// Byte images handed in and out of the toolkit's flat entries as slot
// triples (pixel pointer, width, height); buffers are new[] arrays.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx::slots {

// A pixel block that can be wrapped: a buffer, both sides >= 1 and a pixel
// count within 32 bits.
inline bool usableInput(const std::uint8_t* pixelsA, int widthA, int heightA) {
  return pixelsA != nullptr && widthA > 0 && heightA > 0 &&
         std::int64_t(widthA) * std::int64_t(heightA) <= std::int64_t(INT_MAX);
}

// The caller's pixels as a borrowed image (never freed by it).
inline void borrowInput(ImagePadT<uchar>& imageA, const std::uint8_t* pixelsA, int widthA, int heightA) {
  imageA.borrow(const_cast<uchar*>(pixelsA), widthA, heightA, 0.0f);
}

// The image into the slots. A caller buffer whose slot sizes hold the
// image (equal, or at least as large with largeEnoughA) receives a copy of
// the pixels; any other non-null buffer is delete[]d and the image's own
// buffer handed over. An empty image leaves null and 0 x 0.
inline void deliver(ImageT<uchar>& imageA, std::uint8_t** pixelsA, int* widthA, int* heightA,
                    bool largeEnoughA = false) {
  const int w = imageA.data() != nullptr ? imageA.width() : 0;
  const int h = imageA.data() != nullptr ? imageA.height() : 0;
  std::uint8_t* old = *pixelsA;
  const bool fits = old != nullptr && w > 0 &&
                    (largeEnoughA ? (*widthA >= w && *heightA >= h) : (*widthA == w && *heightA == h));
  if (fits) {
    std::copy(imageA.data(), imageA.data() + std::int64_t(w) * h, old);
    imageA.freeBuffer();
    *widthA = w;
    *heightA = h;
    return;
  }
  delete[] old;
  *pixelsA = nullptr;
  *widthA = *heightA = 0;
  if (w > 0) imageA.release(*pixelsA, *widthA, *heightA);
}

}  // namespace Nuvx::slots
