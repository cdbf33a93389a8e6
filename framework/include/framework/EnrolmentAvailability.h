// What enrolment processing reports when a sample or a set-up needs the face
// module, which this build does not contain (eye location, face templates,
// face images and face quality). One text for every such refusal.
// Safe for concurrent use.
#pragma once

#include "core/Exception.h"

namespace wtcva {

inline constexpr const char* faceNotAvailableTextC =
    "Face processing is not available: the face module is not built.";

// Throws the framework exception with faceNotAvailableTextC, raised in
// functionA, with codeA (-1 unless the caller's failure path gives another).
[[noreturn]] inline void throwFaceNotAvailable(const char* functionA,
                                               unsigned codeA = kqxcp::Exception::noCodeC) {
  throw kqxcp::Exception(faceNotAvailableTextC, __FILE__, __LINE__, functionA, nullptr, codeA);
}

}  // namespace wtcva
