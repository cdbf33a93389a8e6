// The rethrow convention of the data model's public operations: whatever a
// callee throws leaves the operation as one kqxcp::Exception whose text names
// the kind of what was caught ("kqxcp caught: ", "std exc caught: ", ...)
// followed by its text. Thrown through the core frame (core/Throw.h), which
// the framework also throws its own errors with.
#pragma once

#include "core/Throw.h"

#include <source_location>
#include <string>

namespace wtidy::detail {

// To be called inside a catch block: rethrows the exception in flight with
// its kind as prefix and the code 0xFFFFFFFF.
[[noreturn]] void rethrowCaught(const char* revisionA, const kqxcp::ErrorOrigin& originA = {},
                                std::source_location whereA = std::source_location::current());

// The descriptor list's form: "\nkqxcp caught: " keeping the caught code,
// "\nstd::exc caught: ", "\nint exc caught: " and "\nunknown exc caught."
// with code otherCodeA, after the context text.
[[noreturn]] void rethrowCaughtWithLineBreak(const char* revisionA, const std::string& contextA = std::string(),
                                             unsigned otherCodeA = 0, const kqxcp::ErrorOrigin& originA = {},
                                             std::source_location whereA = std::source_location::current());

}  // namespace wtidy::detail
