// Little- and big-endian field access of the engine's headers and records.
#pragma once

#include <cstdint>

namespace finger6 {

inline std::uint32_t ReadU16(const std::uint8_t* at) { return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8; }
inline std::uint32_t ReadU32(const std::uint8_t* at) { return ReadU16(at) | ReadU16(at + 2) << 16; }
inline void WriteU16(std::uint8_t* at, std::uint32_t v) {
  at[0] = std::uint8_t(v);
  at[1] = std::uint8_t(v >> 8);
}
inline void WriteU32(std::uint8_t* at, std::uint32_t v) {
  WriteU16(at, v);
  WriteU16(at + 2, v >> 16);
}

inline std::uint32_t ReadU16BE(const std::uint8_t* at) { return std::uint32_t(at[0]) << 8 | at[1]; }
inline std::uint32_t ReadU32BE(const std::uint8_t* at) { return ReadU16BE(at) << 16 | ReadU16BE(at + 2); }
inline void WriteU16BE(std::uint8_t* at, std::uint32_t v) {
  at[0] = std::uint8_t(v >> 8);
  at[1] = std::uint8_t(v);
}
inline void WriteU32BE(std::uint8_t* at, std::uint32_t v) {
  WriteU16BE(at, v >> 16);
  WriteU16BE(at + 2, v);
}

}  // namespace finger6
