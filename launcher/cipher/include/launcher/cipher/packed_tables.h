// Layout of the white-box AES-256 tables, shared by the table generator and the cipher.
//
// The generator folds the round keys into four tables with random internal
// encodings and writes them, packed into 32-bit words, as program constants.
// The cipher unpacks them into its working tables once. Read-only data; safe
// for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace launcher::cipher {

inline constexpr int kRounds = 14;                 // AES-256
inline constexpr int kMixedRounds = kRounds - 1;   // rounds with MixColumns
inline constexpr int kBlockBytes = 16;
inline constexpr int kXorLevels = 3;               // four words are folded by three levels of XOR
inline constexpr int kXorTablesPerWord = 8 * kXorLevels;  // one table per nibble and level
inline constexpr int kXorStages = 2;               // after the T-boxes and after the mixing bijections

inline constexpr std::size_t kByteTableEntries = 256;
inline constexpr std::size_t kTyBoxWords = std::size_t{kMixedRounds} * kBlockBytes * kByteTableEntries;
inline constexpr std::size_t kMixWords = kTyBoxWords;
inline constexpr std::size_t kXorTableCount = std::size_t{kMixedRounds} * kXorStages * 4 * kXorTablesPerWord;
inline constexpr std::size_t kXorWords = kXorTableCount * kByteTableEntries / 8;  // eight nibbles a word
inline constexpr std::size_t kLastRoundWords = kBlockBytes * kByteTableEntries / 4;  // four bytes a word

// Entry e of XOR table t is nibble (e % 8) of word (t * 256 + e) / 8; entry e of
// last-round table p is byte (e % 4), little-endian, of word (p * 256 + e) / 4.
struct PackedTables {
  std::span<const std::uint32_t, kTyBoxWords> tyBoxes;        // [round][position][byte]
  std::span<const std::uint32_t, kMixWords> mixBijections;    // [round][position][byte]
  std::span<const std::uint32_t, kXorWords> xorTables;        // [round][stage][column][table][byte]
  std::span<const std::uint32_t, kLastRoundWords> lastRound;  // [position][byte]
};

// The state position whose byte lands at `position` after ShiftRows (column-major state).
constexpr int shiftRowsSource(int position) {
  const int row = position % 4;
  const int column = position / 4;
  return row + 4 * ((column + row) % 4);
}

}  // namespace launcher::cipher
