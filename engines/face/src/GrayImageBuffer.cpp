/*
 * Sizes and allocates zeroed grey buffers; a refused size never reaches the allocator.
 */
#include "GrayImageBuffer.h"

#include <new>

namespace Calder {

std::optional<size_t> GrayImageBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  // Widening before the multiplication matters: 65536 x 65536 would overflow 32 bits, but here
  // gives 4294967296 and is refused.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (bytes > 0x7FFFFFFFu) return std::nullopt;
  return bytes;
}

std::unique_ptr<uint8_t[]> AllocateGrayImage(int32_t width, int32_t height) {
  const auto bytes = GrayImageBytes(width, height);
  if (!bytes) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[*bytes]());
}

}  // namespace Calder
