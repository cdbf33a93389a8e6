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
  throw kqxcp::Exception(messageA.c_str(), whereA.file_name(), whereA.line(), functionA,
                         kqutl::CorvanaInformation::corvanaVersionS, kqxcp::Exception::noCodeC);
}

template <class Body>
void wrapped(const char* functionA, Body&& bodyA, std::source_location whereA = std::source_location::current()) {
  try {
    bodyA();
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(whereA.file_name(), whereA.line(), functionA, nullptr);
  }
}

}  // namespace wtcva::adaptation
