// Area (box) resampling of 8-bit grey images by a real factor: every output
// pixel is the area-weighted mean of the input under it, truncated.
#pragma once

#include "rd/BImage.h"

namespace RD {

// trunc(width / x) x trunc(height / x) pixels: reduced for x >= 1, enlarged below.
BImage<uchar> resizeByteImage(const BImage<uchar>& source, float x);
// s >= 1 input pixels per output pixel from (startX, startY); nothing when s < 1.
void reduceByteImage(const uchar* source, int sourceWidth, int sourceHeight, uchar* target, int targetWidth,
                     int targetHeight, float s, float startX, float startY);
// 1/s output pixels per input pixel (s <= 1); nothing when s > 1.
void enlargeByteImage(const uchar* source, int sourceWidth, int sourceHeight, uchar* target, int targetWidth,
                      int targetHeight, float s);

}  // namespace RD
