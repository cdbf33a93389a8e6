#include <gtest/gtest.h>

#include <vector>

#include "platform/common/KeyedPool.h"

namespace {

using Pools = platform::KeyedPools<2, 4>;

struct PoolFixture : ::testing::Test {
  std::vector<std::uint8_t> block = std::vector<std::uint8_t>(3 * 10 + 2 * 5);
  Pools pools;
  void SetUp() override {
    pools.level(0).setCount(3);
    pools.level(1).setCount(2);
    std::uint8_t* next = pools.level(0).carve(block.data(), 10);
    EXPECT_EQ(pools.level(1).carve(next, 5), block.data() + block.size());
  }
};

TEST_F(PoolFixture, CarvesConsecutivePiecesFreshAndFree) {
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(pools.level(0).slot(s).buffer, block.data() + 10 * s);
    EXPECT_TRUE(pools.level(0).slot(s).fresh);
    EXPECT_EQ(pools.level(0).slot(s).key, -1);
  }
  EXPECT_EQ(pools.level(0).slot(3).buffer, nullptr);
  EXPECT_EQ(pools.level(1).slot(1).buffer, block.data() + 35);
}

TEST_F(PoolFixture, AcquireKeepsAHeldKeyAndItsStamp) {
  EXPECT_EQ(pools.acquire(0, 36, 5), 0);
  EXPECT_EQ(pools.acquire(0, 9, 6), 1);
  bool taken = true;
  EXPECT_EQ(pools.acquire(0, 36, 9, &taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(pools.acquire(0, 37, 9, &taken), 2);
  EXPECT_TRUE(taken);
  pools.release(0, 37);
  EXPECT_EQ(pools.level(0).slot(0).stamp, 5);
  EXPECT_EQ(pools.find(0, 9), block.data() + 10);
  EXPECT_EQ(pools.slotOf(0, 9), 1);
  // Keys are per level.
  EXPECT_EQ(pools.find(1, 36), nullptr);
  EXPECT_EQ(pools.slotOf(1, 36), -1);
  EXPECT_EQ(pools.level(0).highWater(), 3);
}

TEST_F(PoolFixture, AFullPoolRefusesANewKey) {
  for (int key : {1, 2, 3}) EXPECT_GE(pools.acquire(0, key, 0), 0);
  EXPECT_EQ(pools.acquire(0, 4, 0), -1);
  EXPECT_EQ(pools.level(0).highWater(), 3);
  EXPECT_EQ(pools.release(0, 2), 1);
  EXPECT_EQ(pools.release(0, 2), -1);
  EXPECT_EQ(pools.acquire(0, 4, 0), 1);
  // A pool without buffers holds nothing.
  Pools empty;
  empty.level(0).setCount(3);
  EXPECT_EQ(empty.acquire(0, 1, 0), -1);
}

TEST_F(PoolFixture, ReleaseFromStampKeepsEarlierStages) {
  for (int stamp : {19, 20, 21}) pools.acquire(0, 100 + stamp, stamp);
  pools.acquire(1, 122, 22);
  pools.releaseFromStamp(20);
  EXPECT_NE(pools.find(0, 119), nullptr);
  for (auto [level, key] : {std::pair{0, 120}, {0, 121}, {1, 122}}) EXPECT_EQ(pools.find(level, key), nullptr) << key;
  pools.level(0).forgetBuffers();
  EXPECT_EQ(pools.slotOf(0, 119), 0);
  EXPECT_EQ(pools.find(0, 119), nullptr);
  EXPECT_EQ(pools.level(0).highWater(), 3);
  pools.clear();
  EXPECT_EQ(pools.slotOf(0, 119), -1);
  EXPECT_EQ(pools.level(0).slot(0).buffer, nullptr);
  EXPECT_EQ(pools.level(0).count(), 3);
}

}  // namespace
