/*
 * Maps fresh memory ahead of its use through madvise, either in one call or on helper threads. The
 * class cuts its ranges into steps, the helpers claim them through an atomic counter, and finished
 * turns steps completed in any order into one gapless byte count. The filler reports its progress
 * through filled, which holds the helpers back when a lead is set, and can wait in awaitPopulated.
 * Where MADV_POPULATE_WRITE is not defined, nothing is populated and start returns false.
 */
#include "PagePopulator.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <tuple>
#include <utility>
#include <sys/mman.h>

namespace wtcva {

namespace {
constexpr std::size_t secondHelperBytesC = std::size_t(16) << 20;
}

void adviseHugePages(const void* dataA, std::size_t bytesA) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t hugeC = std::uintptr_t(2) << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(dataA);
  // Rounds inward to whole huge pages: 0x300000 with 0x500000 bytes gives 0x400000 to 0x800000,
  // two pages. A range without a whole one yields from >= to and no call.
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
  // madvise wants a page-aligned start, so it is rounded down and the length grows to match:
  // 0x1010 with 0x2000 bytes becomes 0x1000 with 0x2010.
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
  // Joins the helpers of an earlier run, which still read the steps and counters reset below.
  stop();
#if defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t pageC = 4096;
  constexpr std::uintptr_t stepC = std::uintptr_t(2) << 20;
  stepsM.clear();
  std::size_t before = 0;
  for (const Range& range : rangesA) {
    adviseHugePages(reinterpret_cast<const void*>(range.from), range.to - range.from);
    // Steps end on huge-page boundaries, so that no two helpers fault in one.
    for (std::uintptr_t from = range.from & ~(pageC - 1); from < range.to;) {
      // A range from 0x1ff000 to 0x500000 gives steps ending at 0x200000, 0x400000 and 0x500000.
      const std::uintptr_t to = std::min(range.to, (from & ~(stepC - 1)) + stepC);
      // Rounding to a page may put the first step before the range; those extra bytes are not
      // counted.
      const std::size_t after = before + (to - std::max(from, range.from));
      stepsM.push_back({from, to, before, after});
      before = after;
      from = to;
    }
  }
  doneM.assign(stepsM.size(), false);
  doneUpToM = 0;
  nextStepM.store(0);
  stopM.store(false);
  filledM.store(0);
  populatedM.store(0);
  const unsigned helpers = before >= secondHelperBytesC ? 2 : 1;
  // Set before the threads start, as each helper counts itself down when it ends.
  runningM = helpers;
  try {
    for (unsigned i = 0; i < helpers; ++i) threadsM.emplace_back([this, leadA] { help(leadA); });
  } catch (const std::system_error&) {
    const std::lock_guard<std::mutex> lock(doneMutexM);
    runningM = static_cast<unsigned>(threadsM.size());
    if (threadsM.empty()) return false;  // fewer helpers do the same work
  }
  return true;
#else
  (void)rangesA;
  (void)leadA;
  return false;
#endif
}

void PagePopulator::help(std::size_t leadA) {
#if defined(MADV_POPULATE_WRITE)
  for (std::size_t index = nextStepM.fetch_add(1); index < stepsM.size(); index = nextStepM.fetch_add(1)) {
    const Step& step = stepsM[index];
    // Leaving here keeps the claimed step undone, so populatedM cannot pass it.
    if (stopM.load(std::memory_order_relaxed) || (leadA != 0 && !awaitFiller(step.before, leadA))) break;
    // A kernel without it says so at once; the filler then faults as usual.
    if (::madvise(reinterpret_cast<void*>(step.from), step.to - step.from, MADV_POPULATE_WRITE) != 0) break;
    finished(index);
  }
#else
  (void)leadA;
#endif
  const std::lock_guard<std::mutex> lock(doneMutexM);
  --runningM;
  doneChangedM.notify_all();
}

void PagePopulator::finished(std::size_t indexA) {
  const std::lock_guard<std::mutex> lock(doneMutexM);
  doneM[indexA] = true;
  // If step 1 ends before step 0, nothing moves yet; once step 0 ends, the count jumps over both
  // to the end of step 1.
  if (indexA != doneUpToM) return;
  while (doneUpToM < stepsM.size() && doneM[doneUpToM]) ++doneUpToM;
  populatedM.store(stepsM[doneUpToM - 1].after, std::memory_order_relaxed);
  doneChangedM.notify_all();
}

bool PagePopulator::awaitPopulated(std::size_t bytesA) {
  std::unique_lock<std::mutex> lock(doneMutexM);
  // The second condition ends the wait when the helpers quit early; the value is then read again
  // to tell the two cases apart.
  doneChangedM.wait(lock, [&] { return populatedM.load(std::memory_order_relaxed) >= bytesA || runningM == 0; });
  return populatedM.load(std::memory_order_relaxed) >= bytesA;
}

bool PagePopulator::awaitFiller(std::size_t beforeA, std::size_t leadA) const {
  // With a lead of 4 MiB and 1 MiB filled, a step starting at 6 MiB waits until 2 MiB are filled.
  while (beforeA > filledM.load(std::memory_order_relaxed) + leadA) {
    if (stopM.load(std::memory_order_relaxed)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return !stopM.load(std::memory_order_relaxed);
}

void PagePopulator::stop() {
  stopM.store(true);
  for (std::thread& thread : threadsM) thread.join();
  // Leaves nothing to join for a second call, such as the destructor's.
  threadsM.clear();
}

}  // namespace wtcva
