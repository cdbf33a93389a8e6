#include "updagent/tq_enrollment_sync/process/sleeper.h"

#include <condition_variable>
#include <mutex>

namespace updagent::tq_enrollment_sync::process {

Sleeper StoppableSleeper(std::stop_token stop) {
  return [stop](std::chrono::seconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, stop, duration, [] { return false; });
  };
}

}  // namespace updagent::tq_enrollment_sync::process
