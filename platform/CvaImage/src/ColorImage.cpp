/*
 * Fixes the base image to three channels in RGB sequence, leaving callers to give size and data.
 */
#include "CvaImage/ColorImage.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.2 $";
}

namespace wtimg {

ColorImage::ColorImage(unsigned widthA, unsigned heightA, const std::uint8_t* dataA)
    : Image(widthA, heightA, 3, channelSequenceRgb, dataA) {}

ColorImage::~ColorImage() = default;

}  // namespace wtimg
