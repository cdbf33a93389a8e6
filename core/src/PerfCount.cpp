#include "core/PerfCount.h"

#include "core/Notification.h"

#include <ctime>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr KQint64 nanosecondsC = 1000000000;

// The counter: nanoseconds of the monotonic clock; -1 when there is none.
KQint64 counterValue() {
  timespec now;
  if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1;
  return KQint64(now.tv_sec) * nanosecondsC + now.tv_nsec;
}

}  // namespace

namespace kqutl {

std::atomic<KQint64> PerfCount::frequencyM{-1};

namespace {
KQint64 measuredFrequency() {
  timespec resolution;
  if (::clock_getres(CLOCK_MONOTONIC, &resolution) == 0 && resolution.tv_sec == 0 && resolution.tv_nsec <= 1000)
    return nanosecondsC;
  kqntc::warning << "system does not support high resolution timer!" << kqntc::notify;
  return 0;
}
}  // namespace

PerfCount::PerfCount() {
  if (frequencyM.load(std::memory_order_acquire) != -1) return;
  static const KQint64 measured = measuredFrequency();
  frequencyM.store(measured, std::memory_order_release);
}

void PerfCount::restart() {
  if (frequencyM.load(std::memory_order_relaxed) > 0) startM = counterValue();
}

KQint64 PerfCount::elapsed() const { return frequencyM.load(std::memory_order_relaxed) > 0 ? counterValue() - startM : 0; }

double PerfCount::elapsedSec() const {
  const KQint64 frequency = frequencyM.load(std::memory_order_relaxed);
  return frequency > 0 ? double(counterValue() - startM) / double(frequency) : 0.0;
}

}  // namespace kqutl
