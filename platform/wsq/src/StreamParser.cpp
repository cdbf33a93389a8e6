#include "StreamParser.h"

#include "ByteReader.h"

#include <cmath>

namespace wsq::detail {
namespace {

double scaled(std::uint32_t valueA, int exponentA) { return valueA / std::pow(10.0, exponentA); }

class Parser {
public:
  Parser(std::span<const std::uint8_t> dataA, const BlockSizes& blockSizesA)
      : inM(dataA), blockSizesM(blockSizesA) {}

  ParsedStream run() {
    if (inM.remaining() < 2 || inM.u16("start marker") != kSoi)
      fail("stream does not start with the start-of-image marker", 0);
    for (;;) {
      std::size_t at = inM.offset();
      if (inM.remaining() < 2) fail("stream ends without the end-of-image marker", at);
      std::uint16_t marker = inM.u16("marker");
      if (marker == kEoi) break;
      if (marker == kSob) {
        readBlock(at);
        continue;
      }
      readSegment(marker, at);
    }
    if (blocksM < kBlocks)
      fail("end of image after " + std::to_string(blocksM) + " of 3 blocks", inM.offset() - 2);
    return std::move(outM);
  }

private:
  // Opens a segment: returns a reader over its body (after the length).
  ByteReader segment(const char* whatA, std::size_t minLengthA) {
    std::size_t at = inM.offset();
    std::uint16_t length = inM.u16(whatA);
    if (length < minLengthA)
      fail(std::string(whatA) + " length " + std::to_string(length) + " is too small", at);
    inM.need(length - 2u, whatA);
    ByteReader body(inM.data().subspan(inM.offset(), length - 2u));
    bodyBaseM = inM.offset();
    inM.skip(length - 2u, whatA);
    return body;
  }

  void readSegment(std::uint16_t markerA, std::size_t atA) {
    switch (markerA) {
      case kDtt: return readFilters();
      case kDqt: return readQuantization();
      case kDht: return readHuffman();
      case kSof: return readFrame(atA);
      case kDri: {
        ByteReader body = segment("restart interval segment", 4);
        body.u16("restart interval");
        return;
      }
      case kCom: {
        ByteReader body = segment("comment segment", 2);
        auto bytes = body.data();
        outM.comments.emplace_back(bytes.begin(), bytes.end());
        return;
      }
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", markerA);
        fail(std::string("unexpected marker ") + hex, atA);
      }
    }
  }

  std::vector<double> readHalfFilter(ByteReader& bodyA, int lengthA) {
    int stored = (lengthA + 1) / 2;
    std::vector<double> half(stored);
    for (int i = 0; i < stored; ++i) {
      std::uint8_t sign = bodyA.u8("filter coefficient sign");
      std::uint8_t exponent = bodyA.u8("filter coefficient scale");
      double v = scaled(bodyA.u32("filter coefficient"), exponent);
      half[i] = sign ? -v : v;
    }
    return half;
  }

  // Coefficients are stored from the centre outwards. Odd filters are
  // symmetric; of even ones the lowpass is symmetric and the highpass
  // antisymmetric about the centre between the two middle taps, the stored
  // values being its left half.
  static std::vector<double> unfold(const std::vector<double>& halfA, int lengthA, bool antiA) {
    std::vector<double> full(lengthA);
    if (lengthA % 2) {
      int c = lengthA / 2;
      for (int i = 0; i <= c; ++i) full[c + i] = full[c - i] = halfA[i];
    } else {
      int c = lengthA / 2;
      for (int i = 0; i < c; ++i) {
        full[c - 1 - i] = halfA[i];
        full[c + i] = antiA ? -halfA[i] : halfA[i];
      }
    }
    return full;
  }

  void readFilters() {
    ByteReader body = segment("transform table", 4);
    int lowLength = body.u8("lowpass filter length");
    int highLength = body.u8("highpass filter length");
    if (lowLength == 0 || highLength == 0)
      fail("transform table with a filter of length 0", bodyBaseM);
    auto low = readHalfFilter(body, lowLength);
    auto high = readHalfFilter(body, highLength);
    outM.filters.lowpass = unfold(low, lowLength, false);
    outM.filters.highpass = unfold(high, highLength, true);
    haveFiltersM = true;
  }

