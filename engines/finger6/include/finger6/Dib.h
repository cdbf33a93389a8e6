// The 8-bit grey DIB the extractor reads: a 40-byte information header, 256
// grey palette entries and top-down rows padded to 4 bytes. Stateless.
#pragma once

#include <cstdint>

#include "platform/common/DibLayout.h"

namespace finger6 {

inline constexpr std::uint8_t kDibPadValue = 220;

// Padded row length of an 8-bit image of the given width.
std::uint64_t DibStride(std::int32_t width);

// Bytes a DIB of the image needs, in 64 bits so no product wraps.
std::uint64_t DibSize(std::int32_t width, std::int32_t height);

// Writes pixels (width x height, unpadded rows, top row first) as a DIB into
// dib. -4 for a null pointer or a width, height or ppi below 1; -2 when *size
// is below the need or the need does not fit 32 bits (nothing written);
// else 0 with *size set to the bytes written.
std::int32_t FormatDIB(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t ppi,
                       std::uint32_t* size, std::uint8_t* dib);

}  // namespace finger6
