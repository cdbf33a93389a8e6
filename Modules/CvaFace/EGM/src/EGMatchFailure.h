// The matcher's exceptions: source "EGM/src/EGMatch", code 0xFFFFFFFF.
#pragma once

#include "ErrorFrame.h"

#include <source_location>
#include <string>

namespace kqegm::egmatch {

// The similarity of a graph no move has placed.
constexpr double notMatchedC = -1000.0;
constexpr const char* matchRevisionC = "$Revision: 1.47 $";

// The function and line of whereA; placed as callers and logs know it: one
// source for all of the matcher's files.
[[noreturn]] inline void matchFailure(const std::string& textA,
                                      std::source_location whereA = std::source_location::current(),
                                      const char* revisionA = matchRevisionC) {
  kqegm::throwError(textA, revisionA, {.source = "EGM/src/EGMatch"}, whereA);
}

}  // namespace kqegm::egmatch
