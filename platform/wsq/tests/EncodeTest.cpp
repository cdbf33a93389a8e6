#include "WsqTestData.h"

#include "wsq/Wsq.h"

#include "EntropyWriter.h"
#include "StreamParser.h"
#include "SubbandLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace {

using wsqtest::Bytes;

double psnr(const Bytes& aA, const Bytes& bA) {
  double se = 0;
  for (std::size_t i = 0; i < aA.size(); ++i) se += (double(aA[i]) - bA[i]) * (double(aA[i]) - bA[i]);
  return 10 * std::log10(255.0 * 255.0 / (se / aA.size()));
}

// Bin widths as stored in a quantization table (Q of each subband).
std::vector<double> binWidths(const Bytes& streamA) {
  std::size_t at = wsqtest::segmentOffset(streamA, 0xA5) + 7;
  std::vector<double> widths;
  for (int k = 0; k < 64; ++k, at += 6)
    widths.push_back((streamA[at + 1] << 8 | streamA[at + 2]) / std::pow(10.0, streamA[at]));
  return widths;
}

// Each original at both rates against the reference encoder's stream: the
// same frame header (size, shift, scale), bin widths within 1 %, size
// within 3 %, and a picture at most 0.2 dB worse.
TEST(WsqEncode, OriginalsEncodeLikeTheReferenceStreams) {
  WSQ_REQUIRE_DATA();
  for (const auto& entry : std::filesystem::directory_iterator(wsqtest::referenceSet() / "original")) {
    std::string name = entry.path().stem().string();
    auto original = wsqtest::readPgm(entry.path());
    for (double rate : {0.75, 2.25}) {
      std::string label = name + " at " + std::to_string(rate);
      wsq::EncodeParams params;
      params.bitRate = rate;
      params.ppi = 500;
      Bytes ours = wsq::encode(original.pixels, original.width, original.height, params);
      Bytes theirs = wsqtest::readBytes(wsqtest::referenceSet() / (rate < 1 ? "wsq_0.75" : "wsq_2.25") /
                                        (name + ".wsq"));
      std::size_t a = wsqtest::segmentOffset(ours, 0xA2), b = wsqtest::segmentOffset(theirs, 0xA2);
      // length, black, white, height, width, shift and scale
      EXPECT_TRUE(std::equal(ours.begin() + long(a), ours.begin() + long(a) + 16, theirs.begin() + long(b)))
          << label;
      auto ourWidths = binWidths(ours), theirWidths = binWidths(theirs);
      for (int k = 0; k < 64; ++k)
        EXPECT_NEAR(ourWidths[k], theirWidths[k], theirWidths[k] * 0.01) << label << " subband " << k;
      EXPECT_NEAR(double(ours.size()), double(theirs.size()), theirs.size() * 0.03) << label;
      auto decoded = wsq::decode(ours);
      EXPECT_EQ(decoded.width, original.width);
      EXPECT_EQ(decoded.height, original.height);
      EXPECT_EQ(decoded.ppi, 500);
      EXPECT_GE(psnr(decoded.pixels, original.pixels), psnr(wsq::decode(theirs).pixels, original.pixels) - 0.2)
          << label;
    }
  }
}

Bytes syntheticPrint(int widthA, int heightA) {
  Bytes pixels(static_cast<std::size_t>(widthA) * heightA);
  std::mt19937 random(3);
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x)
      pixels[std::size_t(y) * widthA + x] =
          static_cast<std::uint8_t>(128 + 90 * std::sin((x * 0.7 + y * 0.4)) + random() % 21 - 10);
  return pixels;
}

