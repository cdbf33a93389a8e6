// BMP: uncompressed 1, 4, 8 (palette), 16, 24 and 32 bits per pixel, bit
// fields for 16 and 32; palette images whose colours are all grey read as
// grey. Written as 8-bit grey with a grey palette or 24-bit colour.
#include "Codecs.h"

#include "CvaImage/ByteImage.h"
#include "platform/common/ByteOrder.h"

#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace kqioi::detail {
namespace {

using platform::bytes::readU16;
using platform::bytes::readU32;

// Emits the low byte first whatever the host's byte order, and drops bits above 16, so 0x0428
// becomes 28 04. put32 builds on this by sending its low half first.
void put16(std::string& outA, std::uint32_t valueA) {
  outA += static_cast<char>(valueA & 0xFF);
  outA += static_cast<char>(valueA >> 8 & 0xFF);
}
void put32(std::string& outA, std::uint32_t valueA) {
  put16(outA, valueA & 0xFFFF);
  put16(outA, valueA >> 16);
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
std::uint8_t field(std::uint32_t pixelA, std::uint32_t maskA) {
  // A channel without a mask reads as 0. Leaving here also keeps the shift below 32 and the
  // divisor below nonzero.
  if (maskA == 0) return 0;
  const int shift = std::countr_zero(maskA);
  const std::uint32_t max = maskA >> shift, value = (pixelA & maskA) >> shift;
  // Rounds to nearest and maps the largest field value to exactly 255. With mask 0x03E0, shift is
  // 5 and max 31, so a value of 16 gives (4080 + 15) / 31 = 132. The product needs 64 bits because
  // a mask may be up to 32 bits wide.
  return static_cast<std::uint8_t>((std::uint64_t(value) * 255 + max / 2) / max);
}

// Fields as stored in the file, with offsets counted from its first byte. Sizes are held in 64
// bits so that the absolute value of the most negative 32-bit number still fits.
struct Header {
  std::uint32_t pixelOffset = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows top down
  unsigned bits = 0;
  std::uint32_t compression = 0;
  // 0 stands for the full palette of the bit depth, such as 16 entries at 4 bits.
  std::uint32_t colours = 0;
  std::uint32_t xPerMetre = 0;
  std::uint32_t yPerMetre = 0;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue
  std::size_t paletteAt = 0;
  unsigned paletteEntryBytes = 4;
};

// Settles only where things lie; bit depth, compression, sizes and the pixel offset are left for
// readBmp to check. The minimum of 26 bytes is the 14-byte file header plus the 12-byte core
// header, so the core branch needs no further length test.
Header parseHeader(const std::uint8_t* bytesA, std::size_t sizeA) {
  if (sizeA < 26 || bytesA[0] != 'B' || bytesA[1] != 'M') fail(bmpReadC, "no BMP file header");
  Header header;
  header.pixelOffset = readU32(bytesA + 10);
  const std::uint32_t infoSize = readU32(bytesA + 14);
  // Sizes are unsigned 16-bit numbers here, so rows are always bottom-up. Compression, colour
  // count and resolution keep their zero defaults.
  if (infoSize == 12) {  // core header
    header.width = readU16(bytesA + 18);
    header.height = readU16(bytesA + 20);
    header.bits = readU16(bytesA + 24);
    header.paletteEntryBytes = 3;
  } else if (infoSize >= 40 && infoSize <= 124 && sizeA >= 14 + std::size_t(infoSize)) {
    header.width = static_cast<std::int32_t>(readU32(bytesA + 18));
    header.height = static_cast<std::int32_t>(readU32(bytesA + 22));
    header.bits = readU16(bytesA + 28);
    header.compression = readU32(bytesA + 30);
    header.xPerMetre = readU32(bytesA + 38);
    header.yPerMetre = readU32(bytesA + 42);
    header.colours = readU32(bytesA + 46);
    if (header.compression == 3) {  // bit fields: in the header from version 2 on, else behind it
      const std::size_t at = infoSize >= 52 ? 54 : 14 + infoSize;
      // Needed because a 40-byte info header guarantees just 54 bytes, while its masks run up to
      // byte 66.
      if (sizeA < at + 12) fail(bmpReadC, "bit-field masks missing");
      header.masks = {readU32(bytesA + at), readU32(bytesA + at + 4), readU32(bytesA + at + 8)};
    }
  } else {
    fail(bmpReadC, "unsupported info header size " + std::to_string(infoSize));
  }
  // Masks that follow a short header push the palette back by 12 bytes: with a 40-byte header it
  // starts at 66 instead of 54.
  header.paletteAt = 14 + std::size_t(infoSize) + (header.compression == 3 && infoSize < 52 ? 12 : 0);
  return header;
}

}  // namespace

// The size, offset and palette checks come before the image is made, so the pixel loop has only
// palette indices left to test.
ImagePtr readBmp(const std::uint8_t* bytesA, std::size_t sizeA) {
  Header h = parseHeader(bytesA, sizeA);
  const unsigned bits = h.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    fail(bmpReadC, std::to_string(bits) + " bits per pixel are not supported");
  // Compression 3 counts only at 16 or 32 bits; at other depths the next line refuses it.
  const bool fields = h.compression == 3 && (bits == 16 || bits == 32);
  if (h.compression != 0 && !fields) fail(bmpReadC, "compression " + std::to_string(h.compression) + " is not supported");
  // Without bit fields, 16-bit pixels hold 5 bits per channel and 32-bit pixels 8; the bits left
  // over are ignored.
  if (!fields && bits == 16) h.masks = {0x7C00, 0x03E0, 0x001F};
  if (!fields && bits == 32) h.masks = {0xFF0000, 0x00FF00, 0x0000FF};
  const std::uint64_t width = static_cast<std::uint64_t>(std::abs(h.width));
  const std::uint64_t height = static_cast<std::uint64_t>(std::abs(h.height));
  checkDecodeSize(bmpReadC, width, height, sizeA, 1);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, giving 151 / 32 =
  // 4 words, or 16 bytes.
  const std::uint64_t stride = (width * bits + 31) / 32 * 4;
  // The offset is compared first so that the subtraction cannot wrap below zero.
  if (h.pixelOffset > sizeA || stride * height > sizeA - h.pixelOffset)
    fail(bmpReadC, "pixel data holds " + std::to_string(sizeA - std::min<std::size_t>(h.pixelOffset, sizeA)) +
                       " bytes, not " + std::to_string(stride * height));

  std::vector<std::array<std::uint8_t, 3>> palette;  // as R, G, B
  bool greyPalette = true;
  if (bits <= 8) {
    const std::uint64_t count = h.colours != 0 ? h.colours : 1u << bits;
    // The palette must end at or before the pixel offset, already known to lie within the data, so
    // the entry reads below stay in bounds.
    if (count > 256 || h.paletteAt + count * h.paletteEntryBytes > h.pixelOffset)
      fail(bmpReadC, "palette of " + std::to_string(count) + " colours does not fit before the pixels");
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint8_t* entry = bytesA + h.paletteAt + i * h.paletteEntryBytes;
      palette.push_back({entry[2], entry[1], entry[0]});
      // Judged over the whole declared palette, so a single coloured entry makes the image RGB
      // even if no pixel uses it.
      greyPalette = greyPalette && entry[0] == entry[1] && entry[1] == entry[2];
    }
  }
  const unsigned channels = bits <= 8 && greyPalette ? 1 : 3;
  ImagePtr image = newImage(unsigned(width), unsigned(height), channels);
  for (std::uint64_t row = 0; row < height; ++row) {
    // Bottom-up files store the last image row first: with height 3, image row 0 comes from file
    // row 2.
    const std::uint8_t* in = bytesA + h.pixelOffset + stride * (h.height < 0 ? row : height - 1 - row);
    std::uint8_t* out = image->pixelPtr() + row * width * channels;
    for (std::uint64_t x = 0; x < width; ++x, out += channels) {
      if (bits <= 8) {
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 gives shift 4 and x = 1
        // gives shift 0.
        const unsigned perByte = 8 / bits, shift = 8 - bits * (1 + x % perByte);
        const unsigned index = in[x / perByte] >> shift & ((1u << bits) - 1);
        // A file may declare fewer colours than its bit depth can address, so an index can pass
        // the end of the palette.
        if (index >= palette.size()) fail(bmpReadC, "palette index " + std::to_string(index) + " out of range");
        for (unsigned c = 0; c < channels; ++c) out[c] = palette[index][c];
      } else if (bits == 24) {
        out[0] = in[3 * x + 2], out[1] = in[3 * x + 1], out[2] = in[3 * x];
      } else {
        const std::uint32_t pixel = bits == 16 ? readU16(in + 2 * x) : readU32(in + 4 * x);
        for (unsigned c = 0; c < 3; ++c) out[c] = field(pixel, h.masks[c]);
      }
    }
  }
  if (h.xPerMetre != 0 || h.yPerMetre != 0) image->setResolution(wtimg::unitPerMeter, h.xPerMetre, h.yPerMetre);
  return image;
}

