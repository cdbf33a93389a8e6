// The white-box cipher against OpenSSL's AES-256-CFB128 and the NIST SP 800-38A vectors.
#include <gtest/gtest.h>

#include "key_file.h"
#include "launcher/cipher/builtin_cipher.h"
#include "launcher/cipher/cfb.h"
#include "launcher/cipher/packed_tables.h"
#include "launcher/cipher/white_box_aes.h"
#include "test_support.h"

namespace launcher::cipher {
extern const PackedTables nistTables;
}

namespace launcher::cipher::testing {
namespace {

class BuiltinAgainstOpenSsl : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BuiltinAgainstOpenSsl, EncryptAndDecryptMatchOpenSslUnderTheWrappingKeyFile) {
  const generator::Key256 key = generator::readKeyFile(STATION_WRAPPING_KEY_FILE_PATH);
  const std::size_t length = GetParam();
  const Bytes plain = patternBytes(length, static_cast<std::uint32_t>(length) + 1);
  Iv iv;
  const Bytes ivBytes = patternBytes(iv.size(), 99);
  std::copy(ivBytes.begin(), ivBytes.end(), iv.begin());

  Bytes enciphered(length);
  encrypt(iv.data(), plain.data(), static_cast<std::uint32_t>(length), enciphered.data());
  EXPECT_EQ(enciphered, openSslCfb(key, iv, plain, Mode::kEncrypt));

  Bytes deciphered(length);
  decrypt(iv.data(), enciphered.data(), static_cast<std::uint32_t>(length), deciphered.data());
  EXPECT_EQ(deciphered, plain);
  // Deciphering text that our side did not make: OpenSSL's reading of the same bytes.
  Bytes openedByUs(length);
  decrypt(iv.data(), plain.data(), static_cast<std::uint32_t>(length), openedByUs.data());
  EXPECT_EQ(openedByUs, openSslCfb(key, iv, plain, Mode::kDecrypt));
}

INSTANTIATE_TEST_SUITE_P(Lengths, BuiltinAgainstOpenSsl,
                         ::testing::Values(0, 1, 15, 16, 17, 32, 1000));

TEST(BuiltinCipher, WorksInPlace) {
  const Bytes plain = patternBytes(45, 7);
  const Iv iv{};
  Bytes expected(plain.size());
  encrypt(iv.data(), plain.data(), static_cast<std::uint32_t>(plain.size()), expected.data());

  Bytes buffer = plain;
  encrypt(iv.data(), buffer.data(), static_cast<std::uint32_t>(buffer.size()), buffer.data());
  EXPECT_EQ(buffer, expected);
  decrypt(iv.data(), buffer.data(), static_cast<std::uint32_t>(buffer.size()), buffer.data());
  EXPECT_EQ(buffer, plain);
}

// NIST SP 800-38A, F.3.17 and F.3.18 (CFB128-AES256).
constexpr std::string_view kNistIv = "000102030405060708090a0b0c0d0e0f";
constexpr std::string_view kNistPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
constexpr std::string_view kNistCipher =
    "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
    "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471";

TEST(NistVectors, TablesGeneratedFromTheNistKeyGiveTheStandardsCfb128Results) {
  const WhiteBoxAes aes(nistTables);
  const Bytes iv = fromHex(kNistIv);
  const Bytes plain = fromHex(kNistPlain);
  const Bytes cipher = fromHex(kNistCipher);

  Bytes out(plain.size());
  cfbEncrypt(aes, iv.data(), plain.data(), plain.size(), out.data());
  EXPECT_EQ(out, cipher);
  cfbDecrypt(aes, iv.data(), cipher.data(), cipher.size(), out.data());
  EXPECT_EQ(out, plain);

  // A final partial block uses the head of the last keystream block.
  Bytes head(20);
  cfbEncrypt(aes, iv.data(), plain.data(), head.size(), head.data());
  EXPECT_EQ(head, Bytes(cipher.begin(), cipher.begin() + 20));
}

TEST(NistVectors, AesBlockGivesTheFirstKeystreamBlock) {
  const WhiteBoxAes aes(nistTables);
  const Bytes iv = fromHex(kNistIv);
  const Bytes plain = fromHex(kNistPlain);
  const Bytes cipher = fromHex(kNistCipher);
  std::uint8_t block[16];
  aes.encryptBlock(iv.data(), block);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], plain[i] ^ cipher[i]) << "byte " << i;
}

}  // namespace
}  // namespace launcher::cipher::testing
