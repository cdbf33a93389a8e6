#include "rd/BError.h"

#include <cstdarg>
#include <cstdio>

namespace RD {

void throwText(const char* format, ...) {
  thread_local char messageS[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(messageS, sizeof messageS, format, args);
  va_end(args);
  throw static_cast<const char*>(messageS);
}

}  // namespace RD
