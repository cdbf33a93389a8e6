// The checks a PNG from outside passes before anything is allocated for it.
// One set of limits for every reader:
//   side            at most 16384 pixels (libpng's user limit);
//   chunks          each length at most 2^31 - 1 and inside the bytes, up to IEND;
//   ancillary data  at most 8 MiB for one inflated chunk;
//   stored rows     the filtered rows the header claims at most 1032 times
//                   the IDAT bytes present (deflate's largest ratio);
//   decoded image   at most 64 MiB after expansion.
// Stateless; safe for concurrent use.
#pragma once

#include <cstdint>
#include <span>

struct png_struct_def;

namespace platform::png {

inline constexpr std::uint32_t kMaxSide = 16384;
inline constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
inline constexpr std::uint32_t kMaxAncillaryBytes = 8U << 20;
inline constexpr std::uint64_t kMaxInflation = 1032;
inline constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t(64) << 20;

// The chunks of a whole PNG file (signature first).
struct ChunkWalk {
  bool fits = false;            // every length in range and inside the bytes, IEND reached
  std::uint64_t idatBytes = 0;  // data bytes of the IDAT chunks walked
};
ChunkWalk walkChunks(std::span<const std::uint8_t> bytes);

// Whether height rows of width pixels at bitsPerPixel, each with its filter
// byte, can come from idatBytes of compressed data.
bool storedRowsFit(std::uint32_t width, std::uint32_t height, unsigned bitsPerPixel, std::uint64_t idatBytes);
// Whether a decoded image of height rows of rowBytes stays within the limit.
bool decodedFits(std::uint64_t rowBytes, std::uint32_t height);
// Sets the side and ancillary-chunk limits on a libpng read structure.
void limitReader(png_struct_def* png);

}  // namespace platform::png
