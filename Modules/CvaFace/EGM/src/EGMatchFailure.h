// The matcher's exceptions: source "EGM/src/EGMatch", code 0xFFFFFFFF.
#pragma once

#include "ErrorFrame.h"

#include <string>

namespace kqegm::egmatch {

// The similarity of a graph no move has placed.
constexpr double notMatchedC = -1000.0;
constexpr const char* matchRevisionC = "$Revision: 1.47 $";

// Named after the move and placed as callers and logs know it.
[[noreturn]] inline void matchFailure(const std::string& textA, unsigned lineA, const char* functionA,
                                      const char* revisionA = matchRevisionC) {
  kqegm::throwError(textA, revisionA, {.function = functionA, .source = "EGM/src/EGMatch", .line = lineA});
}

}  // namespace kqegm::egmatch
