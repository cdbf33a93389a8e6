// The matcher's exceptions: source "EGM/src/EGMatch", code 0xFFFFFFFF.
#pragma once

#include "core/Exception.h"

#include <string>

namespace kqegm::egmatch {

// The similarity of a graph no move has placed.
constexpr double notMatchedC = -1000.0;
constexpr const char* matchRevisionC = "$Revision: 1.47 $";

[[noreturn]] inline void matchFailure(const std::string& textA, unsigned lineA, const char* functionA,
                              const char* revisionA = matchRevisionC) {
  throw kqxcp::Exception(textA.c_str(), "EGM/src/EGMatch", lineA, functionA, revisionA, kqxcp::Exception::noCodeC);
}

}  // namespace kqegm::egmatch
