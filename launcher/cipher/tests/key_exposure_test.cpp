// No 8-byte window of a key or of its round keys shows in the built binaries,
// the generated tables or the working tables in memory.
#include <gtest/gtest.h>

#include <optional>
#include <span>

#include "key_file.h"
#include "launcher/cipher/builtin_cipher.h"
#include "launcher/cipher/packed_tables.h"
#include "launcher/cipher/white_box_aes.h"
#include "secret_windows.h"
#include "test_support.h"

namespace launcher::cipher {
extern const PackedTables builtinTables;
extern const PackedTables nistTables;
}  // namespace launcher::cipher

namespace launcher::cipher::testing {
namespace {

SecretWindows settingsSecrets() {
  return SecretWindows::ofKeyFiles(STATION_WRAPPING_KEY_FILE_PATH,
                                   STATION_DISTRIBUTION_KEY_FILE_PATH);
}

generator::Key256 nistKey() {
  const Bytes bytes = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  generator::Key256 key;
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

SecretWindows nistSecrets() {
  SecretWindows secrets;
  secrets.addKeyAndSchedule(nistKey());
  return secrets;
}

void expectAbsent(const SecretWindows& secrets, std::span<const std::uint32_t> table,
                  const char* what) {
  EXPECT_EQ(secrets.findIn(std::as_bytes(table)), std::nullopt) << what;
}

void expectTablesClean(const SecretWindows& secrets, const PackedTables& tables) {
  expectAbsent(secrets, tables.tyBoxes, "T-boxes");
  expectAbsent(secrets, tables.mixBijections, "mixing bijections");
  expectAbsent(secrets, tables.xorTables, "XOR tables");
  expectAbsent(secrets, tables.lastRound, "last round");
}

TEST(KeyExposure, ScannerFindsARoundKeyWindow) {
  const SecretWindows secrets = nistSecrets();
  Bytes haystack = patternBytes(100, 3);
  const generator::RoundKey roundKey = generator::expandKey(nistKey())[9];
  std::copy(roundKey.begin() + 3, roundKey.begin() + 11, haystack.begin() + 50);
  EXPECT_EQ(secrets.findIn(std::span<const std::uint8_t>(haystack)), 50u);
}

TEST(KeyExposure, GeneratedTablesHoldNoKeyWindow) {
  expectTablesClean(settingsSecrets(), builtinTables);
  expectTablesClean(nistSecrets(), nistTables);
}

TEST(KeyExposure, WorkingTablesInMemoryHoldNoKeyWindow) {
  EXPECT_EQ(settingsSecrets().findIn(builtinAes().workingTables()), std::nullopt);
  const WhiteBoxAes nist(nistTables);
  EXPECT_EQ(nistSecrets().findIn(nist.workingTables()), std::nullopt);
}

TEST(KeyExposure, BuiltInEncipheredKeyDoesNotShowTheDistributionKey) {
  Bytes enciphered(kEncipheredKeyBytes);
  encipheredDistributionKey(enciphered.data());
  EXPECT_EQ(settingsSecrets().findIn(std::span<const std::uint8_t>(enciphered)), std::nullopt);
}

TEST(KeyExposure, BinariesHoldNoKeyWindow) {
  const SecretWindows settings = settingsSecrets();
  const SecretWindows nist = nistSecrets();
  for (const char* binary : {LAUNCHER_CIPHER_LIBRARY, "/proc/self/exe"}) {
    ASSERT_GT(std::filesystem::file_size(binary), kTyBoxWords * 4) << binary << " lacks the tables";
    EXPECT_EQ(settings.findInFile(binary), std::nullopt) << binary;
    EXPECT_EQ(nist.findInFile(binary), std::nullopt) << binary;
  }
}

}  // namespace
}  // namespace launcher::cipher::testing
