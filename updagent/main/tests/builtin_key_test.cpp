// The built-in enciphered distribution key, opened by the entry's decipher path
// with the built-in cipher, is the distribution key setting of this build.
#include <gtest/gtest.h>

#include "key_file.h"
#include "launcher/cipher/builtin_cipher.h"
#include "updagent/main/entrypoint.h"

namespace updagent {
namespace {

TEST(BuiltinKeyTest, EntrysDecipherPathOpensTheBuiltInKeyToTheSetting) {
  launcher::cipher::initialise();
  const Bytes enciphered = GetEncryptedDistributionKey(&launcher::cipher::encipheredDistributionKey);
  ASSERT_EQ(enciphered.size(), 48u);
  const Result<Bytes> key = Decrypt(Bytes(enciphered.begin(), enciphered.begin() + 16),
                                    Bytes(enciphered.begin() + 16, enciphered.end()),
                                    &launcher::cipher::decrypt);
  ASSERT_TRUE(key.ok()) << key.error().Text();
  const auto expected = launcher::cipher::generator::readKeyFile(STATION_DISTRIBUTION_KEY_FILE_PATH);
  EXPECT_EQ(*key, Bytes(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace updagent
