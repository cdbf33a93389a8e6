// Reads a 256-bit key setting from a key file: 64 hexadecimal digits, blanks
// and line ends ignored. Errors name the file, never its content.
#pragma once

#include <filesystem>

#include "aes_reference.h"

namespace launcher::cipher::generator {

// Throws std::runtime_error when the file cannot be read or is not a key.
Key256 readKeyFile(const std::filesystem::path& path);

}  // namespace launcher::cipher::generator
