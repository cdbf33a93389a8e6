#include "encodings.h"

#include <numeric>
#include <utility>

#include "random_source.h"

namespace launcher::cipher::generator {

NibbleEncoding NibbleEncoding::identity() {
  NibbleEncoding encoding;
  std::iota(encoding.forward.begin(), encoding.forward.end(), std::uint8_t{0});
  encoding.inverse = encoding.forward;
  return encoding;
}

NibbleEncoding NibbleEncoding::random(RandomSource& random) {
  NibbleEncoding encoding = identity();
  for (std::uint32_t i = 15; i > 0; --i) {
    std::swap(encoding.forward[i], encoding.forward[random.below(i + 1)]);
  }
  for (std::uint8_t value = 0; value < 16; ++value) encoding.inverse[encoding.forward[value]] = value;
  return encoding;
}

WordEncoding WordEncoding::random(RandomSource& random) {
  WordEncoding encoding;
  for (auto& nibble : encoding.nibbles) nibble = NibbleEncoding::random(random);
  return encoding;
}

std::uint32_t WordEncoding::encode(std::uint32_t word) const {
  std::uint32_t result = 0;
  for (int n = 0; n < 8; ++n) {
    result |= std::uint32_t{nibbles[n].forward[(word >> (4 * n)) & 0xF]} << (4 * n);
  }
  return result;
}

std::uint32_t WordEncoding::decode(std::uint32_t word) const {
  std::uint32_t result = 0;
  for (int n = 0; n < 8; ++n) {
    result |= std::uint32_t{nibbles[n].inverse[(word >> (4 * n)) & 0xF]} << (4 * n);
  }
  return result;
}

std::uint8_t WordEncoding::decodeByte(int index, std::uint8_t encoded) const {
  return static_cast<std::uint8_t>(nibbles[2 * index + 1].inverse[encoded >> 4] << 4 |
                                   nibbles[2 * index].inverse[encoded & 0xF]);
}

ByteEncoding ByteEncoding::identity() {
  return {BitMatrix::identity(8), BitMatrix::identity(8), NibbleEncoding::identity(),
          NibbleEncoding::identity()};
}

std::uint8_t ByteEncoding::decode(std::uint8_t encoded) const {
  const std::uint32_t mixed = high.inverse[encoded >> 4] << 4 | low.inverse[encoded & 0xF];
  return static_cast<std::uint8_t>(mixingInverse.apply(mixed));
}

}  // namespace launcher::cipher::generator
