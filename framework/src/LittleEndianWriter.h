// Writes the fixed-width little-endian fields of the stored formats to a
// stream, field by field. It does not test the stream's state; callers
// that must know check the stream afterwards. One writer serves one thread.
#pragma once

#include "core/KQtypes.h"

#include <ostream>
#include <string>

namespace wtidy::detail {

class LittleEndianWriter {
public:
  explicit LittleEndianWriter(std::ostream& outA) : outM(outA) {}

  void u8(KQuint8 valueA);
  void u16(KQuint16 valueA);
  void u32(KQuint32 valueA);
  void u64(KQuint64 valueA);
  void i32(KQint32 valueA) { u32(static_cast<KQuint32>(valueA)); }
  void f32(float valueA);
  void text(const char* textA);  // without its terminator
  void bytes(const void* dataA, std::size_t sizeA);

private:
  std::ostream& outM;
};

}  // namespace wtidy::detail
