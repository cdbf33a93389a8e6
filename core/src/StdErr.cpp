#include "core/Notification.h"

#include <cstdio>
#include <unistd.h>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

const char* colourSequence(kqntc::StdErr::ConsoleColor colourA) {
  switch (colourA) {
    case kqntc::StdErr::red: return "\x1b[31m";
    case kqntc::StdErr::green: return "\x1b[32m";
    default: return "\x1b[90m";
  }
}

}  // namespace

namespace kqntc {

StdErr::StdErr(ConsoleColor colourA) : colourM(colourA) {}

void StdErr::notify(const std::string& textA) {
  // Colours only on a terminal: redirected output stays plain text.
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  if (terminal) std::fputs(colourSequence(colourM), stderr);
  std::fwrite(textA.data(), 1, textA.size(), stderr);
  std::fputs("\n", stderr);
  if (terminal) std::fputs("\x1b[0m", stderr);
  std::fflush(stderr);
}

}  // namespace kqntc
