#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/common/CrtRandom.h"

namespace {

using platform::CrtRandom;

// The first values the Windows C runtime's rand() gives without srand (seed
// 1), as programs built with it print them.
TEST(CrtRandomTest, GivesTheRuntimesSequence) {
  CrtRandom r;
  std::vector<int> got;
  for (int i = 0; i < 10; ++i) got.push_back(r.next());
  EXPECT_EQ(got, (std::vector<int>{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}));
}

TEST(CrtRandomTest, StepGivesTheWholeStateAndNextItsHighBits) {
  CrtRandom a(7), b(7);
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t state = a.step();
    EXPECT_EQ(state, a.state());
    const int value = b.next();
    EXPECT_EQ(value, int((state >> 16) & 0x7FFF));
    EXPECT_GE(value, 0);
    EXPECT_LE(value, platform::kCrtRandMax);
  }
  a.seed(1);
  EXPECT_EQ(a.next(), 41);
}

struct OwnerA;
struct OwnerB;

// Each thread starts at seed 1, and one owner's calls do not move another's.
TEST(CrtRandomTest, ThreadStatesArePerThreadAndPerOwner) {
  platform::threadCrtRandom<OwnerA>().seed(99);
  platform::threadCrtRandom<OwnerA>().next();
  int inThread[2] = {0, 0};
  std::thread t([&] {
    inThread[0] = platform::threadCrtRandom<OwnerA>().next();
    platform::threadCrtRandom<OwnerA>().next();
    inThread[1] = platform::threadCrtRandom<OwnerB>().next();
  });
  t.join();
  EXPECT_EQ(inThread[0], 41);
  EXPECT_EQ(inThread[1], 41);
  CrtRandom expected(99);
  expected.next();
  EXPECT_EQ(platform::threadCrtRandom<OwnerA>().next(), expected.next());
}

}  // namespace
