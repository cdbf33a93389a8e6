/*
 * Runs one function on a fixed set of worker threads and blocks the caller until all of them have
 * finished. The constructor starts the workers one by one, and each then sleeps on its startEvent.
 * DoThreadedWork stores the function in each worker's slot, signals startEvent and collects one
 * doneEvent per worker. A null function in the slot is the order to end, which the destructor
 * sends before it joins the threads. The slot is written and run under workLock, and the events
 * remember a signal that arrives before its wait.
 */
#include "core/CPellicThreadPool.h"

#include "core/Exception.h"
#include "core/Throw.h"
#include "core/LibraryAttach.h"
#include "core/Notification.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// The default whereA is evaluated where create is called, so the error carries the place that
// wanted the object and not this template.
template <class T>
T* create(const char* whatA, std::source_location whereA = std::source_location::current()) {
  try {
    return new T;
  } catch (const std::bad_alloc&) {
    kqxcp::throwError(std::string("cannot create ") + whatA + ": out of memory", nullptr, {}, whereA);
  }
}

}  // namespace

namespace kqutl {

struct CPellicThreadPool::CriticalSectionImp {
  std::recursive_mutex mutex;
};

// The flag, not the condition variable, carries the signal: a signal sent while nobody waits is
// kept for the next wait. Two signals before one wait count as one.
struct CPellicThreadPool::EventImp {
  std::mutex mutex;
  std::condition_variable condition;
  bool signalled = false;
};

struct CPellicThreadPool::ThreadImp {
  pthread_t id;
  ThreadFunction function = nullptr;
  void* argument = nullptr;
};

void CPellicThreadPool::csCreate(CRITICAL_SECTION* csA) { *csA = create<CriticalSectionImp>("a lock"); }

void CPellicThreadPool::csDestroy(CRITICAL_SECTION* csA) {
  delete *csA;
  *csA = nullptr;
}

void CPellicThreadPool::csLock(CRITICAL_SECTION* csA) { (*csA)->mutex.lock(); }
void CPellicThreadPool::csUnlock(CRITICAL_SECTION* csA) { (*csA)->mutex.unlock(); }

void CPellicThreadPool::evCreate(HANDLE* evA) { *evA = create<EventImp>("an event"); }

void CPellicThreadPool::evSignal(HANDLE* evA) {
  auto* event = static_cast<EventImp*>(*evA);
  std::lock_guard<std::mutex> guard(event->mutex);
  event->signalled = true;
  event->condition.notify_one();
}

// The caller must hold csA exactly once. The mutex is recursive and only one level is released
// here, so a second level would keep the signalling side locked out.
void CPellicThreadPool::evWait(HANDLE* evA, CRITICAL_SECTION* csA) {
  auto* event = static_cast<EventImp*>(*evA);
  csUnlock(csA);
  {
    std::unique_lock<std::mutex> lock(event->mutex);
    // The predicate covers both a signal sent between csUnlock and this wait, which returns at
    // once, and a spurious wake-up, which goes back to sleep.
    event->condition.wait(lock, [event] { return event->signalled; });
    event->signalled = false;  // auto-reset: one wait consumes one signal
  }
  csLock(csA);
}

void CPellicThreadPool::evDestroy(HANDLE* evA) {
  delete static_cast<EventImp*>(*evA);
  *evA = nullptr;
}

namespace {
void* startThread(void* threadA) {
  auto* thread = static_cast<CPellicThreadPool::ThreadImp*>(threadA);
  thread->function(thread->argument);
  return nullptr;
}
}  // namespace

void CPellicThreadPool::threadCreate(HANDLE* threadA, ThreadFunction functionA, void* argA) {
  auto* thread = create<ThreadImp>("a thread");
  thread->function = functionA;
  thread->argument = argA;
  // The function and argument are filled in before this call because the new thread may read them
  // before pthread_create returns. It reports failure through its result, not through errno.
  const int status = ::pthread_create(&thread->id, nullptr, &startThread, thread);
  if (status != 0) {
    delete thread;
    kqxcp::throwError(std::string("cannot create a thread: ") + std::strerror(status), nullptr);
  }
  *threadA = thread;
}

void CPellicThreadPool::threadDestroy(HANDLE* threadA) {
  auto* thread = static_cast<ThreadImp*>(*threadA);
  if (thread == nullptr) return;
  ::pthread_join(thread->id, nullptr);
  delete thread;
  *threadA = nullptr;
}

// A count below 1 becomes 1. The array size reads countM, so that member has to be initialised
// before workersM.
CPellicThreadPool::CPellicThreadPool(int nA, void* userDataA)
    : countM(nA < 1 ? 1 : nA), workersM(new ThreadData[countM]) {
  int started = 0;
  try {
    for (; started < countM; ++started) {
      workersM[started].pool = this;
      workersM[started].index = started;
      workersM[started].userData = userDataA;
      startWorker(workersM[started]);
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the workers already running are
    // ended here. If the third of four fails, started is 2 and workers 0 and 1 are ended;
    // startWorker has already cleared up the third.
    for (int i = 0; i < started; ++i) signalEnd(workersM[i]);
    for (int i = 0; i < started; ++i) reapWorker(workersM[i]);
    delete[] workersM;
    throw;
  }
}

// Creates the worker's locks and events and its thread; on failure frees
// what was created and rethrows.
void CPellicThreadPool::startWorker(ThreadData& dataA) {
  try {
    csCreate(&dataA.workLock);
    csCreate(&dataA.doneLock);
    csCreate(&dataA.startupLock);
    evCreate(&dataA.startEvent);
    evCreate(&dataA.doneEvent);
    evCreate(&dataA.startedEvent);
    csLock(&dataA.startupLock);
    try {
      threadCreate(&dataA.thread, &ThreadWork, &dataA);
    } catch (...) {
      csUnlock(&dataA.startupLock);
      throw;
    }
  } catch (...) {
    // The loops run over all handles, created or not, so a ThreadData must start with null
    // handles.
    for (CRITICAL_SECTION* cs : {&dataA.workLock, &dataA.doneLock, &dataA.startupLock}) csDestroy(cs);
    for (HANDLE* ev : {&dataA.startEvent, &dataA.doneEvent, &dataA.startedEvent}) evDestroy(ev);
    throw;
  }
  // The worker can signal only after this wait has released startupLock, and the wait returns only
  // after the worker has released it again. By then the worker has finished with both startup
  // objects, so they can be destroyed.
  evWait(&dataA.startedEvent, &dataA.startupLock);
  csUnlock(&dataA.startupLock);
  evDestroy(&dataA.startedEvent);
  csDestroy(&dataA.startupLock);
}

unsigned CPellicThreadPool::ThreadWork(void* dataA) {
  ThreadData& data = *static_cast<ThreadData*>(dataA);
  kqxcp::ThreadAttach faultStack;
  csLock(&data.workLock);
  csLock(&data.startupLock);
  evSignal(&data.startedEvent);
  csUnlock(&data.startupLock);
  for (bool running = true; running;) {
    evWait(&data.startEvent, &data.workLock);
    // Read after the wait has retaken workLock, so it sees the slot as the owner left it before
    // signalling.
    running = data.work != nullptr;
    if (running) runWork(data);
    // The report is made without workLock, so no thread ever holds two of
    // the pool's locks. A start signalled meanwhile stays set for the next
    // wait; a done signal stays set until the owner waits for it.
    csUnlock(&data.workLock);
    csLock(&data.doneLock);
    evSignal(&data.doneEvent);
    csUnlock(&data.doneLock);
    if (running) csLock(&data.workLock);
  }
  return 0;
}

// An exception must not leave a worker thread: it would end the process.
void CPellicThreadPool::runWork(ThreadData& dataA) {
  // Set before the work runs, so each of the catch branches leaves it true without setting it.
  dataA.failed = true;
  try {
    dataA.work(dataA);
    dataA.failed = false;
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "CPellicThreadPool worker " << dataA.index << ": " << e.getMessage() << kqntc::notify;
  } catch (const std::exception& e) {
    kqntc::error << "CPellicThreadPool worker " << dataA.index << ": " << e.what() << kqntc::notify;
  } catch (...) {
    kqntc::error << "CPellicThreadPool worker " << dataA.index << ": unknown exception" << kqntc::notify;
  }
}

// Returns false if the work threw in at least one worker. The work must not be null, since that
// would end the threads. Calls must not overlap, because each worker has a single slot and a
// single done event.
bool CPellicThreadPool::DoThreadedWork(void (*workA)(ThreadData&)) {
  for (int i = 0; i < countM; ++i) {
    csLock(&workersM[i].workLock);
    workersM[i].work = workA;
    evSignal(&workersM[i].startEvent);
    csUnlock(&workersM[i].workLock);
  }
  bool allFinished = true;
  for (int i = 0; i < countM; ++i) {
    // All workers are waited for even after a failure, so none is still using the caller's data on
    // return.
    waitDone(workersM[i]);
    if (workersM[i].failed) allFinished = false;
  }
  return allFinished;
}

// Takes one worker's doneLock only for the wait, never together with another.
void CPellicThreadPool::waitDone(ThreadData& dataA) {
  csLock(&dataA.doneLock);
  evWait(&dataA.doneEvent, &dataA.doneLock);
  csUnlock(&dataA.doneLock);
}

void CPellicThreadPool::signalEnd(ThreadData& dataA) {
  csLock(&dataA.workLock);
  dataA.work = nullptr;
  evSignal(&dataA.startEvent);
  csUnlock(&dataA.workLock);
}

// Call only after signalEnd: the worker's last act is to signal doneEvent, and the join must come
// before the locks and events it uses are destroyed.
void CPellicThreadPool::reapWorker(ThreadData& dataA) {
  waitDone(dataA);
  threadDestroy(&dataA.thread);
  evDestroy(&dataA.startEvent);
  csDestroy(&dataA.workLock);
  evDestroy(&dataA.doneEvent);
  csDestroy(&dataA.doneLock);
}

CPellicThreadPool::~CPellicThreadPool() {
  for (int i = 0; i < countM; ++i) signalEnd(workersM[i]);
  for (int i = 0; i < countM; ++i) reapWorker(workersM[i]);
  delete[] workersM;
}

}  // namespace kqutl
