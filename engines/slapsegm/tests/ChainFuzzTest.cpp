// Bounded random inputs for the chain (run it under the address and
// undefined-behaviour sanitizers): loading with random kinds, sizes,
// resolutions, rotations and grey ranges returns only its codes, and the
// analyses on random maps stay inside their planes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "SyntheticSlaps.h"
#include "slapsegm/Codex.h"

namespace {

using namespace Nuvx::Slap;

TEST(SlapChainFuzz, LoadingAndAnalysesOnRandomInput) {
  // SLAP_FUZZ_ROUNDS and SLAP_FUZZ_SEED widen a one-off run.
  const char* roundsText = std::getenv("SLAP_FUZZ_ROUNDS");
  const char* seedText = std::getenv("SLAP_FUZZ_SEED");
  // Text that is not a number gives 0 rounds, and the count check at the end then fails. Without a
  // seed the fixed 55 repeats the same run.
  const int rounds = roundsText ? std::atoi(roundsText) : 60;
  std::mt19937 rng(seedText ? unsigned(std::atoi(seedText)) : 55u);
  const char kinds[] = {'L', 'F', 'P', 'S', 'T', 'A', 'X'};
  // Any other code, -5 included, fails the round.
  const std::set<int> codes = {0, -1, -2, -3, -4, -6};
  // One chain serves all rounds, so each load also meets what the previous one left behind.
  Codex chain;
  chain.fingerFinder = &slap_testing::darkBlockFinder;
  std::vector<std::uint8_t> pixels;
  int analysed = 0;
  for (int round = 0; round < rounds; ++round) {
    // Rounds 0, 15, 30 and so on draw sides of 50 to 4100, the others 50 to 749.
    const bool large = round % 15 == 0;
    const int w = large ? 50 + int(rng() % 4051) : 50 + int(rng() % 700);
    const int h = large ? 50 + int(rng() % 4051) : 50 + int(rng() % 700);
    pixels.resize(std::size_t(w) * std::size_t(h));
    // A range of 1 gives a flat image; a high low with a wide range saturates many pixels at 255.
    const int low = int(rng() % 256), range = 1 + int(rng() % 256);
    std::uint32_t x = rng();
    for (auto& p : pixels) {
      x = x * 1664525u + 1013904223u;
      p = std::uint8_t(std::min(255, low + int((x >> 24) % std::uint32_t(range))));
    }
    LoadRecord record;
    record.kind = std::uint8_t(kinds[rng() % 7]);
    record.width = std::uint16_t(w);
    record.height = std::uint16_t(h);
    // One round in four draws from 0 to 1999, which includes a resolution of 0; the rest stay
    // within 300 to 999.
    record.inputPpi = std::uint16_t(rng() % 4 == 0 ? rng() % 2000 : 300 + rng() % 700);
    record.workPpi = std::uint16_t(rng() % 1000);
    record.rotation = std::int16_t(int(rng() % 721) - 360);
    record.fillGrey = std::int16_t(int(rng() % 1200) - 600);
    record.filterSize = std::uint8_t(rng());
    record.pixels = pixels.data();
    const int pools[5] = {6, int(rng() % 3), 9, int(rng() % 120), 0};
    const int code = chain.Process(record, pools, int(rng() % 2));
    ASSERT_TRUE(codes.count(code)) << "round " << round << " code " << code;
    // Refused loads and base levels above 490000 pixels skip the analyses and do not count as
    // analysed.
    if (code != 0 || std::int64_t(chain.levelWidth[0]) * chain.levelHeight[0] > 700 * 700) continue;
    if (rng() % 2) {  // a random region map in place of the built one
      chain.RidgeMap();
      // The pools drawn above may leave no room for this plane, so it is checked before being
      // overwritten.
      if (chain.HasPlane(2, 7)) {
        std::uint8_t* map = chain.GetPlane(2, 7);
        const int blobs = int(rng() % 6);
        for (int i = 0; i < chain.levelWidth[2] * chain.levelHeight[2]; ++i) {
          x = x * 1664525u + 1013904223u;
          // One time in six the map is pure noise; otherwise it has upright stripes 12 wide,
          // alternately 0 and random even values up to 254.
          map[i] = blobs == 0 ? std::uint8_t(x >> 24) : std::uint8_t(((i % chain.levelWidth[2]) / 12 % 2) * (x >> 25) * 2);
        }
      }
    }
    chain.mode = int(rng() % 3);
    chain.wantHand = rng() % 2;
    // Each bound lies in -20 to 20, and from may be above or below to.
    const int from = int(rng() % 41) - 20, to = int(rng() % 41) - 20;
    const int quality = rng() % 3 == 0 ? chain.AnalyseThumbs(from, to) : chain.AnalyseFourFingers(from, to);
    EXPECT_GE(quality, 0);
    EXPECT_LE(quality, 100);
    ++analysed;
  }
  // Keeps the test from passing when nearly every load was refused.
  EXPECT_GT(analysed, 5);
}

// Analyses before any image, and with planes the pools cannot hold.
TEST(SlapChainFuzz, AnalysesWithoutPlanes) {
  Codex empty;
  EXPECT_EQ(empty.AnalyseFourFingers(10, -10), 0);
  EXPECT_EQ(empty.AnalyseThumbs(0, 0), 0);
  // Nothing to compare here: mirroring without an image must simply return.
  empty.MirrorImage();
  empty.MirrorWorkImage();
  const auto slap = slap_testing::drawSlap(slap_testing::rightHandFingers(), 0.0, false, 8, 800, 750);
  LoadRecord record;
  record.kind = 'T';
  record.width = 800;
  record.height = 750;
  record.inputPpi = 500;
  record.pixels = slap.pixels.data();
  // The load must succeed even with a 0 in the third pool; only the analysis then answers 0.
  const int noLevelTwo[5] = {6, 0, 0, 0, 0};
  Codex chain;
  ASSERT_EQ(chain.Process(record, noLevelTwo, 0), 0);
  EXPECT_EQ(chain.AnalyseFourFingers(10, -10), 0);
  // The same chain is loaded again with smaller pools, so planes from the earlier load must not be
  // relied on.
  const int smallPools[5] = {1, 0, 1, 0, 0};
  ASSERT_EQ(chain.Process(record, smallPools, 0), 0);
  EXPECT_EQ(chain.AnalyseFourFingers(10, -10), 0);
}

}  // namespace
