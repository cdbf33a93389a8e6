#include "launcher/cipher/white_box_aes.h"

#include <cstring>

#include "launcher/cipher/packed_tables.h"

namespace launcher::cipher {

using ByteTable = std::uint8_t[kByteTableEntries];
using WordTable = std::uint32_t[kByteTableEntries];

struct WhiteBoxAes::Tables {
  WordTable tyBoxes[kMixedRounds][kBlockBytes];
  WordTable mixBijections[kMixedRounds][kBlockBytes];
  ByteTable xorTables[kMixedRounds][kXorStages][4][kXorTablesPerWord];
  ByteTable lastRound[kBlockBytes];
};

namespace {

void unpackNibbles(std::span<const std::uint32_t> words, std::uint8_t* out) {
  for (std::size_t entry = 0; entry < words.size() * 8; ++entry) {
    out[entry] = static_cast<std::uint8_t>((words[entry / 8] >> (4 * (entry % 8))) & 0xF);
  }
}

void unpackBytes(std::span<const std::uint32_t> words, std::uint8_t* out) {
  for (std::size_t entry = 0; entry < words.size() * 4; ++entry) {
    out[entry] = static_cast<std::uint8_t>(words[entry / 4] >> (8 * (entry % 4)));
  }
}

std::uint32_t nibble(std::uint32_t word, int index) { return (word >> (4 * index)) & 0xF; }

// Folds four encoded words into one through three levels of nibble XOR tables.
std::uint32_t xorWords(const ByteTable* tables, const std::uint32_t* words) {
  std::uint32_t result = 0;
  for (int n = 0; n < 8; ++n) {
    const std::uint32_t low = tables[n][nibble(words[0], n) << 4 | nibble(words[1], n)];
    const std::uint32_t high = tables[8 + n][nibble(words[2], n) << 4 | nibble(words[3], n)];
    result |= std::uint32_t{tables[16 + n][low << 4 | high]} << (4 * n);
  }
  return result;
}

}  // namespace

WhiteBoxAes::WhiteBoxAes(const PackedTables& packed) : tables_(std::make_unique<Tables>()) {
  static_assert(sizeof(Tables::tyBoxes) == kTyBoxWords * 4);
  static_assert(sizeof(Tables::mixBijections) == kMixWords * 4);
  static_assert(sizeof(Tables::xorTables) == kXorWords * 8);
  static_assert(sizeof(Tables::lastRound) == kLastRoundWords * 4);
  std::memcpy(tables_->tyBoxes, packed.tyBoxes.data(), sizeof(tables_->tyBoxes));
  std::memcpy(tables_->mixBijections, packed.mixBijections.data(), sizeof(tables_->mixBijections));
  unpackNibbles(packed.xorTables, &tables_->xorTables[0][0][0][0][0]);
  unpackBytes(packed.lastRound, &tables_->lastRound[0][0]);
}

WhiteBoxAes::~WhiteBoxAes() = default;

void WhiteBoxAes::mixedRound(int round, std::uint8_t* state) const {
  std::uint8_t next[kBlockBytes];
  for (int column = 0; column < 4; ++column) {
    std::uint32_t words[4];
    for (int row = 0; row < 4; ++row) {
      const int position = 4 * column + row;
      words[row] = tables_->tyBoxes[round][position][state[shiftRowsSource(position)]];
    }
    const std::uint32_t mixed = xorWords(tables_->xorTables[round][0][column], words);
    for (int row = 0; row < 4; ++row) {
      words[row] = tables_->mixBijections[round][4 * column + row][(mixed >> (8 * row)) & 0xFF];
    }
    const std::uint32_t encoded = xorWords(tables_->xorTables[round][1][column], words);
    for (int row = 0; row < 4; ++row) {
      next[4 * column + row] = static_cast<std::uint8_t>(encoded >> (8 * row));
    }
  }
  std::memcpy(state, next, kBlockBytes);
}

void WhiteBoxAes::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  std::uint8_t state[kBlockBytes];
  std::memcpy(state, in, kBlockBytes);
  for (int round = 0; round < kMixedRounds; ++round) {
    mixedRound(round, state);
  }
  for (int position = 0; position < kBlockBytes; ++position) {
    out[position] = tables_->lastRound[position][state[shiftRowsSource(position)]];
  }
}

std::span<const std::byte> WhiteBoxAes::workingTables() const {
  return {reinterpret_cast<const std::byte*>(tables_.get()), sizeof(Tables)};
}

}  // namespace launcher::cipher
