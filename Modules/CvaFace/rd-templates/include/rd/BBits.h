// Bit reduction and packing of byte pixels: b bits per pixel (1, 2, 4, 8),
// most significant bits first, each row padded to whole bytes.
#pragma once

namespace RD {

// Throws "Wrong argument in removeBits" for bits outside 0 .. 8.
void removeBits(unsigned char* data, int n, int bits, bool spread);
unsigned char pack4x2bit(const unsigned char* p);
// Bytes one packed row of `width` pixels takes.
int packedRowBytes(int width, int bits);
// Bit counts other than 1, 2, 4, 8 print an error line and write nothing.
void packBits(const unsigned char* src, unsigned char* dst, int width, int rows, int bits);
void unpackBits(const unsigned char* src, unsigned char* dst, int width, int rows, int bits);

}  // namespace RD
