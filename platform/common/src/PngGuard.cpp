#include "platform/common/PngGuard.h"

#include <png.h>

#include <cstring>

#include "platform/common/ByteOrder.h"

namespace platform::png {

ChunkWalk walkChunks(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kSignature = 8, kFrame = 12;  // length, type, CRC
  ChunkWalk walk;
  if (bytes.size() < kSignature) return walk;
  std::size_t at = kSignature;
  while (bytes.size() - at >= kFrame) {
    const std::uint8_t* chunk = bytes.data() + at;
    const std::uint32_t length = bytes::readU32BE(chunk);
    if (length > kMaxChunkLength || length > bytes.size() - at - kFrame) return walk;
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0) walk.idatBytes += length;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
      walk.fits = true;
      return walk;
    }
    at += kFrame + length;
  }
  return walk;
}

bool storedRowsFit(std::uint32_t width, std::uint32_t height, unsigned bitsPerPixel, std::uint64_t idatBytes) {
  const std::uint64_t rowBytes = (std::uint64_t(width) * bitsPerPixel + 7) / 8 + 1;
  return rowBytes * height <= idatBytes * kMaxInflation;
}

bool decodedFits(std::uint64_t rowBytes, std::uint32_t height) { return rowBytes * height <= kMaxDecodedBytes; }

void limitReader(png_struct_def* png) {
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxAncillaryBytes);
}

}  // namespace platform::png
