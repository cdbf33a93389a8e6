// Reads the fixed-width little-endian fields of the stored formats from a
// stream. Every read checks that the stream delivered all bytes; a size
// taken from the stream is checked against the bytes still present before
// anything is allocated for it. Failures throw kqxcp::Exception.
// One reader serves one thread.
#pragma once

#include "core/KQtypes.h"

#include <istream>
#include <memory>
#include <string>

namespace wtidy::detail {

class LittleEndianReader {
public:
  explicit LittleEndianReader(std::istream& inA) : inM(inA) {}

  KQuint8 u8();
  KQuint16 u16();
  KQuint32 u32();
  KQuint64 u64();
  KQint32 i32() { return static_cast<KQint32>(u32()); }
  float f32();
  // Two bytes as characters, for magic numbers.
  std::string magic();
  void bytes(void* outA, std::size_t sizeA);
  // A new array of sizeA bytes read from the stream (null for 0).
  std::unique_ptr<unsigned char[]> block(KQuint64 sizeA);

private:
  // Throws unless sizeA bytes remain; a stream that cannot tell its length
  // is read in bounded pieces instead (see block).
  bool checkRemaining(KQuint64 sizeA);

  std::istream& inM;
};

}  // namespace wtidy::detail
