// No 8-byte window of a key or of its round keys shows in the built binaries,
// the generated tables or the working tables in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <unordered_set>

#include "key_file.h"
#include "launcher/cipher/builtin_cipher.h"
#include "launcher/cipher/packed_tables.h"
#include "launcher/cipher/white_box_aes.h"
#include "test_support.h"

namespace launcher::cipher {
extern const PackedTables builtinTables;
extern const PackedTables nistTables;
}  // namespace launcher::cipher

namespace launcher::cipher::testing {
namespace {

constexpr std::size_t kWindow = 8;

class SecretWindows {
 public:
  void add(std::span<const std::uint8_t> secret) {
    for (std::size_t i = 0; i + kWindow <= secret.size(); ++i) windows_.insert(load(&secret[i]));
  }

  // The whole key schedule, as bytes and as 32-bit words of the other byte order.
  void addKeyAndSchedule(const generator::Key256& key) {
    add(key);
    const generator::RoundKeys schedule = generator::expandKey(key);
    Bytes bytes;
    for (const auto& roundKey : schedule) bytes.insert(bytes.end(), roundKey.begin(), roundKey.end());
    add(bytes);
    for (std::size_t word = 0; word < bytes.size(); word += 4) {
      std::swap(bytes[word], bytes[word + 3]);
      std::swap(bytes[word + 1], bytes[word + 2]);
    }
    add(bytes);
  }

  std::optional<std::size_t> findIn(std::span<const std::uint8_t> data) const {
    for (std::size_t i = 0; i + kWindow <= data.size(); ++i) {
      if (windows_.contains(load(&data[i]))) return i;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> findIn(std::span<const std::byte> data) const {
    return findIn({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  }

 private:
  static std::uint64_t load(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
  }

  std::unordered_set<std::uint64_t> windows_;
};

SecretWindows settingsSecrets() {
  SecretWindows secrets;
  secrets.addKeyAndSchedule(generator::readKeyFile(STATION_WRAPPING_KEY_FILE_PATH));
  secrets.add(generator::readKeyFile(STATION_DISTRIBUTION_KEY_FILE_PATH));
  return secrets;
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
    const Bytes content = readFileBytes(binary);
    ASSERT_GT(content.size(), kTyBoxWords * 4) << binary << " does not hold the tables";
    EXPECT_EQ(settings.findIn(std::span<const std::uint8_t>(content)), std::nullopt) << binary;
    EXPECT_EQ(nist.findIn(std::span<const std::uint8_t>(content)), std::nullopt) << binary;
  }
}

}  // namespace
}  // namespace launcher::cipher::testing
