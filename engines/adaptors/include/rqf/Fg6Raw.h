// Engine-7 (FG envelope version 6) finger templates to raw generation-5
// templates in the 8-neighbour form, read straight from the envelope: its
// own envelope check, minutia section reader and the sector search.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <span>

namespace rqf {

// 20 + 60 x 255 bytes plus the working buffer's 8 spare bytes.
inline constexpr int kFg5RawMaxSize = 15328;
inline constexpr int kFg5RawMaxMinutiae = 255;

// Converts the envelope into dst (20 + 60 n bytes) and sets *outLen.
// Returns 0; -4 when the envelope is not valid (magic 'F' 'G', version 6,
// CRC-32 of the 21 header bytes); -3 when the template cannot be converted:
// a template length outside 88..122,880 or past the buffer, sections past
// the template length, a minutia section that does not unpack exactly,
// more records than the header's count or than 255, or (sub-versions 0
// and 1) a neighbour table past the buffer. On failure dst and *outLen are
// untouched.
// REQUIRES: dst holds kFg5RawMaxSize bytes.
int ConvertFG6ToFG5Raw(std::span<const std::uint8_t> envelope, std::uint8_t* dst, int* outLen);

// The same for an envelope whose buffer holds what its headers state: 8 +
// the template length, plus 16 bytes per counted minutia for sub-versions
// 0 and 1.
int ConvertFG6ToFG5Raw(const std::uint8_t* envelope, std::uint8_t* dst, int* outLen);

}  // namespace rqf
