// The calling thread's SSE control and status register (MXCSR: rounding,
// exception masks, flush-to-zero, denormals-are-zero) for one scope: saved
// on entry, optionally replaced by a state of the library's own, and put
// back on every way out. The register belongs to the thread, so a scope
// serves the thread that made it; threads started inside a scope inherit
// the state in force there.
#pragma once

#include <xmmintrin.h>

namespace platform::fp {

// Round to nearest, every exception masked, denormals kept: the processor's
// start-up state, under which the library's results are defined.
inline constexpr unsigned libraryStateC = 0x1F80;
// Flush-to-zero (bit 15) and denormals-are-zero (bit 6).
inline constexpr unsigned flushDenormalsC = 0x8040;
// The library's state with denormal inputs read as zero and denormal
// results flushed to zero, for the engines whose work is defined so.
inline constexpr unsigned flushingStateC = libraryStateC | flushDenormalsC;

class FloatingPointScope {
 public:
  // Keeps the state as it is; the scope may change it, the end restores it.
  FloatingPointScope() noexcept : savedM(_mm_getcsr()) {}
  // Runs the scope under stateA.
  explicit FloatingPointScope(unsigned stateA) noexcept : FloatingPointScope() { _mm_setcsr(stateA); }
  ~FloatingPointScope() { _mm_setcsr(savedM); }
  FloatingPointScope(const FloatingPointScope&) = delete;
  FloatingPointScope& operator=(const FloatingPointScope&) = delete;

 private:
  unsigned savedM;
};

}  // namespace platform::fp
