// The block mask of a minutia set without a quality map: 8 x 8 pixel blocks
// whose top-left corner lies inside the convex hull of the minutiae, widened
// by one block.
#pragma once

#include <cstdint>
#include <span>

#include "finger7/MinutiaSet.h"

namespace finger7 {

// Sets the blocks inside to 32 and leaves the others as the caller filled
// them; `across` x `down` blocks from the largest x and y. No minutiae: 0 x 0.
// False, with the mask untouched, when either side exceeds `maxSide` or the
// mask holds fewer bytes than across x down.
bool MinutiaHullMask(std::span<const SetEntry> minutiae, int& across, int& down, std::span<std::uint8_t> mask,
                     int maxSide);

}  // namespace finger7
