// Bounds-checked big-endian reading of a WSQ stream; every failure names
// the field and the byte offset.
#pragma once

#include "platform/common/ByteOrder.h"
#include "wsq/Wsq.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace wsq::detail {

class ByteReader {
public:
  explicit ByteReader(std::span<const std::uint8_t> dataA) : dataM(dataA) {}

  std::size_t offset() const { return posM; }
  std::size_t remaining() const { return dataM.size() - posM; }
  bool atEnd() const { return posM >= dataM.size(); }
  std::span<const std::uint8_t> data() const { return dataM; }

  void need(std::size_t countA, const char* whatA) const {
    if (countA > remaining())
      throw Error(std::string("truncated stream: ") + whatA + " needs " + std::to_string(countA) +
                  " bytes at offset " + std::to_string(posM) + ", " +
                  std::to_string(remaining()) + " left");
  }
  std::uint8_t u8(const char* whatA) {
    need(1, whatA);
    return dataM[posM++];
  }
  std::uint16_t u16(const char* whatA) {
    need(2, whatA);
    const std::uint16_t v = platform::bytes::readU16BE(dataM.data() + posM);
    posM += 2;
    return v;
  }
  std::uint32_t u32(const char* whatA) {
    need(4, whatA);
    const std::uint32_t v = platform::bytes::readU32BE(dataM.data() + posM);
    posM += 4;
    return v;
  }
  void skip(std::size_t countA, const char* whatA) {
    need(countA, whatA);
    posM += countA;
  }
  void seek(std::size_t posA) { posM = posA; }

private:
  std::span<const std::uint8_t> dataM;
  std::size_t posM = 0;
};

[[noreturn]] inline void fail(const std::string& whatA, std::size_t offsetA) {
  throw Error(whatA + " at offset " + std::to_string(offsetA));
}

}  // namespace wsq::detail
