// The bit-packed record sections of the native template body: eight 4-bit
// field widths, then per record x, y, type, byte 9 (less 24), bytes 10-13,
// least significant bit first. Stateless.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace finger6 {

inline constexpr std::size_t kUnpackedRecordSize = 14;  // i32 x, i32 y, bytes 8-13

// Appends the n low bits of value, least significant first; a byte is set to
// 0 when its first bit is written.
void PutBits(std::uint8_t* out, std::size_t& byteIndex, int& bitIndex, std::uint32_t value, int n);

// Packs 14-byte records with the given widths (the widths word first);
// returns the section's length in bytes.
std::size_t PackIntegrals(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> records, std::size_t count,
                          const std::array<int, 8>& widths);

inline constexpr int kUnpackDamaged = -8;

// Unpacks a section of `length` bytes into at most `capacity` 14-byte records
// (x, y, type, byte 9 + 24, byte 10, byte 11); the record count, 0 for an
// empty section or one holding the widths only, or -8 when the stream is too
// short, does not end where its length says, or holds more than capacity.
int UnpackBitFields(std::span<std::uint8_t> records, std::size_t capacity, std::span<const std::uint8_t> stream);

}  // namespace finger6
