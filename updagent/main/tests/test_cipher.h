// The test distribution key, its wrapping key and an AES-128-CFB cipher
// (OpenSSL) in the form of the start-up code's callbacks; shared by the test
// program and the tests.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace updagent::testing {

inline const std::string kDistributionKey = "station-test-distribution-key-32";
inline constexpr std::uint8_t kWrappingKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                                  0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
inline constexpr std::uint8_t kKeyIv[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                            0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

inline void CfbWithWrappingKey(bool encrypt, const std::uint8_t* iv, const std::uint8_t* input, std::uint32_t length,
                               std::uint8_t* output) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_CipherInit_ex(ctx, EVP_aes_128_cfb128(), nullptr, kWrappingKey, iv, encrypt ? 1 : 0);
  EVP_CipherUpdate(ctx, output, &n, input, static_cast<int>(length));
  EVP_CIPHER_CTX_free(ctx);
}

inline void EncryptCfb(const std::uint8_t* iv, const std::uint8_t* m, std::uint32_t len, std::uint8_t* c) {
  CfbWithWrappingKey(true, iv, m, len, c);
}

inline void DecryptCfb(const std::uint8_t* iv, const std::uint8_t* c, std::uint32_t len, std::uint8_t* m) {
  CfbWithWrappingKey(false, iv, c, len, m);
}

// The key provider: initialisation vector, then the enciphered test key.
inline void ProvideTestKey(std::uint8_t* out48) {
  std::copy(std::begin(kKeyIv), std::end(kKeyIv), out48);
  EncryptCfb(out48, reinterpret_cast<const std::uint8_t*>(kDistributionKey.data()), 32, out48 + 16);
}

}  // namespace updagent::testing
