// Owned width x height grey buffers for the finder's grey copies and rotated
// images; the size is checked before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace Calder {

// Bytes of a width x height grey image; empty unless both are positive and
// the product stays within 32-bit pixel indexing (2^31 - 1).
std::optional<size_t> GrayImageBytes(int32_t width, int32_t height);

// A zero-filled buffer of GrayImageBytes; null when the size is refused or
// memory is short.
std::unique_ptr<uint8_t[]> AllocateGrayImage(int32_t width, int32_t height);

}  // namespace Calder
