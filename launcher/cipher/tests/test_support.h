// Helpers shared by the cipher tests: hex, OpenSSL's AES-256-CFB as the reference, files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "aes_reference.h"

namespace launcher::cipher::testing {

using Bytes = std::vector<std::uint8_t>;
using Iv = std::array<std::uint8_t, 16>;

Bytes fromHex(std::string_view hex);

// Deterministic filler so failures are reproducible.
Bytes patternBytes(std::size_t length, std::uint32_t seed);

enum class Mode { kEncrypt, kDecrypt };
Bytes openSslCfb(const generator::Key256& key, const Iv& iv, const Bytes& input, Mode mode);

Bytes readFileBytes(const std::filesystem::path& path);

}  // namespace launcher::cipher::testing
