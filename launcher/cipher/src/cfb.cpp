#include "launcher/cipher/cfb.h"

#include <algorithm>
#include <cstring>

#include "launcher/cipher/packed_tables.h"
#include "launcher/cipher/white_box_aes.h"

namespace launcher::cipher {

namespace {

enum class Direction { kEncrypt, kDecrypt };

// The feedback is always the ciphertext block; it is saved before the output is
// written so that the output may overwrite the input.
void cfb(const WhiteBoxAes& aes, const std::uint8_t* iv, const std::uint8_t* input,
         std::size_t length, std::uint8_t* output, Direction direction) {
  std::uint8_t feedback[kBlockBytes];
  std::uint8_t keystream[kBlockBytes];
  std::memcpy(feedback, iv, kBlockBytes);
  for (std::size_t offset = 0; offset < length; offset += kBlockBytes) {
    const std::size_t count = std::min<std::size_t>(kBlockBytes, length - offset);
    aes.encryptBlock(feedback, keystream);
    if (direction == Direction::kDecrypt) {
      std::memcpy(feedback, input + offset, count);
    }
    for (std::size_t i = 0; i < count; ++i) {
      output[offset + i] = static_cast<std::uint8_t>(input[offset + i] ^ keystream[i]);
    }
    if (direction == Direction::kEncrypt) {
      std::memcpy(feedback, output + offset, count);
    }
  }
}

}  // namespace

void cfbEncrypt(const WhiteBoxAes& aes, const std::uint8_t* iv, const std::uint8_t* input,
                std::size_t length, std::uint8_t* output) {
  cfb(aes, iv, input, length, output, Direction::kEncrypt);
}

void cfbDecrypt(const WhiteBoxAes& aes, const std::uint8_t* iv, const std::uint8_t* input,
                std::size_t length, std::uint8_t* output) {
  cfb(aes, iv, input, length, output, Direction::kDecrypt);
}

}  // namespace launcher::cipher
