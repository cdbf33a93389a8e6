// Geometric transforms of 8-bit images (1 or 3 interleaved channels; planar
// images go plane by plane) and one-channel float images.
//
// Pixel centres lie at integer coordinates. Only the source region is read:
// interpolation neighbours past it are clamped to its border. Warps and remaps
// work in whole-image coordinates and write only the destination region; a
// destination pixel whose source point lies outside the source region (by more
// than half a pixel) or is NaN keeps its value. Cubic interpolation is Keys'
// with a = -0.5; 8-bit results are rounded and saturated.
#pragma once

#include <cstdint>

#include "platform/ipp/types.h"

namespace platform::ipp {

// The source region scaled into the destination region: destination pixel x
// samples source x' = (x + 0.5) / xFactor - 0.5 (relative to the regions).
// kSuper averages the covered source area and needs factors <= 1.
IppStatus Resize(View<const std::uint8_t> src, View<std::uint8_t> dst, double xFactor, double yFactor,
                 Interpolation interpolation);
IppStatus Resize(View<const float> src, View<float> dst, double xFactor, double yFactor,
                 Interpolation interpolation);

// dst(x', y') = src(x, y) with x' = c[0][0] x + c[0][1] y + c[0][2], y' = c[1][0] x + c[1][1] y + c[1][2].
// A singular transform: kErrBadArgument.
IppStatus WarpAffine(View<const std::uint8_t> src, View<std::uint8_t> dst, const double coeffs[2][3],
                     Interpolation interpolation);
IppStatus WarpAffine(View<const float> src, View<float> dst, const double coeffs[2][3],
                     Interpolation interpolation);

// Turns the content by `angle` degrees about (cx, cy): the point (x, y) moves to
// (cx + dx cos a + dy sin a, cy + dy cos a - dx sin a), dx = x - cx, dy = y - cy.
IppStatus Rotate(View<const std::uint8_t> src, View<std::uint8_t> dst, double angle, double cx, double cy,
                 Interpolation interpolation);
IppStatus Rotate(View<const float> src, View<float> dst, double angle, double cx, double cy,
                 Interpolation interpolation);

// dst(x, y) = src(xMap(x, y), yMap(x, y)); the maps are one-channel float views
// of the destination region's size. NaN entries: kWarnNanPosition.
IppStatus Remap(View<const std::uint8_t> src, View<const float> xMap, View<const float> yMap,
                View<std::uint8_t> dst, Interpolation interpolation);
IppStatus Remap(View<const float> src, View<const float> xMap, View<const float> yMap, View<float> dst,
                Interpolation interpolation);

}  // namespace platform::ipp
