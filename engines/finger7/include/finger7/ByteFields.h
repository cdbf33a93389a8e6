// Little- and big-endian field access for the engine's stored formats. Fields
// are read and written one by one; callers check bounds before calling.
#pragma once

#include <cstdint>

#include "platform/common/ByteOrder.h"

namespace finger7 {

inline std::uint16_t ReadU16(const std::uint8_t* p) { return platform::bytes::readU16(p); }
inline std::int16_t ReadI16(const std::uint8_t* p) { return platform::bytes::readI16(p); }
inline std::uint32_t ReadU32(const std::uint8_t* p) { return platform::bytes::readU32(p); }
inline std::int32_t ReadI32(const std::uint8_t* p) { return platform::bytes::readI32(p); }
inline std::uint16_t ReadU16BE(const std::uint8_t* p) { return platform::bytes::readU16BE(p); }
inline std::uint32_t ReadU32BE(const std::uint8_t* p) { return platform::bytes::readU32BE(p); }
inline void WriteU16(std::uint8_t* p, std::uint32_t v) { platform::bytes::writeU16(p, v); }
inline void WriteU32(std::uint8_t* p, std::uint32_t v) { platform::bytes::writeU32(p, v); }
inline void WriteU16BE(std::uint8_t* p, std::uint32_t v) { platform::bytes::writeU16BE(p, v); }
inline void WriteU32BE(std::uint8_t* p, std::uint32_t v) { platform::bytes::writeU32BE(p, v); }

}  // namespace finger7
