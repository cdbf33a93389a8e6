// The core frame (core/Throw.h) as this library's classes throw it: the
// source is the compiler's file name without its extension (the core
// exception keeps its last three components: "EGM/src/Graph") unless the
// origin names one. Function, line and revision text as in the core frame.
#pragma once

#include "core/KQtypes.h"
#include "core/Throw.h"

#include <source_location>
#include <string>

namespace kqegm {

// REQUIRES: revisionA null or a text that lives as long as the program.
[[noreturn]] void throwError(const std::string& messageA, const char* revisionA,
                             std::source_location whereA = std::source_location::current());
[[noreturn]] void throwError(const std::string& messageA, const char* revisionA, const kqxcp::ErrorOrigin& originA,
                             std::source_location whereA = std::source_location::current());
[[noreturn]] void throwIOError(const std::string& messageA, const char* revisionA,
                               const kqxcp::ErrorOrigin& originA = {},
                               std::source_location whereA = std::source_location::current());
// An IOException with an error code callers test (400: corrupt graph
// stream), which the core frame does not carry.
[[noreturn]] void throwCodedIOError(const std::string& messageA, const char* revisionA, KQuint32 codeA,
                                    const kqxcp::ErrorOrigin& originA = {},
                                    std::source_location whereA = std::source_location::current());

}  // namespace kqegm
