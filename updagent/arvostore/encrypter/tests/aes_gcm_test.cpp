#include "updagent/encrypter/aes_gcm.h"

#include <gtest/gtest.h>

#include "python_reference.h"

namespace updagent::encrypter {
namespace {

const std::string kKey32(32, '\x42');

std::string pythonOpen(const std::string& key, const std::string& sealed, const std::string& ad) {
  return "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
         "k=bytes.fromhex(\"" + hex(key) + "\"); s=bytes.fromhex(\"" + hex(sealed) + "\")\n"
         "print(AESGCM(k).decrypt(s[:12], s[12:], bytes.fromhex(\"" + hex(ad) + "\")).hex())";
}

TEST(AesGcmTest, SealIsNonceCiphertextTagAndOpensBack) {
  for (std::size_t keySize : {16u, 24u, 32u}) {
    const std::string key(keySize, '\x07');
    for (std::string plaintext : {std::string(), std::string("x"), std::string(1000, 'q')}) {
      auto sealed = AESEncrypt(key, plaintext, "name");
      ASSERT_TRUE(sealed.ok()) << sealed.error().Text();
      EXPECT_EQ(sealed->size(), plaintext.size() + 28);
      auto opened = AESDecrypt(key, *sealed, "name");
      ASSERT_TRUE(opened.ok()) << opened.error().Text();
      EXPECT_EQ(*opened, plaintext);
    }
  }
}

TEST(AesGcmTest, SameTextSealsDifferentlyEachTime) {
  auto a = AESEncrypt(kKey32, "secret", "n");
  auto b = AESEncrypt(kKey32, "secret", "n");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_NE(a->substr(0, 12), b->substr(0, 12));
}

TEST(AesGcmTest, KeyOfWrongSizeFailsSealAndOpen) {
  for (std::size_t size : {0u, 15u, 31u, 33u}) {
    const std::string key(size, 'k');
    auto sealed = AESEncrypt(key, "x", "");
    ASSERT_FALSE(sealed.ok());
    EXPECT_EQ(sealed.error().Text(), "crypto/aes: invalid key size " + std::to_string(size));
    auto opened = AESDecrypt(key, std::string(40, 'a'), "");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().Text(), "crypto/aes: invalid key size " + std::to_string(size));
  }
}

TEST(AesGcmTest, ShortOrAlteredSealsFailWithoutPlaintext) {
  EXPECT_EQ(AESDecrypt(kKey32, std::string(11, 'a'), "n").error().Text(), "invalid encoded cipher");
  for (std::size_t size : {12u, 20u, 27u}) {
    EXPECT_EQ(AESDecrypt(kKey32, std::string(size, 'a'), "n").error().Text(),
              "cipher: message authentication failed");
  }
  auto sealed = AESEncrypt(kKey32, "the secret", "name");
  ASSERT_TRUE(sealed.ok());
  for (std::size_t i = 0; i < sealed->size(); ++i) {
    std::string changed = *sealed;
    changed[i] ^= 0x01;
    auto opened = AESDecrypt(kKey32, changed, "name");
    EXPECT_FALSE(opened.ok()) << "byte " << i;
    EXPECT_FALSE(opened.has_value());
  }
  EXPECT_FALSE(AESDecrypt(kKey32, *sealed, "other").ok());
  EXPECT_FALSE(AESDecrypt(std::string(32, '\x43'), *sealed, "name").ok());
}

TEST(AesGcmTest, PythonCryptographyOpensOurSeals) {
  if (!havePythonCryptography()) GTEST_SKIP() << "/usr/bin/python3 with cryptography is missing";
  const std::string plaintext = "station key \x01\x02 bytes";
  auto sealed = AESEncrypt(kKey32, plaintext, "arvo.station-key");
  ASSERT_TRUE(sealed.ok());
  auto [out, ok] = runPython(pythonOpen(kKey32, *sealed, "arvo.station-key"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(unhex(out), plaintext);

  std::string changed = *sealed;
  changed[20] ^= 0x80;
  EXPECT_FALSE(runPython(pythonOpen(kKey32, changed, "arvo.station-key")).second);
  EXPECT_FALSE(runPython(pythonOpen(kKey32, *sealed, "arvo.data-key")).second);
  EXPECT_FALSE(runPython(pythonOpen(std::string(32, 'x'), *sealed, "arvo.station-key")).second);
}

TEST(AesGcmTest, WeOpenPythonCryptographySeals) {
  if (!havePythonCryptography()) GTEST_SKIP() << "/usr/bin/python3 with cryptography is missing";
  const std::string script =
      "import os\n"
      "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
      "n=os.urandom(12)\n"
      "print((n+AESGCM(bytes.fromhex(\"" + hex(kKey32) + "\")).encrypt(n, b\"from python\", "
      "b\"arvo.data-key\")).hex())";
  auto [out, ok] = runPython(script);
  ASSERT_TRUE(ok);
  const std::string sealed = unhex(out);
  auto opened = AESDecrypt(kKey32, sealed, "arvo.data-key");
  ASSERT_TRUE(opened.ok()) << opened.error().Text();
  EXPECT_EQ(*opened, "from python");

  std::string changed = sealed;
  changed.back() ^= 0x01;
  EXPECT_FALSE(AESDecrypt(kKey32, changed, "arvo.data-key").ok());
  EXPECT_FALSE(AESDecrypt(kKey32, sealed, "arvo.station-key").ok());
  EXPECT_FALSE(AESDecrypt(std::string(32, 'x'), sealed, "arvo.data-key").ok());
}

}  // namespace
}  // namespace updagent::encrypter