// A reference stream re-coded with restart markers under its own tables:
// its tables, then per block the same coefficients cut every 9 symbols.
TEST(WsqDecode, ReferenceStreamRecodedWithRestartMarkersDecodesTheSame) {
  WSQ_REQUIRE_DATA();
  using namespace wsq::detail;
  Bytes original = wsqtest::readBytes(wsqtest::referenceSet() / "wsq_0.75" / "cmp00001.wsq");
  ParsedStream parsed = parseStream(original, [](const FrameHeader& frame, const Quantization& quant) {
    SubbandLayout layout = subbandLayout(frame.width, frame.height);
    std::array<std::size_t, kBlocks> sizes{};
    for (int b = 0; b < kBlocks; ++b)
      for (int k = kBlockStart[b]; k < kBlockStart[b + 1]; ++k)
        if (quant.q[k] > 0) sizes[b] += static_cast<std::size_t>(layout.subbands[k].area());
    return sizes;
  });
  std::size_t tablesEnd = wsqtest::segmentOffset(original, 0xA3);
  ByteWriter out;
  out.bytes(original.data(), tablesEnd);
  out.u16(kDri);
  out.u16(4);
  out.u16(9);
  std::size_t next = 0;
  int restarts = 0;
  for (int b = 0; b < kBlocks; ++b) {
    std::vector<std::int32_t> values(parsed.coefficients.begin() + long(next),
                                     parsed.coefficients.begin() + long(next + parsed.blockSizes[b]));
    next += parsed.blockSizes[b];
    std::vector<Symbol> symbols;
    appendSymbols(values, symbols);
    restarts += static_cast<int>(symbols.size() - 1) / 9;
    out.u16(kSob);
    out.u16(3);
    out.u8(b == 0 ? 0 : 1);
    writeBlock(out, symbols, HuffmanCodes(parsed.blockTables[b]), 9);
  }
  out.u16(kEoi);
  EXPECT_GT(restarts, 1000);
  EXPECT_EQ(wsq::decode(out.bytes()).pixels, wsq::decode(original).pixels);
}

TEST(WsqEncode, RestartMarkersDecodeToTheSamePixels) {
  Bytes pixels = syntheticPrint(97, 83);
  wsq::EncodeParams plain;
  wsq::EncodeParams restarted;
  restarted.restartInterval = 7;
  Bytes a = wsq::encode(pixels, 97, 83, plain);
  Bytes b = wsq::encode(pixels, 97, 83, restarted);
  ASSERT_NE(a, b);
  bool hasRestart = false;
  for (std::size_t i = 0; i + 1 < b.size(); ++i) hasRestart |= b[i] == 0xFF && b[i + 1] >= 0xB0 && b[i + 1] <= 0xB7;
  EXPECT_TRUE(hasRestart);
  EXPECT_EQ(wsq::decode(a).pixels, wsq::decode(b).pixels);
}

TEST(WsqEncode, RefusesBadArguments) {
  Bytes pixels(12, 100);
  struct Case {
    int width, height;
    double rate;
    const char* message;
  } cases[] = {
      {0, 12, 0.75, "sides"},
      {16385, 1, 0.75, "sides"},
      {4, 4, 0.75, "pixel buffer"},
      {4, 3, 0.0, "bit rate"},
      {4, 3, -1.0, "bit rate"},
      {4, 3, std::nan(""), "bit rate"},
      {4, 3, INFINITY, "bit rate"},
  };
  for (const auto& c : cases) {
    wsq::EncodeParams params;
    params.bitRate = c.rate;
    try {
      wsq::encode(pixels, c.width, c.height, params);
      ADD_FAILURE() << c.message;
    } catch (const wsq::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(WsqEncode, TinyAndFlatImagesRoundTrip) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {17, 5}, {64, 64}}) {
    Bytes flat(std::size_t(w) * h, 77);
    auto decoded = wsq::decode(wsq::encode(flat, w, h, {}));
    EXPECT_EQ(decoded.width, w);
    EXPECT_EQ(decoded.height, h);
    for (auto p : decoded.pixels) EXPECT_NEAR(p, 77, 1);
  }
}

// Random single- and multi-byte changes of a small valid stream: every
// outcome is a decoded image or a wsq::Error; fixed seed and count.
TEST(WsqDecodeFuzz, MutatedStreamsDecodeOrFailCleanly) {
  Bytes pixels = syntheticPrint(40, 36);
  wsq::EncodeParams params;
  params.restartInterval = 5;
  params.ppi = 500;
  const Bytes valid = wsq::encode(pixels, 40, 36, params);
  std::mt19937 random(20240601);
  int decoded = 0, failed = 0;
  for (int round = 0; round < 200000; ++round) {
    Bytes bytes = valid;
    int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
      std::size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0: bytes[at] = static_cast<std::uint8_t>(random()); break;
        case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
        case 2: bytes.resize(at); break;
        default: bytes[at] = 0xFF; break;
      }
      if (bytes.empty()) break;
    }
    try {
      auto image = wsq::decode(bytes);
      ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * image.height);
      ++decoded;
    } catch (const wsq::Error&) {
      ++failed;
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(decoded, 0);
}

}  // namespace
