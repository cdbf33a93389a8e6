// Faults in the pages of address ranges on a helper thread, ahead of the
// thread that fills them, so that the filling thread does not stop for
// fresh pages. The helper only asks the kernel to map the pages and never
// reads or writes them, so the ranges may be written meanwhile; they must
// stay mapped until stop returns.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace wtcva {

// Asks for huge pages (2 MiB) over the whole huge pages inside
// [dataA, dataA + bytesA): filling large fresh memory then costs a fault per
// 2 MiB rather than per 4 KiB. Only advice: where the kernel has none to
// give, the memory stays as it was.
void adviseHugePages(const void* dataA, std::size_t bytesA);

// Faults in the pages of [dataA, dataA + bytesA) in one call (huge pages
// where the range holds whole ones), cheaper than a fault per page when the
// memory is filled next; none where the kernel lacks the call (the pages
// then fault as usual).
void populatePages(const void* dataA, std::size_t bytesA);

// As above, for elements fromA .. fromA + countA - 1 of a vector's storage
// (bounded by its capacity).
template <class T>
void populateElements(const std::vector<T>& vectorA, std::size_t fromA, std::size_t countA) {
  if (fromA >= vectorA.capacity()) return;
  populatePages(vectorA.data() + fromA, std::min(countA, vectorA.capacity() - fromA) * sizeof(T));
}

// For a vector filled one element at a time: faults in the next 64 KiB of
// its storage whenever its size reaches a multiple of them, so that each
// costs one call rather than 16 faults. Call before adding an element.
template <class T>
void populateAheadOfGrowth(const std::vector<T>& vectorA) {
  constexpr std::size_t windowC = (std::size_t(64) << 10) / sizeof(T);
  if (vectorA.size() % windowC == 0) populateElements(vectorA, vectorA.size(), windowC);
}

class PagePopulator {
public:
  struct Range {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
  };

  PagePopulator() = default;
  PagePopulator(const PagePopulator&) = delete;
  PagePopulator& operator=(const PagePopulator&) = delete;
  ~PagePopulator() { stop(); }

  // Stops an earlier run, then faults in the ranges in order, one huge page
  // (2 MiB, aligned) at a time, as huge pages where they hold whole ones;
  // false (nothing started) where the kernel or a thread is missing.
  // With a lead, the helpers keep at most that many bytes ahead of the
  // bytes reported through filled, so that room reserved for more than
  // comes is not faulted in. Ranges of 16 MiB or more get two helper
  // threads: zeroing fresh pages may take the kernel longer than filling
  // them takes the filler.
  bool start(std::vector<Range> rangesA, std::size_t leadA = 0);
  // The bytes of the ranges (counted through them in order) filled so far.
  void filled(std::size_t bytesA) { filledM.store(bytesA, std::memory_order_relaxed); }
  // The bytes of the ranges (counted likewise) faulted in without a gap so
  // far: a filler that overtakes the helpers (no free core) faults its
  // pages in itself.
  std::size_t populated() const { return populatedM.load(std::memory_order_relaxed); }
  // Waits until bytesA are populated; false at once when no helper runs
  // any more (the filler then faults its pages in itself). A filler that
  // has overtaken the helpers waits for the step they are on rather than
  // fault in the same huge page a second time.
  bool awaitPopulated(std::size_t bytesA);
  // Returns once the helpers have ended; each ends at its next step.
  void stop();

private:
  struct Step {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    std::size_t before = 0;  // bytes of the ranges before the step
    std::size_t after = 0;   // and up to its end
  };

  // Faults in the steps it claims until none is left or it is stopped.
  void help(std::size_t leadA);
  // Records step indexA as done and moves populated over the steps done
  // without a gap.
  void finished(std::size_t indexA);
  // Waits while the step is more than the lead ahead of the filler; false
  // once stopped.
  bool awaitFiller(std::size_t beforeA, std::size_t leadA) const;

  std::vector<std::thread> threadsM;
  std::vector<Step> stepsM;
  std::vector<bool> doneM;  // by step, under doneMutexM
  std::size_t doneUpToM = 0;  // steps done without a gap, under doneMutexM
  unsigned runningM = 0;      // helpers not yet ended, under doneMutexM
  std::mutex doneMutexM;
  std::condition_variable doneChangedM;
  std::atomic<std::size_t> nextStepM{0};
  std::atomic<bool> stopM{false};
  std::atomic<std::size_t> filledM{0};
  std::atomic<std::size_t> populatedM{0};
};

}  // namespace wtcva
