// The unpacked template layout: template header, finger header, integrals,
// 527-byte minutia records and the quality map, and the finders into it.
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace finger7 {

inline constexpr std::size_t kUnpackedMinutiaSize = 527;

// Unpacks the template in `in` (header, finger part) into out; *size holds
// out's capacity and receives the unpacked size. The template length word
// must lie in 56..122,880 and inside `in`, and the finger part's length word
// must be the template length less 21. Returns 0, -2 (format letter neither
// 'I' nor 'M', output complete), -3, -4, -6, -7, -8, -102..-106 or -109.
int DecompressVuntaTemplate(std::span<const std::uint8_t> in, std::uint8_t* out, std::int32_t* size);
// The same behind a version-6 envelope; -1 when the envelope is not valid.
int DecompressFG6Template(std::span<const std::uint8_t> envelope, std::uint8_t* out, std::int32_t* size);

std::uint8_t* FindVuntaIntegrals(std::uint8_t* unpacked, std::int16_t* count);
std::uint8_t* FindVuntaMinutiae(std::uint8_t* unpacked, std::int16_t* count);
std::uint8_t* FindVuntaQualityMap(std::uint8_t* unpacked, std::int16_t* across, std::int16_t* down);

}  // namespace finger7
