// Runs a function while holding an exclusive lock on a named file, with
// bounded retries. The lock is an open-file-description record lock over the
// whole file, so it excludes other processes' fcntl/lockf locks (Python's
// fcntl.lockf, Java's FileChannel.lock) and other holders in this process.
// Safe for concurrent use.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "updagent/error.h"

namespace updagent::filelock {

struct LockTiming {
  std::chrono::milliseconds attemptWait{2000};  // how long one attempt waits for the lock
  std::chrono::milliseconds retrySleep{2000};   // pause after an attempt that did not get it
  std::chrono::milliseconds poll{50};           // re-check interval within an attempt
};

// Creates `lockfile` when missing (it is never deleted). Runs `f` once the lock
// is held, releases it on every way out of `f`, and returns `f`'s error.
// After `nooflocktries` failed attempts (none when it is 0 or less) returns
// "Could not lock file <path> after <n> retries\n".
Error DoWithLock(const std::string& lockfile, int nooflocktries, const std::function<Error()>& f,
                 const LockTiming& timing = {});

}  // namespace updagent::filelock
