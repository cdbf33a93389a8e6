#include "EntropyWriter.h"

#include "Markers.h"
#include "wsq/Wsq.h"

namespace wsq::detail {

void ByteWriter::bits(std::uint32_t codeA, int countA) {
  for (int i = countA - 1; i >= 0; --i) {
    accM = static_cast<std::uint8_t>(accM << 1 | ((codeA >> i) & 1));
    if (++filledM == 8) flushByte();
  }
}

void ByteWriter::alignBits() {
  while (filledM) bits(1, 1);
}

void ByteWriter::flushByte() {
  outM.push_back(accM);
  if (accM == 0xFF) outM.push_back(0);
  accM = 0;
  filledM = 0;
}

void appendSymbols(const std::vector<std::int32_t>& valuesA, std::vector<Symbol>& outA) {
  std::size_t i = 0;
  while (i < valuesA.size()) {
    if (valuesA[i] == 0) {
      std::size_t run = 0;
      while (i < valuesA.size() && valuesA[i] == 0 && run < 0xFFFF) ++run, ++i;
      if (run <= symbol::kMaxZeroRun)
        outA.push_back({static_cast<int>(run), 0, 0});
      else if (run <= 0xFF)
        outA.push_back({symbol::kZeroRun8, static_cast<int>(run), 8});
      else
        outA.push_back({symbol::kZeroRun16, static_cast<int>(run), 16});
      continue;
    }
    std::int32_t v = valuesA[i++];
    if (v >= symbol::kMinDirect && v <= symbol::kMaxDirect)
      outA.push_back({v + symbol::kValueBias, 0, 0});
    else if (v > 0)
      outA.push_back({v <= 0xFF ? symbol::kPositive8 : symbol::kPositive16, v, v <= 0xFF ? 8 : 16});
    else
      outA.push_back({-v <= 0xFF ? symbol::kNegative8 : symbol::kNegative16, -v, -v <= 0xFF ? 8 : 16});
  }
}

void writeBlock(ByteWriter& outA, const std::vector<Symbol>& symbolsA, const HuffmanCodes& codesA,
                int restartIntervalA) {
  int sinceRestart = 0, restart = 0;
  for (const auto& s : symbolsA) {
    if (codesA.lengthOf[s.code] == 0)
      throw Error("Huffman table has no code for symbol " + std::to_string(s.code));
    if (restartIntervalA > 0 && sinceRestart == restartIntervalA) {
      outA.alignBits();
      outA.u16(kRst0 + (restart++ & 7));
      sinceRestart = 0;
    }
    outA.bits(codesA.codeOf[s.code], codesA.lengthOf[s.code]);
    if (s.extraBits) outA.bits(static_cast<std::uint32_t>(s.extra), s.extraBits);
    ++sinceRestart;
  }
  outA.alignBits();
}

}  // namespace wsq::detail
