#include "core/RWLock.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtsys {

RWLock::RWLock() = default;
RWLock::~RWLock() = default;

int RWLock::rdlock() {
  criticalSectionM.lock();
  return 0;
}

int RWLock::wrlock() {
  criticalSectionM.lock();
  return 0;
}

// The "try" forms wait as well: callers rely on getting the lock.
int RWLock::tryrdlock() { return rdlock(); }
int RWLock::trywrlock() { return wrlock(); }

void RWLock::unlock() { criticalSectionM.unlock(); }

}  // namespace wtsys
