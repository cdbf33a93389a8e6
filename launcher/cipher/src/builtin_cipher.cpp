#include "launcher/cipher/builtin_cipher.h"

#include <array>

#include "launcher/cipher/cfb.h"
#include "launcher/cipher/packed_tables.h"
#include "launcher/cipher/white_box_aes.h"

namespace launcher::cipher {

// Generated at build time from the wrapping and distribution key settings.
extern const PackedTables builtinTables;
extern const std::array<std::uint32_t, 12> builtinEncipheredDistributionKey;

// Never destroyed: Java threads may be inside the key natives while the
// process exits and runs the static destructors.
const WhiteBoxAes& builtinAes() {
  static const WhiteBoxAes* const aes = new WhiteBoxAes(builtinTables);
  return *aes;
}

void initialise() { builtinAes(); }

void encrypt(const std::uint8_t* iv, const std::uint8_t* input, std::uint32_t length,
             std::uint8_t* output) {
  cfbEncrypt(builtinAes(), iv, input, length, output);
}

void decrypt(const std::uint8_t* iv, const std::uint8_t* input, std::uint32_t length,
             std::uint8_t* output) {
  cfbDecrypt(builtinAes(), iv, input, length, output);
}

void encipheredDistributionKey(std::uint8_t* out48) {
  for (std::size_t word = 0; word < builtinEncipheredDistributionKey.size(); ++word) {
    for (std::size_t byte = 0; byte < 4; ++byte) {
      out48[4 * word + byte] =
          static_cast<std::uint8_t>(builtinEncipheredDistributionKey[word] >> (8 * byte));
    }
  }
}

}  // namespace launcher::cipher
