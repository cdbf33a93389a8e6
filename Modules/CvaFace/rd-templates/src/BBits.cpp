#include "rd/BBits.h"

#include "rd/BError.h"
#include "rd/BImage.h"

#include <cstdio>
#include <cstring>

namespace RD {

namespace {

bool packable(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

void requirePackable(int bits, const char* operation) {
  if (!packable(bits)) throwText("Unsupported bit count %d in %s\n", bits, operation);
}

// Bad bit counts print the error line; 8 bits copy. True when done.
bool handledWithoutPacking(const unsigned char* src, unsigned char* dst, int width, int rows, int bits,
                           const char* errorLine) {
  if (!packable(bits)) {
    std::fputs(errorLine, stderr);
    return true;
  }
  if (bits != 8) return false;
  if (width > 0 && rows > 0) std::memcpy(dst, src, static_cast<size_t>(width) * rows);
  return true;
}

}  // namespace

void removeBits(unsigned char* data, int n, int bits, bool spread) {
  if (bits > 8 || bits < 0) throw "Wrong argument in removeBits";
  if (bits == 8) return;
  for (int i = 0; i < n; ++i) {
    const unsigned v = data[i];
    if (bits == 0) {
      const unsigned level = v <= 84 ? 0 : (v <= 170 ? 1 : 2);
      static constexpr unsigned char spreadLevels[3] = {0, 127, 255};
      data[i] = spread ? spreadLevels[level] : static_cast<unsigned char>(level);
    } else {
      const unsigned kept = v >> (8 - bits);
      data[i] = static_cast<unsigned char>(spread ? kept << (8 - bits) : kept);
    }
  }
}

unsigned char pack4x2bit(const unsigned char* p) {
  return static_cast<unsigned char>(p[0] << 6 | p[1] << 4 | p[2] << 2 | p[3]);
}

int packedRowBytes(int width, int bits) {
  const int perByte = 8 / bits;
  return bits * width / 8 + (width % perByte != 0 ? 1 : 0);
}

void packBits(const unsigned char* src, unsigned char* dst, int width, int rows, int bits) {
  if (handledWithoutPacking(src, dst, width, rows, bits, "\nError in the Encoding Feature")) return;
  const int perByte = 8 / bits;
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < width; x += perByte) {
      unsigned byte = 0;
      for (int j = 0; j < perByte && x + j < width; ++j) byte |= unsigned{*src++} << (8 - bits * (j + 1));
      *dst++ = static_cast<unsigned char>(byte);
    }
}

void unpackBits(const unsigned char* src, unsigned char* dst, int width, int rows, int bits) {
  if (handledWithoutPacking(src, dst, width, rows, bits, "\nError in the Decoding Feature")) return;
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < width; x += perByte) {
      const unsigned s = *src++;
      for (int j = 0; j < perByte && x + j < width; ++j)
        *dst++ = static_cast<unsigned char>((s >> (8 - bits * (j + 1))) & mask);
    }
}

template <>
void BImage<uchar>::removeBits(int bits, bool spread) {
  RD::removeBits(data(), count(), bits, spread);
}

template <>
void BImage<uchar>::transformRows() {
  uchar* d = data();
  for (int y = 0; y < heightM; ++y)
    for (int x = 0; x + 3 < widthM; ++x) d[y * widthM + x] = pack4x2bit(d + y * widthM + x);
}

template <>
BImage<uchar> BImage<uchar>::packBits(const BImage<uchar>& image, int bits) {
  requirePackable(bits, "BImage<uchar>::packBits");
  BImage<uchar> out(packedRowBytes(image.width(), bits), image.height());
  if (out.count() > 0) RD::packBits(image.data(), out.data(), image.width(), image.height(), bits);
  return out;
}

template <>
BImage<uchar> BImage<uchar>::unpackBits(const BImage<uchar>& packed, int width, int bits) {
  requirePackable(bits, "BImage<uchar>::unpackBits");
  if (width > 0 && packedRowBytes(width, bits) > packed.width())
    throwText("Packed width %d too small for %d pixels of %d bits in BImage<uchar>::unpackBits\n", packed.width(),
              width, bits);
  BImage<uchar> out(width, packed.height());
  if (out.count() > 0) RD::unpackBits(packed.data(), out.data(), width, packed.height(), bits);
  return out;
}

}  // namespace RD
