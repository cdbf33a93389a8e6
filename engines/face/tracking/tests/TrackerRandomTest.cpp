/*
 * Checks that the tracker's random numbers repeat the Windows C runtime sequence, that each thread
 * has its own state, and that random matrices use up draws in row order.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "face/tracking/NormalQuantile.h"
#include "face/tracking/TrackerHelpers.h"
#include "face/tracking/TrackerRandom.h"

namespace Calder {
namespace {

// Reseeds the calling thread and leaves its generator count draws further on, so a test must seed
// again before it replays a sequence.
std::vector<int> Draw(uint32_t seed, int count) {
  TrackerSrand(seed);
  std::vector<int> values(count);
  for (int& v : values) v = TrackerRand();
  return values;
}

TEST(TrackerRandomTest, WindowsRuntimeSequence) {
  EXPECT_EQ(Draw(1, 5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
  // A fresh thread starts at seed 1, as the runtime does.
  std::vector<int> fresh;
  std::thread([&] {
    for (int i = 0; i < 5; ++i) fresh.push_back(TrackerRand());
  }).join();
  EXPECT_EQ(fresh, Draw(1, 5));
  for (int v : Draw(0xFFFFFFFFu, 1000)) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 32767);
  }
}

TEST(TrackerRandomTest, ThreadsDrawIndependentRepeatableSequences) {
  const std::vector<int> expected7 = Draw(7, 2000), expected8 = Draw(8, 2000);
  std::vector<int> got7, got8;
  std::thread a([&] { got7 = Draw(7, 2000); });
  std::thread b([&] { got8 = Draw(8, 2000); });
  a.join();
  b.join();
  EXPECT_EQ(got7, expected7);
  EXPECT_EQ(got8, expected8);
}

TEST(TrackerRandomTest, RandomMatricesDrawRowAfterRow) {
  const std::vector<int> draws = Draw(3, 6);
  // Seeding again before each matrix makes both use the same six draws, although their shapes
  // differ.
  TrackerSrand(3);
  const MatFloat uniform = randMatrix(2, 3);
  TrackerSrand(3);
  const MatFloat normal = randnMatrix(3, 2);
  for (int i = 0; i < 6; ++i) {
    // The quotient is formed in double and then narrowed; dividing in float could differ in the
    // last bit and break the exact comparison.
    EXPECT_EQ(uniform.Data()[i], static_cast<float>(draws[i] / 32767.0));
    EXPECT_EQ(normal.Data()[i], normalQuantile(static_cast<float>(draws[i] / 32767.0)));
  }
  // The runtime's maximum keeps the uniform values within [0, 1].
  TrackerSrand(11);
  const MatFloat many = randMatrix(100, 100);
  for (int64_t i = 0; i < many.Count(); ++i) {
    EXPECT_GE(many.Data()[i], 0.0f);
    EXPECT_LE(many.Data()[i], 1.0f);
  }
}

}  // namespace
}  // namespace Calder
