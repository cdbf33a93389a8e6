// Random internal encodings of the white-box tables: a bijection per nibble,
// eight per 32-bit word, and per state byte a linear mixing bijection under two
// nibble bijections.
#pragma once

#include <array>
#include <cstdint>

#include "bit_matrix.h"

namespace launcher::cipher::generator {

class RandomSource;

struct NibbleEncoding {
  std::array<std::uint8_t, 16> forward{};
  std::array<std::uint8_t, 16> inverse{};

  static NibbleEncoding identity();
  static NibbleEncoding random(RandomSource& random);
};

struct WordEncoding {
  std::array<NibbleEncoding, 8> nibbles;  // nibble n covers bits 4n..4n+3

  static WordEncoding random(RandomSource& random);
  std::uint32_t encode(std::uint32_t word) const;
  std::uint32_t decode(std::uint32_t word) const;
  // Decodes byte `index` of an encoded word, i.e. nibbles 2*index and 2*index+1.
  std::uint8_t decodeByte(int index, std::uint8_t encoded) const;
};

struct ByteEncoding {
  BitMatrix mixing;
  BitMatrix mixingInverse;
  NibbleEncoding low;
  NibbleEncoding high;

  static ByteEncoding identity();
  std::uint8_t decode(std::uint8_t encoded) const;
};

}  // namespace launcher::cipher::generator
