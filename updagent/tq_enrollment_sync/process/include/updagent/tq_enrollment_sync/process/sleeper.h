// The waits of the packet services, behind one function so that tests drive
// time themselves. A service loop ends when a wait reports that it was stopped.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace updagent::tq_enrollment_sync::process {

// Waits the given time; false when the wait was stopped (the loop then ends).
using Sleeper = std::function<bool(std::chrono::seconds)>;

// A real wait that `stop` cuts short.
Sleeper StoppableSleeper(std::stop_token stop);

}  // namespace updagent::tq_enrollment_sync::process
