// Throwing from the command engine: every exception is a kqxcp::Exception
// with the error code 0xFFFFFFFF (-1), the qualified function and the
// source position; each source file passes its own revision text.
#pragma once

#include "core/Exception.h"

#include <string>

namespace kqcmd::detail {

[[noreturn]] void throwError(const std::string& messageA, const char* fileA, unsigned lineA, const char* functionA,
                             const char* revisionA);

// The full text of a framework exception (empty when it holds none).
std::string fullText(const kqxcp::Exception& exceptionA);

}  // namespace kqcmd::detail

#define KQCMD_THROW(message, function, revision) \
  ::kqcmd::detail::throwError((message), __FILE__, __LINE__, (function), (revision))
