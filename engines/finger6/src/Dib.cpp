#include "finger6/Dib.h"

#include <cstring>
#include <limits>

#include "Bytes.h"

namespace finger6 {

std::uint64_t DibStride(std::int32_t width) { return (std::uint64_t(width) + 3) / 4 * 4; }

std::uint64_t DibSize(std::int32_t width, std::int32_t height) {
  return DibStride(width) * std::uint64_t(height) + platform::dib::kPrefixBytes;
}

std::int32_t FormatDIB(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t ppi,
                       std::uint32_t* size, std::uint8_t* dib) {
  if (!pixels || !size || !dib || width < 1 || height < 1 || ppi < 1) return -4;
  const std::uint64_t stride = DibStride(width);
  const std::uint64_t need = DibSize(width, height);
  if (need > std::numeric_limits<std::uint32_t>::max() || *size < need) return -2;
  *size = std::uint32_t(need);

  const std::uint32_t perMetre = std::uint32_t(std::int64_t(ppi) * 10000 / 254);
  std::memset(dib, 0, platform::dib::kHeaderBytes);
  WriteU32(dib, std::uint32_t(platform::dib::kHeaderBytes));
  WriteU32(dib + 4, std::uint32_t(stride));
  WriteU32(dib + 8, std::uint32_t(-height));  // negative: rows run top-down
  WriteU16(dib + 12, 1);
  WriteU16(dib + 14, 8);
  WriteU32(dib + 20, std::uint32_t(stride * std::uint64_t(height)));
  WriteU32(dib + 24, perMetre);
  WriteU32(dib + 28, perMetre);
  WriteU32(dib + 32, 256);
  WriteU32(dib + 36, 256);
  std::uint8_t* palette = dib + platform::dib::kHeaderBytes;
  for (std::uint32_t i = 0; i < 256; ++i) {
    palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = std::uint8_t(i);
    palette[i * 4 + 3] = 0;
  }
  std::uint8_t* rows = dib + platform::dib::kPrefixBytes;
  std::memset(rows, kDibPadValue, stride * std::uint64_t(height));
  for (std::int32_t y = 0; y < height; ++y)
    std::memcpy(rows + stride * std::uint64_t(y), pixels + std::uint64_t(width) * std::uint64_t(y), std::size_t(width));
  return 0;
}

}  // namespace finger6
