// The FG envelopes around engine templates: the version-6 envelope (8 bytes,
// CRC-32 of the 21-byte template header), its 32-byte trailer, and the older
// version-5 envelope around FG5 records. Readers take the input's length and
// never look past it. Stateless; safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace finger7 {

inline constexpr std::size_t kEnvelopeSize = 8;
inline constexpr std::size_t kTemplateHeaderSize = 21;
inline constexpr std::size_t kFG5HeaderSize = 20;
inline constexpr std::size_t kTrailerSize = 32;
// Largest template any driver writes; every length read from a template is
// held to it before it is used.
inline constexpr std::uint32_t kMaxTemplateLength = 122880;

std::uint32_t ChecksumFG6Header(const std::uint8_t* header21);
std::uint32_t ChecksumFG5Header(const std::uint8_t* header20);

// Envelopes the payload at the start of buffer (at least 21 bytes) in place;
// a version or sub-version whose low byte is 0xFF writes 6 or 3. Returns the
// new length, 0 when the payload is shorter than its header.
std::size_t PrependFG6Envelope(std::vector<std::uint8_t>& buffer, int version = -1, int subVersion = -1);

// The payload (envelope + 8) when magic, version 6 and checksum hold, else null.
const std::uint8_t* FindFG6Payload(std::span<const std::uint8_t> envelope);
const std::uint8_t* FindFG6PayloadVersion(std::span<const std::uint8_t> envelope, int* version, int* subVersion);

// Appends the 32-byte trailer; returns the new length.
std::size_t AppendFG63Trailer(std::vector<std::uint8_t>& buffer, int width, int height, int resolution);

struct TrailerFields {
  int width = 0;
  int height = 0;
  int resolution = 0;
};
// Reads the trailer behind the template that the envelope's payload names:
// false when the template length exceeds the cap, the trailer lies outside the
// input or its tag is not 8.
bool ReadFG63Trailer(std::span<const std::uint8_t> envelope, TrailerFields& out);

// Flips the sub-version 2 -> 3 (FG63) or 3 -> 2 (FG62): 0, or -1 bad magic,
// -2 version not 6, -3 wrong sub-version.
int SetFG63SubVersion(std::span<std::uint8_t> envelope);
int SetFG62SubVersion(std::span<std::uint8_t> envelope);

// Envelopes an FG5 record (at least 20 bytes) in place with version 5,
// sub-version 4 and a big-endian checksum.
void PrependFG54Envelope(std::vector<std::uint8_t>& record);
// The record behind a valid version-5 envelope, else the input unchanged
// (read then as a bare record). The input is held to the template cap.
std::span<const std::uint8_t> SkipFG54Envelope(std::span<const std::uint8_t> data);

}  // namespace finger7
