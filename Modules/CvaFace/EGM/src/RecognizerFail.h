// The recognizer's error: kqxcp::Exception with its function and revision.
#pragma once

#include "core/Exception.h"

#include <string>

namespace kqegm::recognizer {

[[noreturn]] inline void fail(const std::string& messageA, const char* functionA) {
  throw kqxcp::Exception(messageA.c_str(), __FILE__, __LINE__, functionA, "$Revision: 1.92 $", 0xFFFFFFFFu);
}

}  // namespace kqegm::recognizer
