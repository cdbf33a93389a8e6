// A stopwatch on the system's monotonic high-resolution counter.
// One object serves one thread at a time; objects on different threads
// share only the counter frequency, measured once by the first of them.
#pragma once

#include "core/KQtypes.h"

#include <atomic>

namespace kqutl {

class PerfCount {
public:
  PerfCount();
  PerfCount(const PerfCount& otherA) = default;
  PerfCount& operator=(const PerfCount& otherA) = default;
  ~PerfCount() = default;

  void restart();
  // Counts, and seconds, since restart() (since the counter value -1 before
  // the first restart); 0 without a high-resolution counter.
  KQint64 elapsed() const;
  double elapsedSec() const;

  // Counts per second; -1 before the first stopwatch, 0 without a counter.
  static std::atomic<KQint64> frequencyM;

private:
  KQint64 startM = -1;
};

}  // namespace kqutl
