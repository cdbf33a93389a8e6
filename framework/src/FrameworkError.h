// Throwing framework exceptions from the data model, and the rethrow
// convention of its public operations: whatever a callee throws leaves the
// operation as one kqxcp::Exception whose text names the kind of what was
// caught ("kqxcp caught: ", "std exc caught: ", ...) followed by its text.
#pragma once

#include "core/Exception.h"

#include <string>

namespace wtidy::detail {

[[noreturn]] void throwError(const std::string& messageA, const char* fileA, unsigned lineA,
                             const char* functionA, const char* revisionA,
                             unsigned codeA = kqxcp::Exception::noCodeC);

// To be called inside a catch block: rethrows the exception in flight with
// its kind as prefix and the code 0xFFFFFFFF.
[[noreturn]] void rethrowCaught(const char* fileA, unsigned lineA, const char* functionA,
                                const char* revisionA);

// The descriptor list's form: "\nkqxcp caught: " keeping the caught code,
// "\nstd::exc caught: ", "\nint exc caught: " and "\nunknown exc caught."
// with code otherCodeA.
[[noreturn]] void rethrowCaughtWithLineBreak(const char* fileA, unsigned lineA,
                                             const char* functionA, const char* revisionA,
                                             const std::string& contextA = std::string(),
                                             unsigned otherCodeA = 0);

}  // namespace wtidy::detail

// Each source file defines its own revisionC.
#define WT_THROW(message, function) \
  ::wtidy::detail::throwError((message), __FILE__, __LINE__, (function), revisionC)
#define WT_THROW_CODE(message, function, code) \
  ::wtidy::detail::throwError((message), __FILE__, __LINE__, (function), revisionC, (code))
#define WT_RETHROW(function) ::wtidy::detail::rethrowCaught(__FILE__, __LINE__, (function), revisionC)
#define WT_RETHROW_WITH_LINE_BREAK(function) \
  ::wtidy::detail::rethrowCaughtWithLineBreak(__FILE__, __LINE__, (function), revisionC)
// As above with a context text in front of the caught kind.
#define WT_RETHROW_WITH_CONTEXT(context, function) \
  ::wtidy::detail::rethrowCaughtWithLineBreak(__FILE__, __LINE__, (function), revisionC, (context))
