/*
 * Checks the eight-byte envelope in front of a finger template: prepending it, finding the payload
 * behind it, switching its sub-version and reading the trailer after the template. Every test
 * starts from a seeded random payload whose first four bytes state its length, wraps it in place,
 * then looks at the bytes or changes some and calls the lookup again. Checksums are also compared
 * with Python's zlib as an independent reference, which happens only where python3 can be run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"

namespace {

using namespace finger7;

std::vector<std::uint8_t> Payload(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> p(size);
  for (auto& b : p) b = std::uint8_t(rng());
  // The stated length overwrites the first four random bytes, so size must be at least 4. The
  // trailer test relies on it: with 90 stated, the trailer starts at 8 + 90.
  WriteU32(p.data(), std::uint32_t(size));
  return p;
}

// Python's zlib.crc32 over the hex bytes, or -1 when no interpreter runs.
long long PythonCrc32(const std::vector<std::uint8_t>& bytes) {
  std::string hex;
  char two[3];
  for (std::uint8_t b : bytes) std::snprintf(two, sizeof two, "%02x", b), hex += two;
  const std::string command = "python3 -c \"import zlib;print(zlib.crc32(bytes.fromhex('" + hex + "')))\" 2>/dev/null";
  // popen starts a shell, so a missing python3 shows up as no output, caught by fscanf below, not
  // as a null pipe.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  long long value = -1;
  if (std::fscanf(pipe, "%lld", &value) != 1) value = -1;
  pclose(pipe);
  return value;
}

TEST(Finger7Envelope, ChecksumIsPythonsCrc32OfTheTemplateHeader) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::vector<std::uint8_t> buffer = Payload(120, seed);
    // Copied before wrapping, because PrependFG6Envelope shifts the template 8 bytes along in the
    // same buffer.
    const std::vector<std::uint8_t> header(buffer.begin(), buffer.begin() + 21);
    ASSERT_EQ(PrependFG6Envelope(buffer), 128u);
    const long long reference = PythonCrc32(header);
    if (reference < 0) GTEST_SKIP() << "python3 with zlib is not available";
    EXPECT_EQ(ReadU32(buffer.data() + 4), std::uint32_t(reference));
    EXPECT_EQ(buffer[0], 'F');
    EXPECT_EQ(buffer[1], 'G');
    EXPECT_EQ(buffer[2], 6);
    EXPECT_EQ(buffer[3], 3);
  }
}

TEST(Finger7Envelope, HeaderBytesAreProtectedBodyBytesAreNot) {
  std::vector<std::uint8_t> env = Payload(100, 7);
  PrependFG6Envelope(env);
  ASSERT_EQ(FindFG6Payload(env), env.data() + 8);
  // The checksum covers template bytes 0 to 20, which sit at 8 to 28 once wrapped. The -7 shows
  // that a refused lookup leaves the version output untouched.
  for (std::size_t at = 8; at < 8 + 21; ++at) {
    std::vector<std::uint8_t> changed = env;
    changed[at] ^= 0x01;
    int version = -7;
    EXPECT_EQ(FindFG6Payload(changed), nullptr) << at;
    EXPECT_EQ(FindFG6PayloadVersion(changed, &version, nullptr), nullptr) << at;
    EXPECT_EQ(version, -7);
  }
  for (std::size_t at = 8 + 21; at < env.size(); ++at) {
    std::vector<std::uint8_t> changed = env;
    changed[at] ^= 0xFF;
    EXPECT_NE(FindFG6Payload(changed), nullptr) << at;
  }
  // Recomputing the checksum after a header change makes it valid again.
  std::vector<std::uint8_t> changed = env;
  changed[8 + 20] = 0x9F;
  WriteU32(changed.data() + 4, ChecksumFG6Header(changed.data() + 8));
  EXPECT_NE(FindFG6Payload(changed), nullptr);
  // Too short to hold the header: refused without reading past the input.
  EXPECT_EQ(FindFG6Payload(std::span(env).first(28)), nullptr);
}

TEST(Finger7Envelope, VersionArgumentsAndSubVersions) {
  struct Case {
    int version, subVersion;
    std::uint8_t versionByte, subByte;
    bool found;
  };
  // Both 255 and -1 select the defaults 6 and 3. Versions 0 and 5 are written as given, but the
  // lookup then refuses the envelope.
  const Case cases[] = {{255, 255, 6, 3, true}, {-1, -1, 6, 3, true}, {6, 1, 6, 1, true},
                        {6, 2, 6, 2, true},     {0, 3, 0, 3, false},  {5, 3, 5, 3, false}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> env = Payload(60, 9);
    PrependFG6Envelope(env, c.version, c.subVersion);
    EXPECT_EQ(env[2], c.versionByte);
    EXPECT_EQ(env[3], c.subByte);
    int version = 0, sub = 0;
    EXPECT_EQ(FindFG6PayloadVersion(env, &version, &sub) != nullptr, c.found) << c.version;
    if (c.found) {
      EXPECT_EQ(version, 6);
      EXPECT_EQ(sub, c.subByte);
    }
  }
}

// The setters return 0 on a change, -3 when the sub-version is already the wanted one, -2 for a
// version byte other than 6 and -1 for a wrong or absent tag.
TEST(Finger7Envelope, SubVersionFlips) {
  std::vector<std::uint8_t> env = Payload(60, 4);
  PrependFG6Envelope(env, 6, 2);
  EXPECT_EQ(SetFG62SubVersion(env), -3);
  EXPECT_EQ(SetFG63SubVersion(env), 0);
  EXPECT_EQ(env[3], 3);
  // The sub-version byte lies outside the checksum, so a flip needs no new one.
  EXPECT_NE(FindFG6Payload(env), nullptr);
  EXPECT_EQ(SetFG63SubVersion(env), -3);
  EXPECT_EQ(SetFG62SubVersion(env), 0);
  EXPECT_EQ(env[3], 2);
  env[2] = 5;
  EXPECT_EQ(SetFG63SubVersion(env), -2);
  // The version byte is still 5 here, so -1 shows that the tag is checked first.
  env[1] = 'X';
  EXPECT_EQ(SetFG63SubVersion(env), -1);
  EXPECT_EQ(SetFG62SubVersion(std::span<std::uint8_t>()), -1);
}

TEST(Finger7Envelope, TrailerIsFoundBehindTheStatedTemplateOnly) {
  std::vector<std::uint8_t> env = Payload(90, 5);
  PrependFG6Envelope(env);
  ASSERT_EQ(AppendFG63Trailer(env, 356, 412, 500), 8u + 90 + 32);
  TrailerFields t;
  ASSERT_TRUE(ReadFG63Trailer(env, t));
  EXPECT_EQ(t.width, 356);
  EXPECT_EQ(t.height, 412);
  EXPECT_EQ(t.resolution, 500);
  EXPECT_FALSE(ReadFG63Trailer(std::span(env).first(env.size() - 1), t));
  std::vector<std::uint8_t> badTag = env;
  badTag[8 + 90] = 9;
  EXPECT_FALSE(ReadFG63Trailer(badTag, t));
  // A stated length past the cap is refused before it is used.
  std::vector<std::uint8_t> huge = env;
  WriteU32(huge.data() + 8, kMaxTemplateLength + 1);
  // The checksum is made to match again, so a mismatch cannot be what causes the refusal.
  WriteU32(huge.data() + 4, ChecksumFG6Header(huge.data() + 8));
  EXPECT_FALSE(ReadFG63Trailer(huge, t));
}

TEST(Finger7Envelope, VersionFiveEnvelopeIsSkippedOnlyWithItsChecksum) {
  std::vector<std::uint8_t> record = Payload(70, 11);
  const std::vector<std::uint8_t> bare = record;
  PrependFG54Envelope(record);
  ASSERT_EQ(record.size(), 78u);
  EXPECT_EQ(ReadU32BE(record.data() + 4), ChecksumFG5Header(bare.data()));
  // This checksum covers 20 template bytes, not the 21 of version 6, and is stored big-endian.
  const long long reference = PythonCrc32(std::vector<std::uint8_t>(bare.begin(), bare.begin() + 20));
  if (reference >= 0) {
    EXPECT_EQ(ReadU32BE(record.data() + 4), std::uint32_t(reference));
  }
  const auto skipped = SkipFG54Envelope(record);
  EXPECT_EQ(skipped.data(), record.data() + 8);
  EXPECT_EQ(skipped.size(), 70u);
  record[7] ^= 1;  // wrong checksum: read as a bare record
  EXPECT_EQ(SkipFG54Envelope(record).data(), record.data());
  // Restored so that the next refusal comes from byte 2 alone.
  record[7] ^= 1;
  record[2] = 3;
  EXPECT_EQ(SkipFG54Envelope(record).data(), record.data());
  EXPECT_EQ(SkipFG54Envelope(std::span(record).first(27)).size(), 27u);
}

}  // namespace
