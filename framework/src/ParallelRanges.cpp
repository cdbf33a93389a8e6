/*
 * Keeps helper threads waiting for work and wakes them by raising a generation number under the
 * mutex. run publishes the work, does piece 0 itself and waits until each helper has reported
 * back, so workA need not outlive the call. Exceptions are kept by piece and rethrown on the
 * calling thread.
 */
#include "ParallelRanges.h"

#include <algorithm>

namespace wtidy::detail {

namespace {
// The first countA % piecesA pieces get one index more: 10 in 4 pieces begin at 0, 3, 6 and 8, and
// piece 4 gives the end, 10.
std::size_t pieceBegin(std::size_t countA, unsigned piecesA, unsigned pieceA) {
  return countA / piecesA * pieceA + std::min<std::size_t>(pieceA, countA % piecesA);
}
}  // namespace

ParallelRanges::ParallelRanges(unsigned threadsA, std::size_t minPerThreadA)
    : minPerThreadM(std::max<std::size_t>(minPerThreadA, 1)) {
  const unsigned helpers = threadsA > 1 ? threadsA - 1 : 0;
  failuresM.resize(helpers + 1);
  threadsM.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) threadsM.emplace_back([this, i] { serve(i + 1); });
}

ParallelRanges::~ParallelRanges() {
  {
    const std::lock_guard<std::mutex> lock(mutexM);
    stopM = true;
  }
  startM.notify_all();
  for (std::thread& thread : threadsM) thread.join();
}

unsigned ParallelRanges::reloadThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  // 6 cores give 3 and 16 give 4; an unknown count, reported as 0, gives 1.
  return std::clamp(cores / 2, 1u, 4u);
}

void ParallelRanges::serve(unsigned pieceA) {
  unsigned seen = 0;
  for (;;) {
    const Work* work = nullptr;
    std::size_t count = 0;
    unsigned pieces = 0;
    {
      std::unique_lock<std::mutex> lock(mutexM);
      // Comparing with the last generation seen keeps a helper from doing the same work twice.
      startM.wait(lock, [&] { return stopM || generationM != seen; });
      if (stopM) return;
      seen = generationM;
      work = workM;
      count = countM;
      pieces = piecesM;
    }
    std::exception_ptr failure;
    if (pieceA < pieces) {
      try {
        (*work)(pieceBegin(count, pieces, pieceA), pieceBegin(count, pieces, pieceA + 1));
      } catch (...) {
        failure = std::current_exception();
      }
    }
    {
      const std::lock_guard<std::mutex> lock(mutexM);
      failuresM[pieceA] = failure;
      // Helpers without a piece count down too, as pendingM starts at the number of helpers.
      if (--pendingM == 0) doneM.notify_one();
    }
  }
}

void ParallelRanges::run(std::size_t countA, const Work& workA) {
  const std::size_t byCount = countA / minPerThreadM;
  const auto pieces = static_cast<unsigned>(std::min<std::size_t>(threadsM.size() + 1, byCount));
  if (pieces <= 1) {
    if (countA != 0) workA(0, countA);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutexM);
    workM = &workA;
    countM = countA;
    piecesM = pieces;
    pendingM = static_cast<unsigned>(threadsM.size());
    ++generationM;
  }
  startM.notify_all();
  std::exception_ptr first;
  try {
    workA(0, pieceBegin(countA, pieces, 1));
  } catch (...) {
    first = std::current_exception();
  }
  std::unique_lock<std::mutex> lock(mutexM);
  // Waits even if piece 0 threw, since helpers may still be using workA.
  doneM.wait(lock, [&] { return pendingM == 0; });
  workM = nullptr;
  if (!first) {
    for (unsigned i = 1; i < pieces && !first; ++i) first = failuresM[i];
  }
  for (std::exception_ptr& failure : failuresM) failure = nullptr;
  lock.unlock();
  if (first) std::rethrow_exception(first);
}

}  // namespace wtidy::detail
