// A fixed set of worker threads that all run the same function on each pass;
// the owner blocks until every worker has finished the pass.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace RD {

class RecognitionWorkerPool;

struct WorkerSlot {
  int32_t index = 0;
  RecognitionWorkerPool* pool = nullptr;
  void (*function)(WorkerSlot&) = nullptr;
  void* userData = nullptr;

  // Pass protocol: the owner raises `started`, the worker raises `done`.
  std::mutex lock;
  std::condition_variable wake;
  bool started = false;
  bool done = false;
  bool stop = false;
  std::exception_ptr failure;
  std::thread thread;
};

class RecognitionWorkerPool {
 public:
  // A count of 0 or less makes one worker. Returns once every worker waits
  // for work.
  RecognitionWorkerPool(int threadCount, void* userData);
  ~RecognitionWorkerPool();
  RecognitionWorkerPool(const RecognitionWorkerPool&) = delete;
  RecognitionWorkerPool& operator=(const RecognitionWorkerPool&) = delete;

  // Runs function(slot) once on every worker in parallel and returns when all
  // have finished. An exception of a worker's function is rethrown here (the
  // lowest worker index first) after the whole pass has ended. Returns true.
  [[nodiscard]] bool runOnAll(void (*function)(WorkerSlot&));

  int32_t threadCount() const { return threadCountM; }

 private:
  static void workerRoutine(WorkerSlot* slot);

  int32_t threadCountM = 1;
  std::vector<std::unique_ptr<WorkerSlot>> workers;
};

}  // namespace RD
