// Distances from a mask's holes to their borders by fast marching, and
// inpainting of the holes from the surrounding pixels.
#pragma once

#include <cstdint>

#include "platform/ipp/types.h"

namespace platform::ipp {

// dst = for each non-zero mask pixel, its distance to the nearest zero pixel
// (first-order fast marching over 4-neighbours); 0 at zero pixels; infinity
// when the region has no zero pixel. One channel; regions of one size.
IppStatus FastMarchingDistance(View<const std::uint8_t> mask, View<float> dst);

// dst = src with every pixel selected (non-zero) in mask filled from the known
// pixels within `radius`, nearest holes' borders first (Telea's weighting with
// the neighbours' gradients, so linear ramps are continued). kInpaintNavierStokes
// then carries the smoothness (the Laplacian) of the fill along its isophotes
// and solves for the pixels (Bertalmio, Bertozzi and Sapiro), 100 rounds. Only
// src's region is read. 1 or 3 channels.
IppStatus Inpaint(View<const std::uint8_t> src, View<const std::uint8_t> mask, View<std::uint8_t> dst,
                  float radius, IppiInpaintFlag method);

}  // namespace platform::ipp
