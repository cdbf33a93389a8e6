// Mutual exclusion lock that any thread may release, a scoped guard, and a
// lock-protected counter that hands out work items. All thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <tuple>

namespace RD {

// Not re-entrant. unlock may come from any thread; unlocking a free lock
// leaves it free.
class BLock {
 public:
  BLock() = default;
  // A copy is a new, free lock of its own.
  BLock(const BLock&) {}
  BLock& operator=(const BLock&) { return *this; }

  // Both return true.
  [[nodiscard]] bool lock();
  [[nodiscard]] bool unlock();

 private:
  std::mutex mutexM;
  std::condition_variable freedM;
  bool freeM = true;
};

class BLockGuard {
 public:
  // Both calls always succeed.
  explicit BLockGuard(BLock& lockA) : lockM(&lockA) { std::ignore = lockM->lock(); }
  ~BLockGuard() { std::ignore = lockM->unlock(); }
  BLockGuard(const BLockGuard&) = delete;
  BLockGuard& operator=(const BLockGuard&) = delete;

 private:
  BLock* lockM;
};

class BSharedCounter {
 public:
  // A limit of 0 means no limit.
  explicit BSharedCounter(int32_t limit = 0) : limitM(limit) {}

  void reset(int32_t limit);
  bool isFinished();
  // The old value; no limit test.
  int32_t increment();
  // The old value, or -1 once the limit is reached.
  int32_t next();
  int32_t value();
  int32_t getLimit() const { return limitM; }

 private:
  BLock lockM;
  int32_t limitM;
  int32_t counterM = 0;
};

}  // namespace RD
