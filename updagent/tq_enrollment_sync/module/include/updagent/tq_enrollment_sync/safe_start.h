// The restart guard of the packet module's tasks: runs a task, and after a
// fatal fault (an exception) logs it, waits a minute and runs it again with one
// attempt fewer; a task given n attempts runs at most n + 1 times. A task that
// returns is not run again.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "updagent/tq_enrollment_sync/process/sleeper.h"

namespace updagent::tq_enrollment_sync {

inline constexpr std::chrono::seconds kRestartWait{60};

// Runs in the calling thread; returns when the task returns, when the attempts
// are spent, or when the wait before a restart is stopped.
void safeStart(std::string_view name, std::int64_t attempts, const std::function<void()>& task,
               const process::Sleeper& sleep);

}  // namespace updagent::tq_enrollment_sync
