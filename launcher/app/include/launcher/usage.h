// The usage text of the launcher, printed to standard output.
#pragma once

namespace launcher {

void printUsage();

}  // namespace launcher
