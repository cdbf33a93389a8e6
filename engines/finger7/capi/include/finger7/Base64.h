// Base64 as Type-9 text carries images: lines of 72 characters, each ended by
// LF; decoding skips every character outside the alphabet.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace finger7 {

std::string EncodeBase64(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> DecodeBase64(std::string_view text);

}  // namespace finger7
