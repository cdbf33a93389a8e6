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

KQint64 PerfCount::frequencyM = -1;

PerfCount::PerfCount() {
  if (frequencyM != -1) return;
  timespec resolution;
  if (::clock_getres(CLOCK_MONOTONIC, &resolution) == 0 && resolution.tv_sec == 0 && resolution.tv_nsec <= 1000) {
    frequencyM = nanosecondsC;
  } else {
    kqntc::warning << "system does not support high resolution timer!" << kqntc::notify;
    frequencyM = 0;
  }
}

void PerfCount::restart() {
  if (frequencyM > 0) startM = counterValue();
}

KQint64 PerfCount::elapsed() const { return frequencyM > 0 ? counterValue() - startM : 0; }

double PerfCount::elapsedSec() const { return frequencyM > 0 ? double(counterValue() - startM) / double(frequencyM) : 0.0; }

}  // namespace kqutl
