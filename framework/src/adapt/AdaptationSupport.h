// The adaptation's error convention: its own failures carry the code -1 and
// the framework's version text; every public operation runs its body under
// the catch-all wrapper, so whatever is thrown below leaves as one
// kqxcp::Exception naming the operation.
#pragma once

#include "../FrameworkError.h"
#include "core/CorvanaInformation.h"

#include <source_location>
#include <string>

namespace wtcva::adaptation {

[[noreturn]] inline void fail(const std::string& messageA, const char* functionA,
                              std::source_location whereA = std::source_location::current()) {
  kqxcp::throwError(messageA, kqutl::CorvanaInformation::corvanaVersionS, kqxcp::knownAs(functionA), whereA);
}

template <class Body>
void wrapped(const char* functionA, Body&& bodyA, std::source_location whereA = std::source_location::current()) {
  try {
    bodyA();
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(nullptr, {}, 0, kqxcp::knownAs(functionA), whereA);
  }
}

}  // namespace wtcva::adaptation
