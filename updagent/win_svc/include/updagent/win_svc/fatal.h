// The fatal-message form of the update service (as Go's log.Fatal writes it):
// the local date and time, a blank, the message and a line end on standard
// error, then the process exits with code 1.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace updagent {

// "2006/01/02 15:04:05 message\n": a line end is added when the message has none.
std::string FormatFatal(std::string_view message, std::time_t now);

[[noreturn]] void Fatal(std::string_view message);

}  // namespace updagent
