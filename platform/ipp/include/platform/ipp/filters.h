// Neighbourhood filters.
//
// Window filters (box mean, median): a window of `mask` size with its output
// pixel at `anchor` inside it; the destination pixel at (x, y) of its region
// takes the window whose anchor sits on source pixel (x, y) of the source
// region. Windows may reach past the source region but must lie inside the
// source image (kErrRegion otherwise): callers pass the interior where they fit.
// The kernel filter reads the source region only, taking 0 outside it.
#pragma once

#include <cstdint>

#include "platform/ipp/types.h"

namespace platform::ipp {

IppStatus BoxMean(View<const float> src, View<float> dst, IppiSize mask, IppiPoint anchor);
IppStatus BoxMean(View<const std::uint8_t> src, View<std::uint8_t> dst, IppiSize mask, IppiPoint anchor);

// The element of rank (count / 2) of the sorted window, per channel.
IppStatus Median(View<const std::uint8_t> src, View<std::uint8_t> dst, IppiSize mask, IppiPoint anchor);
IppStatus Median(View<const std::int16_t> src, View<std::int16_t> dst, IppiSize mask, IppiPoint anchor);

// 5 x 5 vector median of 3-channel pixels (anchor at the centre): the window
// pixel whose summed L1 colour distance to all window pixels is least, the
// first in row order among equals.
IppStatus VectorMedian5x5(View<const std::uint8_t> src, View<std::uint8_t> dst);

// dst(x, y) = sum over i < kernelSize.width, j < kernelSize.height of
// kernel[j * width + i] * S(x + anchor.x - i, y + anchor.y - j), S being the
// source region with 0 outside it. One channel.
IppStatus Convolve(View<const float> src, View<float> dst, const float* kernel, IppiSize kernelSize,
                   IppiPoint anchor);

}  // namespace platform::ipp
