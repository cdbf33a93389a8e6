#include "recognition/RecognitionWorkerPool.h"

#include <stdexcept>

namespace RD {

RecognitionWorkerPool::RecognitionWorkerPool(int threadCount, void* userData)
    : threadCountM(threadCount > 0 ? threadCount : 1) {
  workers.reserve(static_cast<size_t>(threadCountM));
  for (int32_t i = 0; i < threadCountM; ++i) {
    auto slot = std::make_unique<WorkerSlot>();
    slot->index = i;
    slot->pool = this;
    slot->userData = userData;
    slot->thread = std::thread(workerRoutine, slot.get());
    workers.push_back(std::move(slot));
  }
}

RecognitionWorkerPool::~RecognitionWorkerPool() {
  for (auto& slot : workers) {
    std::lock_guard<std::mutex> hold(slot->lock);
    slot->stop = true;
    slot->wake.notify_all();
  }
  for (auto& slot : workers)
    if (slot->thread.joinable()) slot->thread.join();
}

bool RecognitionWorkerPool::runOnAll(void (*function)(WorkerSlot&)) {
  if (!function) throw std::invalid_argument("RecognitionWorkerPool::runOnAll: no function given");
  for (auto& slot : workers) {
    std::lock_guard<std::mutex> hold(slot->lock);
    slot->function = function;
    slot->failure = nullptr;
    slot->done = false;
    slot->started = true;
    slot->wake.notify_all();
  }
  std::exception_ptr first;
  for (auto& slot : workers) {
    std::unique_lock<std::mutex> hold(slot->lock);
    slot->wake.wait(hold, [&] { return slot->done; });
    if (slot->failure && !first) first = slot->failure;
    slot->failure = nullptr;
  }
  if (first) std::rethrow_exception(first);
  return true;
}

void RecognitionWorkerPool::workerRoutine(WorkerSlot* slot) {
  std::unique_lock<std::mutex> hold(slot->lock);
  for (;;) {
    slot->wake.wait(hold, [&] { return slot->started || slot->stop; });
    if (!slot->started) return;
    slot->started = false;
    auto* function = slot->function;
    hold.unlock();
    std::exception_ptr failure;
    if (function) {
      try {
        function(*slot);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    hold.lock();
    slot->failure = failure;
    slot->done = true;
    slot->wake.notify_all();
    if (!function) return;
  }
}

}  // namespace RD
