// Plain AES-256 building blocks for the table generator: the S-box, field
// multiplication and the key schedule. Build-time only; never linked into a program.
#pragma once

#include <array>
#include <cstdint>

#include "launcher/cipher/packed_tables.h"

namespace launcher::cipher::generator {

using Key256 = std::array<std::uint8_t, 32>;
using RoundKey = std::array<std::uint8_t, kBlockBytes>;
using RoundKeys = std::array<RoundKey, kRounds + 1>;

std::uint8_t sbox(std::uint8_t value);
std::uint8_t gfMultiply(std::uint8_t a, std::uint8_t b);

// The fifteen round keys, bytes in state order (column-major).
RoundKeys expandKey(const Key256& key);

// MixColumns coefficient of input row `row` for output row `outRow`.
std::uint8_t mixColumnsCoefficient(int outRow, int row);

}  // namespace launcher::cipher::generator
