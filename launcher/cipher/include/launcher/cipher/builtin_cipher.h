// The program's built-in cipher and enciphered distribution key.
//
// The cipher's key is folded into tables generated at build time; the
// distribution key is built in only enciphered under it (16-byte
// initialisation vector, then 32 bytes of CFB ciphertext). `initialise` builds
// the working tables once; `encrypt` and `decrypt` also do so on first use.
// All functions are safe for concurrent use. Their forms match the callbacks of
// launcher/startup.h.
#pragma once

#include <cstdint>

namespace launcher::cipher {

class WhiteBoxAes;

inline constexpr int kEncipheredKeyBytes = 48;

void initialise();

// AES-CFB with the built-in key: (16-byte initialisation vector, input, length, output).
void encrypt(const std::uint8_t* iv, const std::uint8_t* input, std::uint32_t length,
             std::uint8_t* output);
void decrypt(const std::uint8_t* iv, const std::uint8_t* input, std::uint32_t length,
             std::uint8_t* output);

// Fills the caller's 48-byte area with the enciphered distribution key.
void encipheredDistributionKey(std::uint8_t* out48);

// The built-in block cipher, initialised on first call.
const WhiteBoxAes& builtinAes();

}  // namespace launcher::cipher
