// Runs a function over the pieces of an index range on a few threads kept
// for the object's lifetime; the calling thread takes the first piece.
// Small ranges run on the calling thread alone. What the function writes
// for index i must depend on i only, so results do not depend on how the
// range was cut.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wtidy::detail {

class ParallelRanges {
public:
  using Work = std::function<void(std::size_t beginA, std::size_t endA)>;

  // At most threadsA threads in all (the calling one included); at least
  // minPerThreadA indexes per thread.
  explicit ParallelRanges(unsigned threadsA, std::size_t minPerThreadA);
  ParallelRanges(const ParallelRanges&) = delete;
  ParallelRanges& operator=(const ParallelRanges&) = delete;
  ~ParallelRanges();

  // The threads a reload uses: up to 4, fewer on smaller machines.
  static unsigned reloadThreads();

  // workA over [0, countA), cut into pieces; returns when every piece is
  // done. Of the pieces that threw, the first piece's exception is thrown.
  void run(std::size_t countA, const Work& workA);

private:
  void serve(unsigned pieceA);

  std::size_t minPerThreadM;
  std::vector<std::thread> threadsM;
  std::mutex mutexM;
  std::condition_variable startM;
  std::condition_variable doneM;
  const Work* workM = nullptr;
  std::size_t countM = 0;
  unsigned piecesM = 0;
  unsigned generationM = 0;
  unsigned pendingM = 0;
  bool stopM = false;
  std::vector<std::exception_ptr> failuresM;
};

}  // namespace wtidy::detail
