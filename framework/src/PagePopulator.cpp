#include "PagePopulator.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <tuple>
#include <utility>
#include <sys/mman.h>

namespace wtcva {

void adviseHugePages(const void* dataA, std::size_t bytesA) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t hugeC = std::uintptr_t(2) << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(dataA);
  const std::uintptr_t from = (begin + hugeC - 1) & ~(hugeC - 1);
  const std::uintptr_t to = (begin + bytesA) & ~(hugeC - 1);
  // Advice only: without huge pages the memory works as before.
  if (from < to) std::ignore = ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)dataA;
  (void)bytesA;
#endif
}

void populatePages(const void* dataA, std::size_t bytesA) {
#if defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t pageC = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(dataA);
  const std::uintptr_t from = begin & ~(pageC - 1);
  if (bytesA == 0) return;
  adviseHugePages(dataA, bytesA);
  std::ignore = ::madvise(reinterpret_cast<void*>(from), begin + bytesA - from, MADV_POPULATE_WRITE);
#else
  (void)dataA;
  (void)bytesA;
#endif
}

bool PagePopulator::start(std::vector<Range> rangesA, std::size_t leadA) {
  stop();
#if defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t pageC = 4096;
  constexpr std::uintptr_t stepC = std::uintptr_t(1) << 20;
  stopM.store(false);
  filledM.store(0);
  populatedM.store(0);
  for (const Range& range : rangesA) adviseHugePages(reinterpret_cast<const void*>(range.from), range.to - range.from);
  try {
    threadM = std::thread([this, leadA, ranges = std::move(rangesA)] {
      std::size_t done = 0;  // bytes of the ranges before the step
      for (const Range& range : ranges) {
        for (std::uintptr_t from = range.from & ~(pageC - 1); from < range.to; from += stepC) {
          if (stopM.load(std::memory_order_relaxed) || (leadA != 0 && !awaitFiller(done, leadA))) return;
          const std::uintptr_t to = std::min(range.to, from + stepC);
          // A kernel without it says so at once; the filler then faults as usual.
          if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) return;
          done += to - std::max(from, range.from);
          populatedM.store(done, std::memory_order_relaxed);
        }
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
#else
  (void)rangesA;
  (void)leadA;
  return false;
#endif
}

bool PagePopulator::awaitFiller(std::size_t doneA, std::size_t leadA) const {
  while (doneA > filledM.load(std::memory_order_relaxed) + leadA) {
    if (stopM.load(std::memory_order_relaxed)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return !stopM.load(std::memory_order_relaxed);
}

void PagePopulator::stop() {
  if (!threadM.joinable()) return;
  stopM.store(true);
  threadM.join();
}

}  // namespace wtcva
