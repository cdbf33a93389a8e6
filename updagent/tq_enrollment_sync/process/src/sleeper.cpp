#include "updagent/tq_enrollment_sync/process/sleeper.h"

#include <condition_variable>
#include <mutex>

namespace updagent::tq_enrollment_sync::process {

Sleeper StoppableSleeper(std::stop_token stop) {
  return [stop](std::chrono::seconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
  };
}

}  // namespace updagent::tq_enrollment_sync::process
