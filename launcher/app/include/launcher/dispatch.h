// The launcher's dispatcher behind `entry`: chooses what to run from the program's
// file name or the first argument and turns the outcome into the exit code.
// Runs on the calling thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "launcher/status.h"

namespace launcher {

// What a program path alone selects, by the program's file name (never its
// folders): the service commands when the name contains "zorviks", else the update
// service when it contains "updagent", else nothing (the first argument decides).
enum class PathRule { none, zorviks, updagent };
PathRule pathRuleOf(std::string_view programPath);

// The dispatch over the argument vector; the result is the process exit code: 0,
// or -1 when what it ran failed (an application that did not start or whose main
// threw, an unusable update-service library, a failed service command), which is
// also said on standard error.
std::int32_t dispatch(int argc, char** argv);

// The exit code after starting an application named by `firstArgument`: 0 on
// success; otherwise -1, after logging the two error lines and writing the error to
// standard error.
std::int32_t reportStart(std::string_view firstArgument, const Status& status);

}  // namespace launcher
