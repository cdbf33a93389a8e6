// Enciphers the distribution key under the wrapping key for building in:
// a fresh 16-byte initialisation vector, then the 32 bytes of AES-256-CFB ciphertext.
#pragma once

#include <array>
#include <cstdint>

#include "aes_reference.h"

namespace launcher::cipher::generator {

class RandomSource;

using EncipheredKey = std::array<std::uint8_t, 48>;

// Throws std::runtime_error when OpenSSL fails.
EncipheredKey encipherKey(const Key256& wrappingKey, const Key256& distributionKey,
                          RandomSource& random);

}  // namespace launcher::cipher::generator
