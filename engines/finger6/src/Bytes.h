// Little- and big-endian field access of the engine's headers and records,
// widened to 32 bits as the engine's arithmetic expects.
#pragma once

#include <cstdint>

#include "platform/common/ByteOrder.h"

namespace finger6 {

inline std::uint32_t ReadU16(const std::uint8_t* at) { return platform::bytes::readU16(at); }
inline std::uint32_t ReadU32(const std::uint8_t* at) { return platform::bytes::readU32(at); }
inline std::uint32_t ReadU16BE(const std::uint8_t* at) { return platform::bytes::readU16BE(at); }
inline std::uint32_t ReadU32BE(const std::uint8_t* at) { return platform::bytes::readU32BE(at); }
inline void WriteU16(std::uint8_t* at, std::uint32_t v) { platform::bytes::writeU16(at, v); }
inline void WriteU32(std::uint8_t* at, std::uint32_t v) { platform::bytes::writeU32(at, v); }
inline void WriteU16BE(std::uint8_t* at, std::uint32_t v) { platform::bytes::writeU16BE(at, v); }
inline void WriteU32BE(std::uint8_t* at, std::uint32_t v) { platform::bytes::writeU32BE(at, v); }

}  // namespace finger6
