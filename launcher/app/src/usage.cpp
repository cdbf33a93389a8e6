#include "launcher/usage.h"

#include <cstdio>

namespace launcher {

void printUsage() {
  std::fputs("usage:\nlauncher <app>\n    app can be arvo, arvadm, updagent, zorviks.\n", stdout);
  std::fflush(stdout);
}

}  // namespace launcher
