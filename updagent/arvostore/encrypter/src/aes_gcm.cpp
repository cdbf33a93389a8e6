#include "updagent/encrypter/aes_gcm.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace updagent::encrypter {
namespace {

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

Result<const EVP_CIPHER*> gcmCipherFor(std::string_view key) {
  switch (key.size()) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: return Error("crypto/aes: invalid key size " + std::to_string(key.size()));
  }
}

Error openSslFailure(std::string_view step) {
  return Error("cipher: " + std::string(step) + " failed");
}

// Starts a GCM context for `cipher` with the key and nonce, encrypting or decrypting.
Result<CipherContext> startGcm(const EVP_CIPHER* cipher, std::string_view key,
                               std::string_view nonce, bool encrypting) {
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return openSslFailure("context allocation");
  const int enc = encrypting ? 1 : 0;
  if (EVP_CipherInit_ex(context.get(), cipher, nullptr, nullptr, nullptr, enc) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, GCM_NONCE_LENGTH, nullptr) != 1 ||
      EVP_CipherInit_ex(context.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce), enc) != 1) {
    return openSslFailure("gcm set-up");
  }
  return context;
}

// Feeds the additional data and the text through the context; returns the output bytes.
Result<std::string> runGcm(EVP_CIPHER_CTX* context, std::string_view input,
                           std::string_view additionalData) {
  int length = 0;
  if (!additionalData.empty() &&
      EVP_CipherUpdate(context, nullptr, &length, bytesOf(additionalData),
                       static_cast<int>(additionalData.size())) != 1) {
    return openSslFailure("additional data");
  }
  std::string output(input.size(), '\0');
  if (!input.empty() &&
      EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(output.data()), &length,
                       bytesOf(input), static_cast<int>(input.size())) != 1) {
    return openSslFailure("update");
  }
  return output;
}

}  // namespace

Result<std::string> AESEncrypt(std::string_view key, std::string_view plaintext,
                               std::string_view additionalData) {
  auto cipher = gcmCipherFor(key);
  if (!cipher.ok()) return cipher.error();
  std::string nonce(GCM_NONCE_LENGTH, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), GCM_NONCE_LENGTH) != 1) {
    return Error("crypto/rand: reading the nonce failed");
  }
  auto context = startGcm(*cipher, key, nonce, true);
  if (!context.ok()) return context.error();
  auto ciphertext = runGcm(context->get(), plaintext, additionalData);
  if (!ciphertext.ok()) return ciphertext.error();
  int length = 0;
  unsigned char tag[GCM_TAG_LENGTH];
  if (EVP_EncryptFinal_ex(context->get(), tag, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context->get(), EVP_CTRL_GCM_GET_TAG, GCM_TAG_LENGTH, tag) != 1) {
    return openSslFailure("tag");
  }
  return nonce + *ciphertext + std::string(reinterpret_cast<const char*>(tag), GCM_TAG_LENGTH);
}

Result<std::string> AESDecrypt(std::string_view key, std::string_view sealed,
                               std::string_view additionalData) {
  if (sealed.size() < GCM_NONCE_LENGTH) return Error("invalid encoded cipher");
  auto cipher = gcmCipherFor(key);
  if (!cipher.ok()) return cipher.error();
  const Error authenticationFailed("cipher: message authentication failed");
  if (sealed.size() < GCM_NONCE_LENGTH + GCM_TAG_LENGTH) return authenticationFailed;
  const std::string_view nonce = sealed.substr(0, GCM_NONCE_LENGTH);
  const std::string_view ciphertext =
      sealed.substr(GCM_NONCE_LENGTH, sealed.size() - GCM_NONCE_LENGTH - GCM_TAG_LENGTH);
  std::string tag(sealed.substr(sealed.size() - GCM_TAG_LENGTH));
  auto context = startGcm(*cipher, key, nonce, false);
  if (!context.ok()) return context.error();
  auto plaintext = runGcm(context->get(), ciphertext, additionalData);
  if (!plaintext.ok()) return plaintext.error();
  int length = 0;
  unsigned char rest[GCM_TAG_LENGTH];
  if (EVP_CIPHER_CTX_ctrl(context->get(), EVP_CTRL_GCM_SET_TAG, GCM_TAG_LENGTH, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context->get(), rest, &length) != 1) {
    return authenticationFailed;
  }
  return plaintext;
}

}  // namespace updagent::encrypter
