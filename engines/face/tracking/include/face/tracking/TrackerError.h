// The tracker library's one error report: prints the message with the source
// file name and line of the failed check (both from the compiler) to
// standard error, then throws the int 1, which is what the tracker's
// callers catch.
#pragma once

#include <cstdio>
#include <source_location>

namespace Calder {

[[noreturn]] void TrackerError(const char* message, std::source_location where = std::source_location::current());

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
