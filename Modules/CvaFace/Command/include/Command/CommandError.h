// Throwing from the face commands and the engine: the frame of core/Throw.h
// (code -1, the compiler's source, line and qualified function name, the
// caller's revision text), under the engine's namespace.
#pragma once

#include "core/Throw.h"

#include <string>

namespace kqcmd {

using kqxcp::ErrorOrigin;
using kqxcp::qualifiedName;
using kqxcp::throwError;
using kqxcp::throwIOError;

namespace detail {

// The full text of a framework exception (empty when it holds none).
std::string fullText(const kqxcp::Exception& exceptionA);

}  // namespace detail
}  // namespace kqcmd
