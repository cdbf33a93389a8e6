/*
 * Checks the Base64 encoder and decoder: encoded text must equal what the base64 command prints
 * for the same bytes at 72 characters a line, and decoding must restore the bytes and skip
 * characters outside the alphabet. The comparison is skipped where the command is absent.
 */
#include "CommandOutput.h"
#include "finger7/Base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace finger7 {
namespace {

std::string RunBase64(const std::vector<std::uint8_t>& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("f7b64-" + std::to_string(::getpid()));
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // command reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string text = finger7::testtools::CommandOutput("base64 -w 72 " + path.string());
  std::filesystem::remove(path);
  return text;
}

// Every length round a line break and padding, against coreutils' base64.
TEST(Finger7Base64, EqualsCoreutilsWithLinesOf72) {
  if (std::system("command -v base64 >/dev/null 2>&1") != 0) GTEST_SKIP() << "coreutils base64 not on PATH";
  std::mt19937 random(79);
  // 54 bytes make exactly 72 characters, one full line, and 108 make two.
  for (std::size_t size : {0, 1, 2, 3, 4, 53, 54, 55, 56, 107, 108, 109, 110, 1000, 4096}) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = std::uint8_t(random());
    const std::string text = EncodeBase64(bytes);
    EXPECT_EQ(text, RunBase64(bytes)) << size << " bytes";
    EXPECT_EQ(DecodeBase64(text), bytes) << size << " bytes";
  }
}

TEST(Finger7Base64, DecodingSkipsForeignCharacters) {
  EXPECT_EQ(DecodeBase64("aGVs\r\nbG8 =\x1d"), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(DecodeBase64("\xff\x80\x1f"), std::vector<std::uint8_t>{});
  EXPECT_TRUE(DecodeBase64("").empty());
}

}  // namespace
}  // namespace finger7
