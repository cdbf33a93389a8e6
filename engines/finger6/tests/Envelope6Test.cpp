#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "finger6/Envelope6.h"
#include "finger6/TemplateSizes.h"
#include "finger7/Envelope.h"

namespace finger6 {
namespace {

TEST(Finger6TemplateSizes, BufferSizeOfEachFormat) {
  const std::int32_t sizes[] = {16408, 13028, 1562, 7698, 7992, 1296, 786,
                                13020, 1275,  765,  7980, 1284, 774,  13028};
  for (std::int32_t format = 0; format < 14; ++format) EXPECT_EQ(TemplateBufferSize(format), sizes[format]) << format;
  EXPECT_EQ(TemplateBufferSize(14), 0);
  EXPECT_EQ(TemplateBufferSize(-1), 0);
}

// A format-0 template: 8-byte envelope, payload with its length at 0.
std::vector<std::uint8_t> Template(int subVersion) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> payload(200);
  for (auto& b : payload) b = std::uint8_t(rng());
  payload[0] = 200, payload[1] = payload[2] = payload[3] = 0;
  finger7::PrependFG6Envelope(payload, 6, subVersion);
  return payload;
}

long long PythonCrc32(const std::uint8_t* bytes, std::size_t n) {
  std::string hex;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) std::snprintf(two, sizeof two, "%02x", bytes[i]), hex += two;
  const std::string command =
      "/usr/bin/python3 -c \"import zlib;print(zlib.crc32(bytes.fromhex('" + hex + "')))\" 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  long long value = -1;
  if (std::fscanf(pipe, "%lld", &value) != 1) value = -1;
  pclose(pipe);
  return value;
}

TEST(Finger6Envelope, ChecksumIsPythonsCrc32OfPayloadBytes0To20) {
  const std::vector<std::uint8_t> t = Template(3);
  const long long expected = PythonCrc32(t.data() + 8, 21);
  if (expected < 0) GTEST_SKIP() << "python3 did not run";
  const std::uint32_t stored = t[4] | t[5] << 8 | t[6] << 16 | std::uint32_t(t[7]) << 24;
  EXPECT_EQ(stored, std::uint32_t(expected));
  EXPECT_EQ(OpenEnvelope6(t), t.data() + 8);
}

TEST(Finger6Envelope, TamperCases) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;  // xor mask
    bool opens;
    bool opensAny;
  };
  const Case cases[] = {
      {"magic F", 0, 0x01, false, false},  {"magic G", 1, 0x01, false, false},
      {"version 6 -> 7", 2, 0x01, false, false}, {"checksum byte", 5, 0x80, false, false},
      {"payload byte 0", 8, 0x01, false, false}, {"payload byte 14", 8 + 14, 0x10, false, false},
      {"payload byte 20", 8 + 20, 0x01, false, false}, {"payload byte 21", 8 + 21, 0xFF, true, true},
      {"body byte 100", 8 + 100, 0x55, true, true},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> t = Template(3);
    t[c.at] ^= c.value;
    EXPECT_EQ(OpenEnvelope6(t) != nullptr, c.opens) << c.what;
    EXPECT_EQ(OpenEnvelope6Any(t, nullptr, nullptr) != nullptr, c.opensAny) << c.what;
  }
}

TEST(Finger6Envelope, SubVersions) {
  for (int sub : {0, 1, 2, 3, 4, 9}) {
    const std::vector<std::uint8_t> t = Template(sub);
    int version = 0, subVersion = -1;
    EXPECT_EQ(OpenEnvelope6Any(t, &version, &subVersion), t.data() + 8) << sub;
    EXPECT_EQ(version, 6);
    EXPECT_EQ(subVersion, sub);
    EXPECT_EQ(OpenEnvelope6(t) != nullptr, sub <= 3) << sub;
  }
}

TEST(Finger6Envelope, ShortInputsDoNotOpen) {
  const std::vector<std::uint8_t> t = Template(3);
  for (std::size_t n : {0u, 8u, 28u}) {
    EXPECT_EQ(OpenEnvelope6(std::span(t.data(), n)), nullptr) << n;
    EXPECT_EQ(OpenEnvelope6Any(std::span(t.data(), n), nullptr, nullptr), nullptr) << n;
  }
  EXPECT_NE(OpenEnvelope6(std::span(t.data(), 29)), nullptr);
}

}  // namespace
}  // namespace finger6
