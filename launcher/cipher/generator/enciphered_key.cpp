#include "enciphered_key.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "random_source.h"

namespace launcher::cipher::generator {

EncipheredKey encipherKey(const Key256& wrappingKey, const Key256& distributionKey,
                          RandomSource& random) {
  EncipheredKey out{};
  random.fill(std::span(out).first(16));
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                         &EVP_CIPHER_CTX_free);
  int written = 0;
  int finalWritten = 0;
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_cfb128(), nullptr, wrappingKey.data(),
                         out.data()) != 1 ||
      EVP_EncryptUpdate(context.get(), out.data() + 16, &written, distributionKey.data(),
                        static_cast<int>(distributionKey.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out.data() + 16 + written, &finalWritten) != 1 ||
      written + finalWritten != 32) {
    throw std::runtime_error("enciphering the distribution key failed in OpenSSL");
  }
  return out;
}

}  // namespace launcher::cipher::generator
