// The start-up interface shared by `updagent` and the launcher.
//
// The shared `main` prepares the built-in cipher and calls the program's
// `entry` with the key provider and the cipher's encipher and decipher
// functions. The callbacks take native-width pointers; lengths are 32-bit.
#pragma once

#include <cstdint>

extern "C" {

// Fills the caller's 48-byte area with the enciphered distribution key
// (16-byte initialisation vector, then 32 bytes of ciphertext).
typedef void (*DistributionKeyFn)(std::uint8_t* out48);

// AES-CFB over `length` bytes: (initialisation vector of 16 bytes, input, length, output).
// The output area has the input's length.
typedef void (*CipherFn)(const std::uint8_t* iv, const std::uint8_t* input, std::uint32_t length,
                         std::uint8_t* output);

// Implemented by each program; called by the shared `main`. Its result is the exit code.
std::int32_t entry(int argc, char** argv, DistributionKeyFn distFn, CipherFn encryptFn,
                   CipherFn decryptFn);
}
