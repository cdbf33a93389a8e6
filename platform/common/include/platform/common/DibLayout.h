// The layout of the 8-bit grey DIBs the fingerprint engines take and give:
// a 40-byte info header, a 256-entry palette, then rows padded to 4 bytes.
#pragma once

#include <cstddef>

namespace platform::dib {

inline constexpr std::size_t kHeaderBytes = 40;
inline constexpr std::size_t kPaletteBytes = 256 * 4;
inline constexpr std::size_t kPrefixBytes = kHeaderBytes + kPaletteBytes;  // 1064: where the rows start

}  // namespace platform::dib
