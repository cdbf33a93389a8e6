// The Blowfish key of enciphered face scripts: a setting of the build, taken
// from the key file the build names (CVAFACE_SCRIPT_KEY_FILE). Never logged.
#pragma once

#include <string>

namespace kqcmd {

const std::string& scriptKey();

}  // namespace kqcmd
