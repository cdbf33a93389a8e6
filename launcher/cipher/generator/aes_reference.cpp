#include "aes_reference.h"

namespace launcher::cipher::generator {

std::uint8_t gfMultiply(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return product;
}

namespace {

std::uint8_t gfInverse(std::uint8_t value) {
  if (value == 0) return 0;
  // value^254 = value^-1 in GF(2^8).
  std::uint8_t result = 1;
  std::uint8_t power = value;
  for (int exponent = 254; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = gfMultiply(result, power);
    power = gfMultiply(power, power);
  }
  return result;
}

std::uint8_t rotateLeft(std::uint8_t value, int count) {
  return static_cast<std::uint8_t>((value << count) | (value >> (8 - count)));
}

}  // namespace

std::uint8_t sbox(std::uint8_t value) {
  const std::uint8_t inverse = gfInverse(value);
  return static_cast<std::uint8_t>(inverse ^ rotateLeft(inverse, 1) ^ rotateLeft(inverse, 2) ^
                                   rotateLeft(inverse, 3) ^ rotateLeft(inverse, 4) ^ 0x63);
}

std::uint8_t mixColumnsCoefficient(int outRow, int row) {
  static constexpr std::uint8_t kCirculant[4] = {2, 3, 1, 1};
  return kCirculant[(row - outRow + 4) % 4];
}

RoundKeys expandKey(const Key256& key) {
  constexpr int kKeyWords = 8;
  constexpr int kTotalWords = 4 * (kRounds + 1);
  std::uint8_t words[kTotalWords][4];
  for (int i = 0; i < kKeyWords; ++i) {
    for (int b = 0; b < 4; ++b) words[i][b] = key[4 * i + b];
  }
  std::uint8_t roundConstant = 1;
  for (int i = kKeyWords; i < kTotalWords; ++i) {
    std::uint8_t temp[4] = {words[i - 1][0], words[i - 1][1], words[i - 1][2], words[i - 1][3]};
    if (i % kKeyWords == 0) {
      const std::uint8_t first = temp[0];
      temp[0] = static_cast<std::uint8_t>(sbox(temp[1]) ^ roundConstant);
      temp[1] = sbox(temp[2]);
      temp[2] = sbox(temp[3]);
      temp[3] = sbox(first);
      roundConstant = gfMultiply(roundConstant, 2);
    } else if (i % kKeyWords == 4) {
      for (auto& byte : temp) byte = sbox(byte);
    }
    for (int b = 0; b < 4; ++b) words[i][b] = words[i - kKeyWords][b] ^ temp[b];
  }
  RoundKeys roundKeys{};
  for (int i = 0; i < kTotalWords; ++i) {
    for (int b = 0; b < 4; ++b) roundKeys[i / 4][4 * (i % 4) + b] = words[i][b];
  }
  return roundKeys;
}

}  // namespace launcher::cipher::generator
