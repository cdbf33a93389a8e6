/*
 * Prints a message with its source position to stderr and throws the int 1, so a handler has to
 * catch int and not std::exception.
 */
#include "face/tracking/TrackerError.h"

#include <cstdlib>
#include <string_view>

namespace Calder {

namespace {

// The file's own name, without the folders the build gave the compiler.
const char* FileName(const char* path) {
  const std::string_view whole(path);
  const size_t slash = whole.find_last_of('/');
  // Points into the given string, so nothing is copied: src/a.cpp gives a.cpp.
  return slash == std::string_view::npos ? path : path + slash + 1;
}

}  // namespace

void TrackerError(const char* message, std::source_location where) {
  std::fprintf(stderr, "ERROR: %s\n     in file %s at line %d\n", message, FileName(where.file_name()),
              static_cast<int>(where.line()));
  std::fflush(stderr);
  throw 1;
}

#ifdef FACE_TRACKING_ASSERTS
void TrackerAssertFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: precondition failed: %s\n", file, line, condition);
  // Ends the process, unlike TrackerError, so no handler can continue from here.
  std::abort();
}
#endif

}  // namespace Calder
