// A stopwatch on the system's monotonic high-resolution counter.
// One object serves one thread at a time; objects on different threads
// share only the counter frequency, written once.
#pragma once

#include "core/KQtypes.h"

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
  static KQint64 frequencyM;

private:
  KQint64 startM = -1;
};

}  // namespace kqutl
