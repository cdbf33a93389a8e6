#include "LittleEndianWriter.h"

#include <bit>
#include <cstring>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy::detail {

void LittleEndianWriter::bytes(const void* dataA, std::size_t sizeA) {
  if (sizeA != 0) outM.write(static_cast<const char*>(dataA), static_cast<std::streamsize>(sizeA));
}

void LittleEndianWriter::u8(KQuint8 valueA) { bytes(&valueA, 1); }

void LittleEndianWriter::u16(KQuint16 valueA) {
  unsigned char b[2] = {static_cast<unsigned char>(valueA), static_cast<unsigned char>(valueA >> 8)};
  bytes(b, 2);
}

void LittleEndianWriter::u32(KQuint32 valueA) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(valueA >> (8 * i));
  bytes(b, 4);
}

void LittleEndianWriter::u64(KQuint64 valueA) {
  u32(static_cast<KQuint32>(valueA));
  u32(static_cast<KQuint32>(valueA >> 32));
}

void LittleEndianWriter::f32(float valueA) { u32(std::bit_cast<KQuint32>(valueA)); }

void LittleEndianWriter::text(const char* textA) { bytes(textA, std::strlen(textA)); }

}  // namespace wtidy::detail
