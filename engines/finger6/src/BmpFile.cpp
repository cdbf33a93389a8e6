#include "finger6/BmpFile.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Bytes.h"
#include "platform/common/DibLayout.h"

namespace finger6 {
namespace {

constexpr long kFileHeaderSize = 14;
constexpr std::uint64_t kPaletteEnd = kFileHeaderSize + platform::dib::kPrefixBytes;

// The header describes an 8-bit, uncompressed, one-plane image whose palette
// and rows lie inside the file.
bool HeaderFitsFile(const std::uint8_t* header, std::uint64_t bytesAfterFileHeader) {
  if (bytesAfterFileHeader < 40 || ReadU32(header) != 40) return false;
  if (ReadU16(header + 14) != 8 || ReadU32(header + 16) != 0 || ReadU16(header + 12) != 1) return false;
  const std::int32_t width = std::int32_t(ReadU32(header + 4));
  const std::int32_t height = std::int32_t(ReadU32(header + 8));
  if (width < 1) return false;
  const std::uint64_t stride = (std::uint64_t(width) + 3) / 4 * 4;
  const std::uint64_t rows = std::uint64_t(std::llabs(std::int64_t(height)));
  return kPaletteEnd + stride * rows <= bytesAfterFileHeader + kFileHeaderSize;
}

}  // namespace

std::int32_t readBmpFile(const char* path, std::uint32_t* size, std::uint8_t* buffer) {
  if (!buffer || !size) return 8;
  if (!path) return 22000;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return 22000;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return 22002;
  const long fileSize = std::ftell(file.get());
  if (fileSize <= 0) return 22002;
  if (std::fseek(file.get(), kFileHeaderSize, SEEK_SET) != 0) return 22002;
  if (fileSize < kFileHeaderSize) return 2000;
  const std::uint64_t n = std::uint64_t(fileSize - kFileHeaderSize);
  if (std::uint64_t(*size) < n) return 200;
  if (std::fread(buffer, 1, std::size_t(n), file.get()) != n) return 22002;
  *size = std::uint32_t(n);
  if (!HeaderFitsFile(buffer, n)) return 2000;
  if (ReadU32(buffer + 24) == 0) WriteU32(buffer + 24, 19685);
  if (ReadU32(buffer + 28) == 0) WriteU32(buffer + 28, 19685);
  return 0;
}

}  // namespace finger6
