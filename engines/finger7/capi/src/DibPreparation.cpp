/*
 * Turns a caller's 8-bit DIB into top-down grey pixels at about 500 dpi with rows that are a
 * multiple of 4 bytes long. PrepareDib checks the header and the byte count, applies the palette,
 * resamples if needed, flips bottom-up rows and finally sums the result. Failures come back as a
 * code in the result field. BreakUpBackground is a separate step that the extraction driver uses
 * between two analysis attempts.
 */
#include "finger7/DibPreparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "finger7/ByteFields.h"
#include "finger7/ImagePreparation.h"
#include "wizard77/ImageAnalysis.h"

namespace finger7 {

namespace {

constexpr std::int32_t kTargetDpi = 500, kDpiTolerance = 5, kLowestDpi = 100, kHighestDpi = 1000;
constexpr std::uint32_t kJitterSeed = 1101;

bool SupportedDib(const DibHeader& h) {
  // A negative height, which marks a top-down DIB, is accepted. For 8-bit images a colour count of
  // 0 means the full 256 entries, so both values imply the same palette size.
  return h.width >= 2 && std::abs(std::int64_t{h.height}) >= 2 && h.bitCount == 8 && h.planes == 1 &&
         h.compression == 0 && (h.coloursUsed == 0 || h.coloursUsed == 256);
}

}  // namespace

DibHeader ReadDibHeader(std::span<const std::uint8_t, platform::dib::kHeaderBytes> bytes) {
  const std::uint8_t* p = bytes.data();
  DibHeader h;
  h.width = static_cast<std::int32_t>(ReadU32(p + 4));
  h.height = static_cast<std::int32_t>(ReadU32(p + 8));
  h.planes = ReadU16(p + 12);
  h.bitCount = ReadU16(p + 14);
  h.compression = ReadU32(p + 16);
  h.xPelsPerMeter = static_cast<std::int32_t>(ReadU32(p + 24));
  h.yPelsPerMeter = static_cast<std::int32_t>(ReadU32(p + 28));
  h.coloursUsed = ReadU32(p + 32);
  return h;
}

std::int32_t DotsPerInch(std::int32_t pixelsPerMeter) {
  // Rounding matters: 19685 pixels per metre comes to 499.999 and must read as 500, not 499.
  return static_cast<std::int32_t>(std::lround(static_cast<double>(pixelsPerMeter) * 25.4 / 1000.0));
}

// Adds small noise to the dominant grey level when it covers more than half of the pixels,
// otherwise leaves the image alone and returns false. The fixed seed makes repeated runs on one
// image give the same result.
bool BreakUpBackground(std::span<std::uint8_t> pixels) {
  std::array<std::int64_t, 256> histogram{};
  for (const std::uint8_t p : pixels) ++histogram[p];
  const auto level = static_cast<std::uint8_t>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
  if (histogram[level] <= static_cast<std::int64_t>(pixels.size() / 2)) return false;
  CrtRandom random(kJitterSeed);
  for (std::uint8_t& p : pixels)
    if (p == level) p = static_cast<std::uint8_t>(std::clamp(level + random.next() % 10 - 5, 0, 255));
  return true;
}

PreparedImage PrepareDib(std::span<const std::uint8_t> dib, std::int32_t frame, bool smallBuffers) {
  PreparedImage out;
  if (dib.size() < platform::dib::kPrefixBytes) return out.result = kMissingEntry, out;
  const DibHeader header = ReadDibHeader(dib.first<platform::dib::kHeaderBytes>());
  // Images narrower or lower than 2 pixels cannot be resampled.
  if (!SupportedDib(header)) return out.result = kUnsupportedDib, out;
  // Rows are padded to 4 bytes, so a width of 501 has a stride of 504.
  const std::int32_t stride = (header.width + 3) & ~3;
  const std::int32_t rows = static_cast<std::int32_t>(std::abs(std::int64_t{header.height}));
  const std::int64_t bytes = std::int64_t{stride} * rows;
  if (static_cast<std::int64_t>(dib.size() - platform::dib::kPrefixBytes) < bytes) return out.result = kMissingEntry, out;
  const std::uint8_t* palette = dib.data() + platform::dib::kHeaderBytes;
  const auto firstRow = dib.begin() + platform::dib::kPrefixBytes;
  std::vector<std::uint8_t> image(firstRow, firstRow + bytes);
  // A plain grey ramp maps each value to itself, so the lookup can be skipped. For other palettes
  // only the second byte of each entry, green, is used as the grey value.
  bool identity = true;
  for (std::int32_t i = 0; i < 256 && identity; ++i)
    identity = palette[4 * i] == i && palette[4 * i + 1] == i && palette[4 * i + 2] == i;
  if (!identity)
    for (std::uint8_t& p : image) p = palette[4 * p + 1];

  const std::int32_t xDpi = DotsPerInch(header.xPelsPerMeter), yDpi = DotsPerInch(header.yPelsPerMeter);
  if (xDpi < kLowestDpi || xDpi > kHighestDpi || yDpi < kLowestDpi || yDpi > kHighestDpi)
    return out.result = kResolutionOutOfRange, out;
  // Small buffers hold 800 x 800 pixels whatever the frame.
  const std::int32_t limit = smallBuffers ? std::min(frame, kFingerFrame) : frame;
  // From here the stride counts as the width, so padding columns are part of the image and also
  // count against the limit.
  std::int32_t width = stride, height = rows;
  if (std::abs(xDpi - kTargetDpi) <= kDpiTolerance && std::abs(yDpi - kTargetDpi) <= kDpiTolerance) {
    if (width > limit || height > limit) return out.result = kImageOutsideFrame, out;
  } else {
    const float sx = static_cast<float>(kTargetDpi) / static_cast<float>(xDpi);
    const float sy = static_cast<float>(kTargetDpi) / static_cast<float>(yDpi);
    // The predicted width is rounded up to 4 while the resampler rounds down, so the limit check
    // errs on the strict side. A stride of 1604 at 1000 dpi gives 802, tested as 804.
    const std::int32_t newWidth = (static_cast<std::int32_t>(static_cast<float>(width) * sx) + 3) & ~3;
    const std::int32_t newHeight = static_cast<std::int32_t>(static_cast<float>(height) * sy);
    if (newWidth > limit || newHeight > limit) return out.result = kImageOutsideFrame, out;
    std::vector<std::uint8_t> resampled;
    ResampledSize size;
    if (!ResampleBilinear(height, width, image.data(), sx, sy, resampled, size) || size.width < 1 || size.height < 1)
      return out.result = kUnsupportedDib, out;
    // The rows are as long as the resampler made them (rounded down to 4).
    image = std::move(resampled);
    width = size.width;
    height = size.height;
  }
  // A positive height means the rows are stored bottom-up.
  if (header.height > 0) {
    std::vector<std::uint8_t> flipped(image.size());
    FlipRows(height, width, image.data(), flipped.data());
    image = std::move(flipped);
  }
  out.pixels = std::move(image);
  out.width = width;
  out.height = height;
  // The sum describes the final pixels, so whoever edits them later has to compute it again.
  out.checksum = wizard77::ImageWalkSum(out.pixels.data(), static_cast<std::int64_t>(out.pixels.size()));
  return out;
}

}  // namespace finger7
