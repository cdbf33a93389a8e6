// Window cutters: resample a rotated and scaled square of an 8-bit grey image
// into an output window, by the similarity transform that takes the source
// points (x1, y1), (x2, y2) onto the destination points (a1, b1), (a2, b2).
// Steps are Q16, interpolation bilinear with 8-bit weights; a sample whose
// 2 x 2 neighbourhood is not wholly inside the image is 0. Reentrant.
#pragma once

#include <cstdint>

namespace Calder {

struct WindowCut {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // source points, image pixels
  int32_t a1 = 0, b1 = 0, a2 = 0, b2 = 0;  // destination points, window pixels
  const uint8_t* image = nullptr;
  int32_t stride = 0;  // image row length in bytes (= width)
  int32_t height = 0;
  void* output = nullptr;  // outWidth x outHeight values, 8- or 16-bit by cutter
  int32_t outWidth = 0;
  int32_t outHeight = 0;
};

// A cut from an image (row stride = width) into an output window; the
// caller sets the points.
inline WindowCut CutBetween(const uint8_t* image, int32_t width, int32_t height, void* output, int32_t outWidth,
                            int32_t outHeight) {
  WindowCut cut;
  cut.image = image;
  cut.stride = width;
  cut.height = height;
  cut.output = output;
  cut.outWidth = outWidth;
  cut.outHeight = outHeight;
  return cut;
}

// Both destination points on one row (b1 = b2); otherwise, or when the two
// destination points coincide, the output is left untouched.
void CutWindowRow(const WindowCut& cut);    // 8-bit output
void CutWindowRow16(const WindowCut& cut);  // 16-bit output
// Any destination points; coinciding destination points (or a transform
// whose scaled divisor comes out 0) leave the output untouched.
void CutWindow(const WindowCut& cut);

}  // namespace Calder
