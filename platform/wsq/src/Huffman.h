// Canonical Huffman tables (code-length counts and values, as stored in a
// DHT segment), bit-level reading of entropy-coded data with byte stuffing,
// and the mapping between symbols and quantised coefficients.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace wsq::detail {

struct HuffmanTable {
  std::array<std::uint8_t, 16> counts{};  // codes of length 1..16
  std::vector<std::uint8_t> values;
};

// Builds the code words of a table; throws when the counts overflow the
// code space.
struct HuffmanCodes {
  explicit HuffmanCodes(const HuffmanTable& tableA);
  std::array<std::int32_t, 17> minCode{};
  std::array<std::int32_t, 17> maxCode{};  // -1: no code of that length
  std::array<std::int32_t, 17> firstIndex{};
  std::vector<std::uint8_t> values;
  std::array<std::uint16_t, 256> codeOf{};
  std::array<std::uint8_t, 256> lengthOf{};  // 0: symbol has no code
};

// Decodes the quantised coefficients of one block: entropy-coded bytes
// (stuffed, possibly cut by restart markers) up to the next other marker.
// Appends exactly expectedA coefficients to outA; returns the offset of the
// marker that ends the block.
std::size_t decodeBlock(std::span<const std::uint8_t> dataA, std::size_t startA,
                        const HuffmanCodes& codesA, std::size_t expectedA,
                        std::vector<std::int32_t>& outA);

// Symbols of the coefficient alphabet.
namespace symbol {
inline constexpr int kMaxZeroRun = 100;  // 1..100: run of that many zeros
inline constexpr int kPositive8 = 101;
inline constexpr int kNegative8 = 102;
inline constexpr int kPositive16 = 103;
inline constexpr int kNegative16 = 104;
inline constexpr int kZeroRun8 = 105;
inline constexpr int kZeroRun16 = 106;
inline constexpr int kValueBias = 180;  // 107..254: value = symbol - 180
inline constexpr int kMinDirect = -73;
inline constexpr int kMaxDirect = 74;
}  // namespace symbol

}  // namespace wsq::detail
