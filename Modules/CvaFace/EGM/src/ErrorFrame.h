// The core frame (core/Throw.h) as this library's classes throw it: the
// source is the compiler's file name without its extension (the core
// exception keeps its last three components: "EGM/src/Graph"), as callers
// of this library expect, unless the origin names one. A call that passes an
// ErrorOrigin is written kqegm::, since argument lookup also finds the core's.
#pragma once

#include "core/KQtypes.h"
#include "core/Throw.h"

#include <source_location>
#include <string>

namespace kqegm {

constexpr kqxcp::ErrorOrigin stemmed(kqxcp::ErrorOrigin originA) {
  originA.sourceStem = true;
  return originA;
}

// REQUIRES: revisionA null or a text that lives as long as the program.
[[noreturn]] inline void throwError(const std::string& messageA, const char* revisionA,
                                    std::source_location whereA = std::source_location::current()) {
  kqxcp::throwError(messageA, revisionA, stemmed({}), whereA);
}
[[noreturn]] inline void throwError(const std::string& messageA, const char* revisionA,
                                    const kqxcp::ErrorOrigin& originA,
                                    std::source_location whereA = std::source_location::current()) {
  kqxcp::throwError(messageA, revisionA, stemmed(originA), whereA);
}
[[noreturn]] inline void throwIOError(const std::string& messageA, const char* revisionA,
                                      const kqxcp::ErrorOrigin& originA = {},
                                      std::source_location whereA = std::source_location::current()) {
  kqxcp::throwIOError(messageA, revisionA, stemmed(originA), whereA);
}
// An IOException with an error code callers test (400: corrupt graph stream).
[[noreturn]] inline void throwCodedIOError(const std::string& messageA, const char* revisionA, KQuint32 codeA,
                                           const kqxcp::ErrorOrigin& originA = {},
                                           std::source_location whereA = std::source_location::current()) {
  kqxcp::throwCodedIOError(messageA, revisionA, codeA, stemmed(originA), whereA);
}

}  // namespace kqegm
