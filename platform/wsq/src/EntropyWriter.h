// Writing of a WSQ stream: big-endian fields, entropy-coded bits with byte
// stuffing, and the symbols of the coefficient alphabet.
#pragma once

#include "Huffman.h"

#include <cstdint>
#include <vector>

namespace wsq::detail {

class ByteWriter {
public:
  void u8(int v) { outM.push_back(static_cast<std::uint8_t>(v)); }
  void u16(int v) {
    u8(v >> 8);
    u8(v & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(static_cast<int>(v >> 16));
    u16(static_cast<int>(v & 0xFFFF));
  }
  void bytes(const std::uint8_t* dataA, std::size_t countA) { outM.insert(outM.end(), dataA, dataA + countA); }
  // Entropy-coded bits, most significant first.
  void bits(std::uint32_t codeA, int countA);
  // Pads the last byte with ones.
  void alignBits();
  std::vector<std::uint8_t>& bytes() { return outM; }

private:
  void flushByte();
  std::vector<std::uint8_t> outM;
  std::uint8_t accM = 0;
  int filledM = 0;
};

struct Symbol {
  int code;       // alphabet symbol
  int extra;      // value of the extra bits
  int extraBits;  // 0, 8 or 16
};

// Turns a sequence of quantised values into symbols: zero runs and values,
// with 8- or 16-bit escapes where they do not fit the direct codes.
void appendSymbols(const std::vector<std::int32_t>& valuesA, std::vector<Symbol>& outA);

// Writes the entropy-coded data of one block; with restartIntervalA > 0 a
// restart marker follows every restartIntervalA symbols.
void writeBlock(ByteWriter& outA, const std::vector<Symbol>& symbolsA, const HuffmanCodes& codesA,
                int restartIntervalA);

}  // namespace wsq::detail
