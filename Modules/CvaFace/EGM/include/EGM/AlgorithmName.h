// Text names of the framework's template algorithm codes.
#pragma once

#include <string>

namespace kqfrc {

// "unknown" for a code without a name.
std::string algorithmName(unsigned codeA);

}  // namespace kqfrc
