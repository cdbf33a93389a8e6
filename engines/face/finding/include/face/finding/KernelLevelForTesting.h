// Test hook: makes AdjustSimdLevel choose a given level instead of the
// processor's, so that tests run every form of the kernels. For tests only;
// the forced level must be one the processor can run.
#pragma once

#include <cstdint>

namespace Calder::testing {

// Forces AdjustSimdLevel to this level (0, 2 or 4) and applies it; -1 gives
// the choice back to the processor probe.
void ForceSimdLevel(int32_t level);

// Forces a level for the life of the object and restores the probe after.
class ScopedSimdLevel {
 public:
  explicit ScopedSimdLevel(int32_t level) { ForceSimdLevel(level); }
  ~ScopedSimdLevel() { ForceSimdLevel(-1); }
  ScopedSimdLevel(const ScopedSimdLevel&) = delete;
  ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;
};

}  // namespace Calder::testing
