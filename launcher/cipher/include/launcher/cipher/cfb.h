// AES in CFB mode with full 16-byte feedback, over the white-box block cipher.
//
// Any length is accepted, a final partial block included. Output may be the
// input area itself. Stateless; safe for concurrent use on distinct outputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher::cipher {

class WhiteBoxAes;

// REQUIRES: `iv` has 16 bytes; `input` and `output` have `length` bytes.
void cfbEncrypt(const WhiteBoxAes& aes, const std::uint8_t* iv, const std::uint8_t* input,
                std::size_t length, std::uint8_t* output);
void cfbDecrypt(const WhiteBoxAes& aes, const std::uint8_t* iv, const std::uint8_t* input,
                std::size_t length, std::uint8_t* output);

}  // namespace launcher::cipher
