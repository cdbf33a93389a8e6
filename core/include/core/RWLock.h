// The framework's lock for shared structures. In spite of its reader and
// writer operations it is one exclusive, re-entrant lock: every operation
// waits until the lock is free (the "try" forms too) and returns 0. A thread
// that holds it may enter again and must unlock as often as it locked.
// Safe for concurrent use; neither copied nor assigned.
#pragma once

#include <mutex>

namespace wtsys {

class RWLock {
public:
  RWLock();
  ~RWLock();
  RWLock(const RWLock&) = delete;
  RWLock& operator=(const RWLock&) = delete;

  int rdlock();
  int wrlock();
  int tryrdlock();
  int trywrlock();
  void unlock();

private:
  std::recursive_mutex criticalSectionM;
};

// Holds an RWLock for one scope.
class RWLockGuard {
public:
  explicit RWLockGuard(RWLock& lockA) : lockM(lockA) { lockM.wrlock(); }
  ~RWLockGuard() { lockM.unlock(); }
  RWLockGuard(const RWLockGuard&) = delete;
  RWLockGuard& operator=(const RWLockGuard&) = delete;

private:
  RWLock& lockM;
};

}  // namespace wtsys
