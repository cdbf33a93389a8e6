#include "core/RWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Each operation, taken on one thread, keeps a second thread out until the
// first has unlocked as often as it locked.
TEST(RWLock, EveryOperationIsExclusiveAndReentrant) {
  using Operation = int (wtsys::RWLock::*)();
  for (Operation operation : {&wtsys::RWLock::rdlock, &wtsys::RWLock::wrlock, &wtsys::RWLock::tryrdlock,
                              &wtsys::RWLock::trywrlock}) {
    wtsys::RWLock lock;
    ASSERT_EQ((lock.*operation)(), 0);
    ASSERT_EQ((lock.*operation)(), 0);
    std::atomic<bool> entered{false};
    std::thread other([&] {
      EXPECT_EQ((lock.*operation)(), 0);
      entered = true;
      lock.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    lock.unlock();
    other.join();
    EXPECT_TRUE(entered.load());
  }
}

}  // namespace
