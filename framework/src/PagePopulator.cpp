#include "PagePopulator.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <sys/mman.h>

namespace wtcva {

bool PagePopulator::start(std::vector<Range> rangesA) {
  stop();
#if defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t pageC = 4096;
  constexpr std::uintptr_t stepC = std::uintptr_t(1) << 20;
  stopM.store(false);
  try {
    threadM = std::thread([this, ranges = std::move(rangesA)] {
      for (const Range& range : ranges) {
        for (std::uintptr_t from = range.from & ~(pageC - 1); from < range.to; from += stepC) {
          if (stopM.load(std::memory_order_relaxed)) return;
          const std::uintptr_t to = std::min(range.to, from + stepC);
          // A kernel without it says so at once; the filler then faults as usual.
          if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) return;
        }
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
#else
  (void)rangesA;
  return false;
#endif
}

void PagePopulator::stop() {
  if (!threadM.joinable()) return;
  stopM.store(true);
  threadM.join();
}

}  // namespace wtcva
