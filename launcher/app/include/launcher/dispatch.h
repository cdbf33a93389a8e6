// The launcher's dispatcher behind `entry`: chooses what to run from the program
// path or the first argument and turns the outcome into the exit code.
// Runs on the calling thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "launcher/status.h"

namespace launcher {

// The dispatch over the argument vector; the result is the process exit code.
std::int32_t dispatch(int argc, char** argv);

// The exit code after starting an application named by `firstArgument`: 0 on
// success; otherwise -1, after logging the two error lines.
std::int32_t reportStart(std::string_view firstArgument, const Status& status);

}  // namespace launcher