  void readQuantization() {
    ByteReader body = segment("quantization table", 5);
    int exponent = body.u8("bin centre scale");
    outM.quantization.binCenter = scaled(body.u16("bin centre"), exponent);
    for (int s = 0; s < kSubbands; ++s) {
      int eq = body.u8("bin width scale");
      outM.quantization.q[s] = scaled(body.u16("bin width"), eq);
      int ez = body.u8("zero bin scale");
      outM.quantization.z[s] = scaled(body.u16("zero bin width"), ez);
    }
    haveQuantizationM = true;
  }

  void readHuffman() {
    ByteReader body = segment("Huffman table segment", 3);
    while (!body.atEnd()) {
      std::size_t at = bodyBaseM + body.offset();
      int id = body.u8("Huffman table id");
      if (id > 7) fail("Huffman table id " + std::to_string(id) + " out of range", at);
      HuffmanTable table;
      int total = 0;
      for (auto& c : table.counts) total += c = body.u8("Huffman code counts");
      if (total > 256)
        fail("Huffman table with " + std::to_string(total) + " codes, more than 256", at);
      table.values.resize(total);
      for (auto& v : table.values) v = body.u8("Huffman values");
      codesM[id].emplace(table);
      tablesM[id] = table;
    }
  }

  void readFrame(std::size_t atA) {
    ByteReader body = segment("frame header", 17);
    FrameHeader& f = outM.frame;
    f.black = body.u8("black");
    f.white = body.u8("white");
    f.height = body.u16("height");
    f.width = body.u16("width");
    int em = body.u8("shift scale");
    f.shift = scaled(body.u16("shift"), em);
    int er = body.u8("scale scale");
    f.scale = scaled(body.u16("scale"), er);
    f.encoderVersion = body.u8("encoder version");
    f.software = body.u16("software");
    if (f.width == 0 || f.height == 0)
      fail("image size " + std::to_string(f.width) + " x " + std::to_string(f.height) +
               " has a zero side",
           atA);
    if (f.width > kMaxSide || f.height > kMaxSide)
      fail("image size " + std::to_string(f.width) + " x " + std::to_string(f.height) +
               " exceeds " + std::to_string(kMaxSide),
           atA);
    if (!(f.scale > 0)) fail("frame header scale is 0", atA);
    haveFrameM = true;
  }

  void readBlock(std::size_t atA) {
    ByteReader body = segment("block header", 3);
    int id = body.u8("block Huffman table id");
    if (!haveFrameM || !haveFiltersM || !haveQuantizationM)
      fail("block before the frame header, transform and quantization tables", atA);
    if (blocksM >= kBlocks) fail("more than 3 blocks", atA);
    if (id > 7 || !codesM[id]) fail("block uses undefined Huffman table " + std::to_string(id), atA);
    // No reservation from the header's sizes: the coefficients grow only
    // as the entropy-coded data really yields them.
    if (blocksM == 0) outM.blockSizes = sizesM = blockSizesM(outM.frame, outM.quantization);
    outM.blockTables[blocksM] = tablesM[id];
    std::size_t end =
        decodeBlock(inM.data(), inM.offset(), *codesM[id], sizesM[blocksM], outM.coefficients);
    inM.seek(end);
    ++blocksM;
  }

  ByteReader inM;
  const BlockSizes& blockSizesM;
  ParsedStream outM;
  std::array<std::optional<HuffmanCodes>, 8> codesM;
  std::array<HuffmanTable, 8> tablesM;
  std::array<std::size_t, kBlocks> sizesM{};
  std::size_t bodyBaseM = 0;
  int blocksM = 0;
  bool haveFrameM = false;
  bool haveFiltersM = false;
  bool haveQuantizationM = false;
};

}  // namespace

ParsedStream parseStream(std::span<const std::uint8_t> dataA, const BlockSizes& blockSizesA) {
  return Parser(dataA, blockSizesA).run();
}

}  // namespace wsq::detail
