#include "face/tracking/TrackerError.h"

#include <cstdlib>

namespace Calder {

void TrackerError(const char* message, const char* file, int line) {
  std::printf("ERROR: %s\n     in file %s at line %d\n", message, file, line);
  std::fflush(stdout);
  throw 1;
}

#ifdef FACE_TRACKING_ASSERTS
void TrackerAssertFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: precondition failed: %s\n", file, line, condition);
  std::abort();
}
#endif

}  // namespace Calder
