#include "table_builder.h"

#include <openssl/crypto.h>

#include <array>

#include "encodings.h"
#include "random_source.h"

namespace launcher::cipher::generator {

namespace {

using StateEncoding = std::array<ByteEncoding, kBlockBytes>;
using ColumnEncodings = std::array<WordEncoding, 4>;

std::size_t byteTableIndex(int round, int position, int entry) {
  return (std::size_t{static_cast<std::size_t>(round)} * kBlockBytes + position) * kByteTableEntries +
         entry;
}

std::uint8_t byteOf(std::uint32_t word, int index) {
  return static_cast<std::uint8_t>(word >> (8 * index));
}

class TableBuilder {
 public:
  TableBuilder(const Key256& key, RandomSource& random)
      : roundKeys_(expandKey(key)), random_(random) {
    tables_.tyBoxes.resize(kTyBoxWords);
    tables_.mixBijections.resize(kMixWords);
    xorEntries_.resize(kXorTableCount * kByteTableEntries);
  }
  ~TableBuilder() { OPENSSL_cleanse(roundKeys_.data(), sizeof(roundKeys_)); }
  TableBuilder(const TableBuilder&) = delete;
  TableBuilder& operator=(const TableBuilder&) = delete;

  GeneratedTables build() {
    // The cipher's input and output are plain AES blocks: no outer encodings.
    StateEncoding state;
    state.fill(ByteEncoding::identity());
    for (int round = 0; round < kMixedRounds; ++round) state = buildMixedRound(round, state);
    buildLastRound(state);
    packXorTables();
    return std::move(tables_);
  }

 private:
  RoundKeys roundKeys_;
  RandomSource& random_;
  GeneratedTables tables_;
  std::vector<std::uint8_t> xorEntries_;

  StateEncoding buildMixedRound(int round, const StateEncoding& in) {
    StateEncoding next;
    for (int column = 0; column < 4; ++column) {
      const BitMatrix mixing = BitMatrix::randomInvertible(32, random_);
      const WordEncoding mixed =
          buildXorTree(round, 0, column, buildTyBoxes(round, column, in, mixing));
      for (int row = 0; row < 4; ++row) {
        ByteEncoding& out = next[4 * column + row];
        out.mixing = BitMatrix::randomInvertible(8, random_);
        out.mixingInverse = *out.mixing.inverse();
      }
      const ColumnEncodings unmixed =
          buildMixBijections(round, column, mixed, *mixing.inverse(), next);
      const WordEncoding result = buildXorTree(round, 1, column, unmixed);
      for (int row = 0; row < 4; ++row) {
        next[4 * column + row].low = result.nibbles[2 * row];
        next[4 * column + row].high = result.nibbles[2 * row + 1];
      }
    }
    return next;
  }

  // T-box and MixColumns column of each byte of one output column, under the
  // column's 32-bit mixing bijection.
  ColumnEncodings buildTyBoxes(int round, int column, const StateEncoding& in,
                               const BitMatrix& mixing) {
    ColumnEncodings out;
    for (int row = 0; row < 4; ++row) {
      const int position = 4 * column + row;
      const int source = shiftRowsSource(position);
      out[row] = WordEncoding::random(random_);
      for (int entry = 0; entry < 256; ++entry) {
        const std::uint8_t substituted =
            sbox(static_cast<std::uint8_t>(in[source].decode(static_cast<std::uint8_t>(entry)) ^
                                           roundKeys_[round][source]));
        std::uint32_t word = 0;
        for (int outRow = 0; outRow < 4; ++outRow) {
          word |= std::uint32_t{gfMultiply(mixColumnsCoefficient(outRow, row), substituted)}
                  << (8 * outRow);
        }
        tables_.tyBoxes[byteTableIndex(round, position, entry)] = out[row].encode(mixing.apply(word));
      }
    }
    return out;
  }

  // Removes the column's mixing bijection byte by byte and puts the next round's
  // byte mixing bijections in its place.
  ColumnEncodings buildMixBijections(int round, int column, const WordEncoding& in,
                                     const BitMatrix& unmixing, const StateEncoding& next) {
    ColumnEncodings out;
    for (int row = 0; row < 4; ++row) {
      out[row] = WordEncoding::random(random_);
      for (int entry = 0; entry < 256; ++entry) {
        const std::uint32_t part = std::uint32_t{in.decodeByte(row, static_cast<std::uint8_t>(entry))}
                                   << (8 * row);
        const std::uint32_t plain = unmixing.apply(part);
        std::uint32_t word = 0;
        for (int outRow = 0; outRow < 4; ++outRow) {
          word |= next[4 * column + outRow].mixing.apply(byteOf(plain, outRow)) << (8 * outRow);
        }
        tables_.mixBijections[byteTableIndex(round, 4 * column + row, entry)] = out[row].encode(word);
      }
    }
    return out;
  }

  // Three levels of nibble XOR tables folding four encoded words into one.
  WordEncoding buildXorTree(int round, int stage, int column, const ColumnEncodings& in) {
    const std::size_t first =
        ((std::size_t{static_cast<std::size_t>(round)} * kXorStages + stage) * 4 + column) *
        kXorTablesPerWord;
    WordEncoding out;
    for (int n = 0; n < 8; ++n) {
      const NibbleEncoding low = NibbleEncoding::random(random_);
      const NibbleEncoding high = NibbleEncoding::random(random_);
      out.nibbles[n] = NibbleEncoding::random(random_);
      fillXorTable(first + n, in[0].nibbles[n], in[1].nibbles[n], low);
      fillXorTable(first + 8 + n, in[2].nibbles[n], in[3].nibbles[n], high);
      fillXorTable(first + 16 + n, low, high, out.nibbles[n]);
    }
    return out;
  }

  void fillXorTable(std::size_t table, const NibbleEncoding& left, const NibbleEncoding& right,
                    const NibbleEncoding& out) {
    for (int entry = 0; entry < 256; ++entry) {
      xorEntries_[table * kByteTableEntries + entry] =
          out.forward[left.inverse[entry >> 4] ^ right.inverse[entry & 0xF]];
    }
  }

  void buildLastRound(const StateEncoding& in) {
    tables_.lastRound.assign(kLastRoundWords, 0);
    for (int position = 0; position < kBlockBytes; ++position) {
      const int source = shiftRowsSource(position);
      for (int entry = 0; entry < 256; ++entry) {
        const std::uint8_t value = static_cast<std::uint8_t>(
            sbox(static_cast<std::uint8_t>(in[source].decode(static_cast<std::uint8_t>(entry)) ^
                                           roundKeys_[kRounds - 1][source])) ^
            roundKeys_[kRounds][position]);
        const std::size_t index = std::size_t{static_cast<std::size_t>(position)} * 256 + entry;
        tables_.lastRound[index / 4] |= std::uint32_t{value} << (8 * (index % 4));
      }
    }
  }

  void packXorTables() {
    tables_.xorTables.assign(kXorWords, 0);
    for (std::size_t index = 0; index < xorEntries_.size(); ++index) {
      tables_.xorTables[index / 8] |= std::uint32_t{xorEntries_[index]} << (4 * (index % 8));
    }
  }
};

}  // namespace

GeneratedTables buildTables(const Key256& key, RandomSource& random) {
  return TableBuilder(key, random).build();
}

}  // namespace launcher::cipher::generator
