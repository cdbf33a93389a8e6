#include "rd/BLock.h"
#include "rd/BRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using namespace RD;

TEST(LockTest, EightThreadsExcludeEachOther) {
  BLock lock;
  int inside = 0, maxInside = 0;
  long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        BLockGuard guard(lock);
        maxInside = std::max(maxInside, ++inside);
        ++total;
        --inside;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(maxInside, 1);
  EXPECT_EQ(total, 16000);
}

TEST(LockTest, AnyThreadMayUnlockAndFreeStaysFree) {
  BLock lock;
  EXPECT_TRUE(lock.unlock());  // unlocking a free lock keeps it free (one owner only)
  EXPECT_TRUE(lock.lock());
  std::thread other([&] { EXPECT_TRUE(lock.unlock()); });
  other.join();
  EXPECT_TRUE(lock.lock());  // would hang if the other thread's unlock had not freed it
  bool secondEntered = false;
  std::thread waiter([&] {
    EXPECT_TRUE(lock.lock());
    secondEntered = true;
    EXPECT_TRUE(lock.unlock());
  });
  EXPECT_TRUE(lock.unlock());
  waiter.join();
  EXPECT_TRUE(secondEntered);
  BLock copy(lock);
  EXPECT_TRUE(lock.lock());
  EXPECT_TRUE(copy.lock());  // a copy has its own, free state
}

TEST(SharedCounterTest, LimitsAndThreads) {
  BSharedCounter limited(2);
  EXPECT_FALSE(limited.isFinished());
  EXPECT_EQ(limited.next(), 0);
  EXPECT_EQ(limited.next(), 1);
  EXPECT_TRUE(limited.isFinished());
  EXPECT_EQ(limited.next(), -1);
  EXPECT_EQ(limited.next(), -1);
  EXPECT_EQ(limited.increment(), 2);
  EXPECT_EQ(limited.value(), 3);
  limited.reset(0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(limited.next(), i);
  EXPECT_FALSE(limited.isFinished());
  EXPECT_EQ(limited.getLimit(), 0);

  BSharedCounter work(10000);
  std::vector<std::vector<int>> taken(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i; (i = work.next()) >= 0;) taken[t].push_back(i);
    });
  for (auto& t : threads) t.join();
  std::vector<int> all;
  for (const auto& list : taken) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), 10000u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(all[i], i);
}

TEST(RandomTest, WindowsGeneratorSequenceAndSeeding) {
  RD::srand(1);
  const int firstFive[] = {41, 18467, 6334, 26500, 19169};
  for (int v : firstFive) EXPECT_EQ(RD::rand(), v);

  RD::srand(1);
  for (int i = 0; i < 200; ++i) RD::rand();
  const int after200 = RD::rand();
  BRandomUniform seeded(0.0f, 255.0f, 3);
  EXPECT_EQ(seeded.generate(), 255.0f * static_cast<float>(after200 / 32767.0));
  BRandomUniform first(0.0f, 1.0f, 1);
  EXPECT_EQ(first.generate(), static_cast<float>(41 / 32767.0));

  // The generator state is per thread.
  RD::srand(1);
  int otherFirst = 0;
  std::thread other([&] { otherFirst = RD::rand(); });
  other.join();
  EXPECT_EQ(otherFirst, 41);
  EXPECT_EQ(RD::rand(), 41);
}

TEST(RandomTest, NormalDrawsArePolarMethodSamples) {
  BRandomNormal normal(2.0f);
  double sum = 0, squares = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const float v = normal.generate();
    ASSERT_TRUE(std::isfinite(v));
    sum += v;
    squares += double(v) * v;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.05);
  EXPECT_NEAR(std::sqrt(squares / n), 2.0, 0.05);
  // Same sequence after the same construction.
  BRandomNormal again(2.0f);
  const float a = again.generate();
  BRandomNormal third(2.0f);
  EXPECT_EQ(third.generate(), a);
}
