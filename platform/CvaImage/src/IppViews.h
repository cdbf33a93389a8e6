// The bridge between the library's images and the imaging primitives.
#pragma once

#include "CvaImage/ByteImage.h"

#include "platform/ipp/types.h"

#include <memory>
#include <string>

namespace wtimg::detail {

// The image's pixels as a primitive image; REQUIRES: pixel order.
// Sides or rows past the primitives' int range give std::length_error.
platform::ipp::Image<const std::uint8_t> ippImageOf(const Image& imageA);
platform::ipp::Image<std::uint8_t> ippImageOf(Image& imageA);

// The image itself in pixel order, or a pixel-order copy kept in holderA.
const Image& inPixelOrder(const Image& imageA, std::unique_ptr<Image>& holderA);

// A widthA x heightA image of imageA's channels, sequence, id, name and
// resolution, every byte fillA.
std::unique_ptr<ByteImage> blankLike(const Image& imageA, unsigned widthA, unsigned heightA, std::uint8_t fillA);

// Throws std::runtime_error naming whatA when the status is an error.
void checkStatus(platform::ipp::IppStatus statusA, const std::string& whatA);

}  // namespace wtimg::detail
