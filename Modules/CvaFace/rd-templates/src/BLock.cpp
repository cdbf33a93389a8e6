#include "rd/BLock.h"

namespace RD {

bool BLock::lock() {
  std::unique_lock<std::mutex> held(mutexM);
  freedM.wait(held, [this] { return freeM; });
  freeM = false;
  return true;
}

bool BLock::unlock() {
  {
    std::lock_guard<std::mutex> held(mutexM);
    freeM = true;
  }
  freedM.notify_one();
  return true;
}

void BSharedCounter::reset(int32_t limit) {
  BLockGuard guard(lockM);
  limitM = limit;
  counterM = 0;
}

bool BSharedCounter::isFinished() {
  BLockGuard guard(lockM);
  return limitM != 0 && counterM >= limitM;
}

int32_t BSharedCounter::increment() {
  BLockGuard guard(lockM);
  return counterM++;
}

int32_t BSharedCounter::next() {
  BLockGuard guard(lockM);
  if (limitM != 0 && counterM >= limitM) return -1;
  return counterM++;
}

int32_t BSharedCounter::value() {
  BLockGuard guard(lockM);
  return counterM;
}

}  // namespace RD
