#include <gtest/gtest.h>

#include "test_cipher.h"
#include "updagent/main/entrypoint.h"

namespace updagent {
namespace {

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

// AES-128 CFB128 example F.3.14 of NIST SP 800-38A, with OpenSSL as the decipher.
TEST(DecryptTest, DeciphersTheNistCfbExampleThroughTheCallback) {
  Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
  Bytes cipherText = FromHex("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b");
  Result<Bytes> plain = Decrypt(iv, cipherText, testing::DecryptCfb);
  ASSERT_TRUE(plain.ok()) << plain.error().Text();
  EXPECT_EQ(*plain, FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"));
}

TEST(DecryptTest, LengthChecks) {
  const std::string tooSmall = "Bytes to decrypt is too small - minimum 32 bytes needed.";
  const std::string notBlocks = "Byte array length must be a multiple of 16.";
  struct Case {
    std::size_t length;
    std::string error;  // empty: deciphered
  } cases[] = {{0, tooSmall}, {8, tooSmall}, {15, tooSmall}, {17, notBlocks}, {33, notBlocks},
               {16, ""},      {32, ""},      {48, ""}};
  for (const Case& c : cases) {
    Result<Bytes> plain = Decrypt(Bytes(16, 1), Bytes(c.length, 2), testing::DecryptCfb);
    if (c.error.empty()) {
      ASSERT_TRUE(plain.ok()) << c.length;
      EXPECT_EQ(plain->size(), c.length);
    } else {
      EXPECT_EQ(plain.error().Text(), c.error) << c.length;
    }
  }
}

TEST(DecryptTest, MissingDecipherFunctionIsAnErrorNotACrash) {
  EXPECT_FALSE(Decrypt(Bytes(16), Bytes(32), nullptr).ok());
}

TEST(DecryptTest, ShortInitialisationVectorIsPaddedNotOverread) {
  Bytes cipherText(32, 7);
  Bytes padded(16, 0);
  padded[0] = 9;
  EXPECT_EQ(*Decrypt(Bytes{9}, cipherText, testing::DecryptCfb), *Decrypt(padded, cipherText, testing::DecryptCfb));
}

TEST(DistributionKeyTest, ProviderFillsTheFortyEightBytes) {
  Bytes enciphered = GetEncryptedDistributionKey(testing::ProvideTestKey);
  ASSERT_EQ(enciphered.size(), 48u);
  EXPECT_TRUE(std::equal(enciphered.begin(), enciphered.begin() + 16, std::begin(testing::kKeyIv)));
  Result<Bytes> key = Decrypt(Bytes(enciphered.begin(), enciphered.begin() + 16),
                              Bytes(enciphered.begin() + 16, enciphered.end()), testing::DecryptCfb);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(std::string(key->begin(), key->end()), testing::kDistributionKey);
}

struct Call {
  const std::uint8_t* iv;
  const std::uint8_t* input;
  std::uint32_t length;
  std::uint8_t* output;
};
Call lastCall;
void RecordCall(const std::uint8_t* iv, const std::uint8_t* input, std::uint32_t length, std::uint8_t* output) {
  lastCall = {iv, input, length, output};
}
std::uint8_t* lastKeyBuffer;
void RecordKeyBuffer(std::uint8_t* buffer) { lastKeyBuffer = buffer; }

TEST(BridgeTest, BridgesPassTheirArgumentsUnchanged) {
  std::uint8_t iv[16] = {}, a[32] = {}, b[32] = {};
  decrypt_bridge(RecordCall, iv, a, 32, b);
  EXPECT_TRUE(lastCall.iv == iv && lastCall.input == a && lastCall.length == 32 && lastCall.output == b);
  encrypt_bridge(RecordCall, iv, b, 16, a);
  EXPECT_TRUE(lastCall.iv == iv && lastCall.input == b && lastCall.length == 16 && lastCall.output == a);
  distributionkey_bridge(RecordKeyBuffer, a);
  EXPECT_EQ(lastKeyBuffer, a);
}

}  // namespace
}  // namespace updagent
