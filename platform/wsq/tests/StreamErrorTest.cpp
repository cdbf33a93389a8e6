#include "WsqTestData.h"

#include "wsq/Wsq.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using wsqtest::Bytes;

Bytes fixture() {
  return wsqtest::readBytes(wsqtest::referenceSet() / "wsq_0.75" / "cmp00010.wsq");
}

void put16(Bytes& bytesA, std::size_t atA, std::uint16_t valueA) {
  bytesA[atA] = static_cast<std::uint8_t>(valueA >> 8);
  bytesA[atA + 1] = static_cast<std::uint8_t>(valueA);
}

struct ErrorCase {
  const char* name;
  std::function<void(Bytes&)> corrupt;
  const char* message;  // part of the error text
};

std::size_t at(const Bytes& bytesA, std::uint8_t markerA) { return wsqtest::segmentOffset(bytesA, markerA); }

TEST(WsqDecodeErrors, CorruptStreamsFailWithWhatFailed) {
  WSQ_REQUIRE_DATA();
  const std::vector<ErrorCase> cases = {
      {"empty", [](Bytes& b) { b.clear(); }, "start-of-image"},
      {"start marker only", [](Bytes& b) { b.resize(2); }, "without the end-of-image"},
      {"cut inside the tables", [](Bytes& b) { b.resize(40); }, "truncated"},
      {"cut inside the coefficients", [](Bytes& b) { b.resize(b.size() / 2); }, "marker"},
      {"no end marker", [](Bytes& b) { b.resize(b.size() - 2); }, "marker"},
      {"transform table length 0", [](Bytes& b) { put16(b, at(b, 0xA4) + 2, 0); }, "too small"},
      {"transform table length 0xFFFF", [](Bytes& b) { put16(b, at(b, 0xA4) + 2, 0xFFFF); }, "truncated"},
      {"frame header length 0xFFFF", [](Bytes& b) { put16(b, at(b, 0xA2) + 2, 0xFFFF); }, "truncated"},
      {"width 0", [](Bytes& b) { put16(b, at(b, 0xA2) + 8, 0); }, "zero side"},
      {"height 0", [](Bytes& b) { put16(b, at(b, 0xA2) + 6, 0); }, "zero side"},
      {"width 65535", [](Bytes& b) { put16(b, at(b, 0xA2) + 8, 0xFFFF); }, "exceeds 16384"},
      {"height 65535", [](Bytes& b) { put16(b, at(b, 0xA2) + 6, 0xFFFF); }, "exceeds 16384"},
      {"Huffman counts over 256",
       [](Bytes& b) {
         std::size_t counts = at(b, 0xA6) + 5;
         for (int i = 0; i < 16; ++i) b[counts + i] = 0x20;
       },
       "more than 256"},
      {"Huffman counts overflowing the code space",
       [](Bytes& b) { b[at(b, 0xA6) + 5] = 3; },
       "overflow"},
      {"all bin widths 0",
       [](Bytes& b) {
         std::size_t q = at(b, 0xA5) + 7;
         for (int s = 0; s < 64; ++s) put16(b, q + 6 * s + 1, 0);
       },
       "more coefficients than the block holds"},
      {"lowpass filter length 0", [](Bytes& b) { b[at(b, 0xA4) + 4] = 0; }, "length 0"},
      {"undefined Huffman table", [](Bytes& b) { b[at(b, 0xA3) + 4] = 5; }, "undefined Huffman table 5"},
      {"block before the tables",
       [](Bytes& b) {
         std::size_t block = at(b, 0xA3);
         b.erase(b.begin() + 2, b.begin() + static_cast<long>(block));
       },
       "block before"},
      {"unknown marker", [](Bytes& b) { b[at(b, 0xA4) + 1] = 0xC0; }, "unexpected marker FFC0"},
  };
  for (const auto& c : cases) {
    Bytes bytes = fixture();
    c.corrupt(bytes);
    try {
      wsq::decode(bytes);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const wsq::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

}  // namespace
