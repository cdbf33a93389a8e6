// A fork-and-join pool: a fixed number of worker threads run one work
// function at the same time, and DoThreadedWork returns when every worker
// has finished it. Each worker finds its share of the job by its index and
// the user pointer that all workers share.
// The static members are thin wrappers over the re-entrant locks, auto-reset
// events and threads the pool is built of; a lock, event or thread that
// cannot be created raises kqxcp::Exception.
// Not safe for concurrent use: construct, run and destroy the pool on one
// thread. Whatever the work function shares through the user pointer is the
// caller's to guard.
#pragma once

namespace kqutl {

class CPellicThreadPool {
public:
  struct CriticalSectionImp;
  struct EventImp;
  struct ThreadImp;
  using CRITICAL_SECTION = CriticalSectionImp*;
  using HANDLE = void*;
  using ThreadFunction = unsigned (*)(void*);

  struct ThreadData {
    HANDLE thread = nullptr;
    CRITICAL_SECTION workLock = nullptr;
    HANDLE startEvent = nullptr;
    CRITICAL_SECTION doneLock = nullptr;
    HANDLE doneEvent = nullptr;
    CRITICAL_SECTION startupLock = nullptr;
    HANDLE startedEvent = nullptr;
    int index = 0;
    CPellicThreadPool* pool = nullptr;
    void (*work)(ThreadData&) = nullptr;
    void* userData = nullptr;
    bool failed = false;  // the work function of the last pass threw
  };

  // Starts max(nA, 1) workers and returns when all have started.
  CPellicThreadPool(int nA, void* userDataA);
  ~CPellicThreadPool();
  CPellicThreadPool(const CPellicThreadPool&) = delete;
  CPellicThreadPool& operator=(const CPellicThreadPool&) = delete;

  int count() const { return countM; }

  // Runs workA once on every worker at the same time and returns when all
  // have finished: true, or false when the work function threw on a worker
  // (what it threw goes to the error channel; the pool stays usable).
  bool DoThreadedWork(void (*workA)(ThreadData&));

  static unsigned ThreadWork(void* dataA);

  static void csCreate(CRITICAL_SECTION* csA);
  static void csDestroy(CRITICAL_SECTION* csA);
  static void csLock(CRITICAL_SECTION* csA);
  static void csUnlock(CRITICAL_SECTION* csA);
  static void evCreate(HANDLE* evA);
  static void evSignal(HANDLE* evA);
  // Leaves csA, waits for the event without time limit, enters csA again.
  static void evWait(HANDLE* evA, CRITICAL_SECTION* csA);
  static void evDestroy(HANDLE* evA);
  static void threadCreate(HANDLE* threadA, ThreadFunction functionA, void* argA);
  // Waits for the thread to end, then frees its handle.
  static void threadDestroy(HANDLE* threadA);

private:
  void startWorker(ThreadData& dataA);
  void signalEnd(ThreadData& dataA);
  void reapWorker(ThreadData& dataA);
  void waitDone(ThreadData& dataA);
  static void runWork(ThreadData& dataA);

  int countM;
  ThreadData* workersM;
};

}  // namespace kqutl
