#include "Huffman.h"

#include "ByteReader.h"

namespace wsq::detail {

HuffmanCodes::HuffmanCodes(const HuffmanTable& tableA) : values(tableA.values) {
  std::int32_t code = 0;
  std::int32_t index = 0;
  for (int length = 1; length <= 16; ++length) {
    int count = tableA.counts[length - 1];
    firstIndex[length] = index;
    minCode[length] = code;
    maxCode[length] = count ? code + count - 1 : -1;
    for (int i = 0; i < count; ++i) {
      if (static_cast<std::size_t>(index) >= values.size())
        throw Error("Huffman table lists fewer values than its counts");
      std::uint8_t value = values[index++];
      lengthOf[value] = static_cast<std::uint8_t>(length);
      codeOf[value] = static_cast<std::uint16_t>(code++);
    }
    if (code > (1 << length))
      throw Error("Huffman table counts overflow the codes of length " + std::to_string(length));
    code <<= 1;
  }
}

namespace {

// Reads bits of one entropy-coded segment [beginA, endA) whose stuffed
// zero bytes have not been removed.
class BitReader {
public:
  BitReader(std::span<const std::uint8_t> dataA, std::size_t beginA, std::size_t endA)
      : dataM(dataA), posM(beginA), endM(endA) {}

  // -1 when the segment has no more bits.
  int bit() {
    if (bitsM == 0) {
      if (posM >= endM) return -1;
      byteM = dataM[posM];
      posM += byteM == 0xFF ? 2 : 1;  // skip the stuffed zero
      bitsM = 8;
    }
    --bitsM;
    return (byteM >> bitsM) & 1;
  }
  int bits(int countA, std::size_t& offsetA) {
    int v = 0;
    for (int i = 0; i < countA; ++i) {
      int b = bit();
      if (b < 0) fail("entropy-coded data ends inside an extra value", offsetA);
      v = v << 1 | b;
    }
    return v;
  }
  // True when what is left is the padding of ones of the last byte.
  bool onlyPadding() const {
    if (posM < endM) return false;
    return bitsM == 0 || (byteM & ((1 << bitsM) - 1)) == (1 << bitsM) - 1;
  }
  std::size_t offset() const { return posM; }

private:
  std::span<const std::uint8_t> dataM;
  std::size_t posM;
  std::size_t endM;
  std::uint8_t byteM = 0;
  int bitsM = 0;
};

int decodeSymbol(BitReader& bitsA, const HuffmanCodes& codesA) {
  std::int32_t code = 0;
  for (int length = 1; length <= 16; ++length) {
    int b = bitsA.bit();
    if (b < 0) return -1;
    code = code << 1 | b;
    if (codesA.maxCode[length] >= 0 && code <= codesA.maxCode[length] &&
        code >= codesA.minCode[length])
      return codesA.values[codesA.firstIndex[length] + code - codesA.minCode[length]];
  }
  fail("invalid Huffman code", bitsA.offset());
}

// Offset of the next marker (0xFF not followed by a stuffed 0) from startA.
std::size_t nextMarker(std::span<const std::uint8_t> dataA, std::size_t startA) {
  std::size_t pos = startA;
  while (pos + 1 < dataA.size()) {
    if (dataA[pos] == 0xFF && dataA[pos + 1] != 0) return pos;
    pos += dataA[pos] == 0xFF ? 2 : 1;
  }
  fail("entropy-coded data without a following marker", startA);
}

}  // namespace

std::size_t decodeBlock(std::span<const std::uint8_t> dataA, std::size_t startA,
                        const HuffmanCodes& codesA, std::size_t expectedA,
                        std::vector<std::int32_t>& outA) {
  const std::size_t target = outA.size() + expectedA;
  std::size_t pos = startA;
  for (;;) {
    std::size_t end = nextMarker(dataA, pos);
    BitReader bits(dataA, pos, end);
    while (!bits.onlyPadding()) {
      std::size_t at = bits.offset();
      int s = decodeSymbol(bits, codesA);
      if (s < 0) break;  // padding ones shorter than any code
      std::size_t zeros = 0;
      if (s >= 1 && s <= symbol::kMaxZeroRun) {
        zeros = static_cast<std::size_t>(s);
      } else if (s == symbol::kZeroRun8 || s == symbol::kZeroRun16) {
        zeros = static_cast<std::size_t>(bits.bits(s == symbol::kZeroRun8 ? 8 : 16, at));
      } else {
        std::int32_t value;
        switch (s) {
          case symbol::kPositive8: value = bits.bits(8, at); break;
          case symbol::kNegative8: value = -bits.bits(8, at); break;
          case symbol::kPositive16: value = bits.bits(16, at); break;
          case symbol::kNegative16: value = -bits.bits(16, at); break;
          default:
            if (s < 107 || s == symbol::kValueBias || s > 254)
              fail("invalid coefficient symbol " + std::to_string(s), at);
            value = s - symbol::kValueBias;
        }
        if (outA.size() >= target) fail("more coefficients than the block holds", at);
        outA.push_back(value);
        continue;
      }
      if (zeros > target - outA.size()) fail("zero run beyond the end of the block", at);
      outA.insert(outA.end(), zeros, 0);
    }
    const std::uint16_t marker = platform::bytes::readU16BE(dataA.data() + end);
    if (marker >= 0xFFB0 && marker <= 0xFFB7) {
      pos = end + 2;
      continue;
    }
    if (outA.size() != target)
      fail("block holds " + std::to_string(outA.size() - (target - expectedA)) + " of " +
               std::to_string(expectedA) + " coefficients",
           end);
    return end;
  }
}

}  // namespace wsq::detail
