// AES-GCM seals: nonce (12 bytes) || ciphertext || tag (16 bytes).
//
// The key must be 16, 24 or 32 bytes long (AES-128/192/256). The additional data is
// authenticated but not stored. Safe for concurrent use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "updagent/error.h"

namespace updagent::encrypter {

inline constexpr std::size_t GCM_NONCE_LENGTH = 12;
inline constexpr std::size_t GCM_TAG_LENGTH = 16;

// Seals `plaintext` under a fresh random nonce; the result is 28 bytes longer.
Result<std::string> AESEncrypt(std::string_view key, std::string_view plaintext,
                               std::string_view additionalData);
// Opens a sealed value; fails without plaintext when any byte, the key or the data differ.
Result<std::string> AESDecrypt(std::string_view key, std::string_view sealed,
                               std::string_view additionalData);

}  // namespace updagent::encrypter
