// The built-in enciphered distribution key opens to the distribution key setting.
#include <gtest/gtest.h>

#include <algorithm>

#include "key_file.h"
#include "launcher/cipher/builtin_cipher.h"
#include "test_support.h"

namespace launcher::cipher::testing {
namespace {

Bytes builtinEncipheredKey() {
  Bytes enciphered(kEncipheredKeyBytes);
  encipheredDistributionKey(enciphered.data());
  return enciphered;
}

TEST(DistributionKey, ProviderAndDecryptOpenToTheSettingsKey) {
  const generator::Key256 expected = generator::readKeyFile(STATION_DISTRIBUTION_KEY_FILE_PATH);
  const Bytes enciphered = builtinEncipheredKey();

  Bytes opened(32);
  decrypt(enciphered.data(), enciphered.data() + 16, 32, opened.data());
  EXPECT_TRUE(std::equal(opened.begin(), opened.end(), expected.begin(), expected.end()));
}

TEST(DistributionKey, ProviderFillsExactly48BytesTheSameEveryTime) {
  Bytes area(64, 0xEE);
  encipheredDistributionKey(area.data());
  EXPECT_TRUE(std::all_of(area.begin() + 48, area.end(), [](std::uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(Bytes(area.begin(), area.begin() + 48), builtinEncipheredKey());
}

TEST(DistributionKey, IsEncipheredUnderTheWrappingKeyFileAsOpenSslReadsIt) {
  const generator::Key256 wrapping = generator::readKeyFile(STATION_WRAPPING_KEY_FILE_PATH);
  const generator::Key256 expected = generator::readKeyFile(STATION_DISTRIBUTION_KEY_FILE_PATH);
  const Bytes enciphered = builtinEncipheredKey();
  Iv iv;
  std::copy_n(enciphered.begin(), 16, iv.begin());

  const Bytes opened = openSslCfb(wrapping, iv, Bytes(enciphered.begin() + 16, enciphered.end()),
                                  Mode::kDecrypt);
  EXPECT_TRUE(std::equal(opened.begin(), opened.end(), expected.begin(), expected.end()));
}

}  // namespace
}  // namespace launcher::cipher::testing
