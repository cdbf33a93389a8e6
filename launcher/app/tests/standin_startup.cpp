// A stand-in for the shared start-up code: the same output and order as the real
// `main`, with an AES-256-CFB test cipher over OpenSSL and a test distribution key.
// Test keys only; the station's program links the real start-up code.
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "launcher/startup.h"

namespace {

constexpr std::array<std::uint8_t, 32> kTestWrappingKey = {
    0x5b, 0x10, 0x7e, 0x21, 0x93, 0x4a, 0xc6, 0x0d, 0x38, 0xe2, 0x71, 0x9f, 0x04, 0xbd, 0x66, 0x2c,
    0xa1, 0x57, 0x0f, 0xd8, 0x3c, 0x95, 0x42, 0xeb, 0x17, 0x80, 0xf4, 0x6e, 0x29, 0xc3, 0x5a, 0xb6};
constexpr std::array<std::uint8_t, 16> kTestKeyIv = {'t', 'e', 's', 't', '-', 'd', 'i', 's',
                                                     't', '-', 'k', 'e', 'y', '-', 'i', 'v'};
constexpr std::array<std::uint8_t, 32> kTestDistributionKey = {
    'l', 'a', 'u', 'n', 'c', 'h', 'e', 'r', '-', 't', 'e', 's', 't', '-', 'd', 'i',
    's', 't', 'r', 'i', 'b', 'u', 't', 'i', 'o', 'n', '-', 'k', 'e', 'y', '!', '!'};

void cfb(int encrypt, const std::uint8_t* iv, const std::uint8_t* input, std::uint32_t length,
         std::uint8_t* output) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  if (context == nullptr ||
      EVP_CipherInit_ex(context, EVP_aes_256_cfb128(), nullptr, kTestWrappingKey.data(), iv, encrypt) != 1 ||
      EVP_CipherUpdate(context, output, &written, input, static_cast<int>(length)) != 1) {
    std::abort();
  }
  EVP_CIPHER_CTX_free(context);
}

void testEncrypt(const std::uint8_t* iv, const std::uint8_t* input, std::uint32_t length, std::uint8_t* output) {
  cfb(1, iv, input, length, output);
}

void testDecrypt(const std::uint8_t* iv, const std::uint8_t* input, std::uint32_t length, std::uint8_t* output) {
  cfb(0, iv, input, length, output);
}

void testDistributionKey(std::uint8_t* out48) {
  for (std::size_t i = 0; i < kTestKeyIv.size(); ++i) out48[i] = kTestKeyIv[i];
  testEncrypt(kTestKeyIv.data(), kTestDistributionKey.data(), kTestDistributionKey.size(), out48 + 16);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%s\n", argc > 0 ? argv[0] : "");
  std::fputs("Starting launcher", stdout);
  std::fflush(stdout);
  return entry(argc, argv, testDistributionKey, testEncrypt, testDecrypt);
}
