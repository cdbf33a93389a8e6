/*
 * Checks how CPU feature bits become a kernel level (4, 2 or 0), that the probe agrees with the
 * compiler's own CPU check, and that a forced level overrides the probe only within its scope.
 */
#include <gtest/gtest.h>

#include "face/finding/KernelLevel.h"
#include "face/finding/KernelLevelForTesting.h"

namespace Calder {
namespace {

TEST(KernelLevelTest, LevelFromFeatures) {
  EXPECT_EQ(KernelLevelFromFeatures(kCpuSse41 | kCpuSse2), 4);
  EXPECT_EQ(KernelLevelFromFeatures(kCpuSse41), 4);  // whatever the SSE2 bit says
  EXPECT_EQ(KernelLevelFromFeatures(kCpuSse2), 2);
  EXPECT_EQ(KernelLevelFromFeatures(0), 0);
  EXPECT_EQ(KernelLevelFromFeatures(~(kCpuSse41 | kCpuSse2)), 0);
}

TEST(KernelLevelTest, ProbeReportsOnlyItsTwoBits) {
  const uint32_t features = GetCpuFeatures();
  EXPECT_EQ(features & ~(kCpuSse41 | kCpuSse2), 0u);
  // Fills in the data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  EXPECT_EQ((features & kCpuSse41) != 0, __builtin_cpu_supports("sse4.1") != 0);
  EXPECT_EQ((features & kCpuSse2) != 0, __builtin_cpu_supports("sse2") != 0);
  EXPECT_EQ(AdjustSimdLevel(), KernelLevelFromFeatures(features));
  EXPECT_EQ(SimdLevel(), KernelLevelFromFeatures(features));
}

TEST(KernelLevelTest, ForcedLevelHoldsUntilReleased) {
  const int32_t probed = AdjustSimdLevel();
  {
    testing::ScopedSimdLevel forced(0);
    EXPECT_EQ(SimdLevel(), 0);
    // Adjusting again while a level is forced must not bring the probed level back.
    EXPECT_EQ(AdjustSimdLevel(), 0);
  }
  EXPECT_EQ(SimdLevel(), probed);
}

}  // namespace
}  // namespace Calder
