// The tracker library's one error report: prints the message with the module
// and line of the failed check to standard output, then throws the int 1.
#pragma once

#include <cstdio>

namespace Calder {

[[noreturn]] void TrackerError(const char* message, const char* file, int line);

// Precondition checks the library leaves to its callers; they abort in debug
// and sanitizer builds and compile away elsewhere.
#ifdef FACE_TRACKING_ASSERTS
[[noreturn]] void TrackerAssertFailed(const char* condition, const char* file, int line);
#define TRACKER_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::Calder::TrackerAssertFailed(#condition, __FILE__, __LINE__))
#else
#define TRACKER_ASSERT(condition) static_cast<void>(0)
#endif

}  // namespace Calder