// REQUIRES: unpadded pixels in pixel order, colour as R, G, B; the layout is not examined here.
std::string encodeBmp(const wtimg::Image& imageA) {
  const std::uint64_t width = imageA.width(), height = imageA.height(), channels = imageA.channels();
  // The header's sides are signed 32-bit numbers, and a negative height would mean top-down rows.
  // The limit also keeps stride * height within 64 bits for the test below.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    fail(writeErrorC, "BMP: image size " + std::to_string(width) + "x" + std::to_string(height) + " out of range");
  const std::uint64_t stride = (width * channels * 8 + 31) / 32 * 4;
  // Pixels start at byte 54 for colour and at 1078 for grey, behind the 1024-byte palette.
  const std::uint64_t paletteBytes = channels == 1 ? 256 * 4 : 0, offset = 14 + 40 + paletteBytes;
  if (offset + stride * height > 0xFFFFFFFFu) fail(writeErrorC, "BMP: the image is too large");
  std::uint32_t xPerMetre = 0, yPerMetre = 0;
  if (imageA.unitResolution() == wtimg::unitPerMeter) {
    xPerMetre = imageA.xResolution(), yPerMetre = imageA.yResolution();
  } else if (imageA.unitResolution() == wtimg::unitPerInch) {
    xPerMetre = static_cast<std::uint32_t>(std::lround(imageA.xResolution() * double(wtimg::ByteImage::inchPerMeterS)));
    yPerMetre = static_cast<std::uint32_t>(std::lround(imageA.yResolution() * double(wtimg::ByteImage::inchPerMeterS)));
  }
  std::string out = "BM";
  put32(out, static_cast<std::uint32_t>(offset + stride * height));
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(offset));
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height));  // bottom-up rows
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(channels * 8));
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(stride * height));
  put32(out, xPerMetre);
  put32(out, yPerMetre);
  put32(out, channels == 1 ? 256 : 0);
  put32(out, 0);
  // Each entry is the grey value three times and a zero byte, so a pixel's value is its own
  // palette index.
  for (unsigned grey = 0; channels == 1 && grey < 256; ++grey) put32(out, grey * 0x010101u);
  out.reserve(out.size() + stride * height);
  for (std::uint64_t row = height; row-- > 0;) {
    const std::uint8_t* in = imageA.pixelPtr() + row * width * channels;
    // A fresh zeroed line per row leaves the padding bytes at 0.
    std::string line(stride, '\0');
    for (std::uint64_t x = 0; x < width; ++x) {
      if (channels == 1) {
        line[x] = static_cast<char>(in[x]);
      } else {  // stored as B, G, R
        line[3 * x] = static_cast<char>(in[3 * x + 2]);
        line[3 * x + 1] = static_cast<char>(in[3 * x + 1]);
        line[3 * x + 2] = static_cast<char>(in[3 * x]);
      }
    }
    out += line;
  }
  return out;
}

}  // namespace kqioi::detail
