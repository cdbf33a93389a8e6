// The Blowfish key of enciphered configuration files: a setting of the
// build, taken from the key file the build names (CVACORE_CONFIG_KEY_FILE).
// Never logged or shown.
#pragma once

#include <string>

namespace kqutl {

const std::string& configurationKey();

}  // namespace kqutl
