// The table generator: key files, and fresh encodings on every generation.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "key_file.h"
#include "launcher/cipher/cfb.h"
#include "launcher/cipher/packed_tables.h"
#include "launcher/cipher/white_box_aes.h"
#include "platform/testsupport.h"
#include "random_source.h"
#include "table_builder.h"
#include "test_support.h"

namespace launcher::cipher::testing {
namespace {

constexpr std::string_view kNistKeyHex =
    "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";

// Writes a file of the given content into the folder and returns its path.
std::filesystem::path writeIn(const platform::testsupport::TempDir& folder, const std::string& name,
                              const std::string& content) {
  const std::filesystem::path file = folder.path() / name;
  platform::testsupport::writeFile(file, content);
  return file;
}

TEST(KeyFile, AcceptsHexDigitsOfEitherCaseAcrossLines) {
  const platform::testsupport::TempDir folder;
  std::string text(kNistKeyHex);
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  text.insert(32, "\r\n  ");
  const generator::Key256 key = generator::readKeyFile(writeIn(folder, "key", text + "\n"));
  const Bytes expected = fromHex(kNistKeyHex);
  EXPECT_TRUE(std::equal(key.begin(), key.end(), expected.begin(), expected.end()));
}

TEST(KeyFile, RejectsFilesThatAreNotOneKeyWithoutShowingTheirContent) {
  const platform::testsupport::TempDir folder;
  const std::string digits(kNistKeyHex);
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"short", digits.substr(0, 63)},
      {"long", digits + "0"},
      {"two keys", digits + "\n" + digits},
      {"not hex", digits.substr(0, 62) + "zz"},
      {"raw bytes", std::string(32, '\x01')},
  };
  for (const auto& c : cases) {
    const auto path = writeIn(folder, "key", c.content);
    try {
      generator::readKeyFile(path);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(path.string()), std::string::npos) << c.name << ": " << message;
      EXPECT_EQ(message.find(digits.substr(0, 16)), std::string::npos) << c.name << ": " << message;
    }
  }
  EXPECT_THROW(generator::readKeyFile(writeIn(folder, "key", digits) / "missing"), std::runtime_error);
}

PackedTables packed(const generator::GeneratedTables& tables) {
  return {std::span<const std::uint32_t, kTyBoxWords>(tables.tyBoxes.data(), kTyBoxWords),
          std::span<const std::uint32_t, kMixWords>(tables.mixBijections.data(), kMixWords),
          std::span<const std::uint32_t, kXorWords>(tables.xorTables.data(), kXorWords),
          std::span<const std::uint32_t, kLastRoundWords>(tables.lastRound.data(), kLastRoundWords)};
}

TEST(TableBuilder, EveryGenerationHasFreshEncodingsAndTheSameCipher) {
  const Bytes keyBytes = fromHex(kNistKeyHex);
  generator::Key256 key;
  std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
  generator::CsprngSource random;
  const generator::GeneratedTables first = generator::buildTables(key, random);
  const generator::GeneratedTables second = generator::buildTables(key, random);
  EXPECT_NE(first.tyBoxes, second.tyBoxes);
  EXPECT_NE(first.mixBijections, second.mixBijections);
  EXPECT_NE(first.xorTables, second.xorTables);
  EXPECT_NE(first.lastRound, second.lastRound);

  const WhiteBoxAes a(packed(first));
  const WhiteBoxAes b(packed(second));
  const Iv iv{};
  const Bytes plain = patternBytes(100, 5);
  Bytes outA(plain.size());
  Bytes outB(plain.size());
  cfbEncrypt(a, iv.data(), plain.data(), plain.size(), outA.data());
  cfbEncrypt(b, iv.data(), plain.data(), plain.size(), outB.data());
  EXPECT_EQ(outA, outB);
  EXPECT_EQ(outA, openSslCfb(key, iv, plain, Mode::kEncrypt));
}

}  // namespace
}  // namespace launcher::cipher::testing
