// Ridge and finger-region maps and the detection's fall-backs on plain maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SyntheticSlaps.h"
#include "slapsegm/Codex.h"

namespace {

using namespace Nuvx::Slap;

// Kind A keeps the image as it is (same resolution, no stretch).
int loadPlain(Codex& chainA, const std::vector<std::uint8_t>& pixelsA, int widthA, int heightA) {
  LoadRecord record;
  record.kind = 'A';
  record.width = std::uint16_t(widthA);
  record.height = std::uint16_t(heightA);
  record.inputPpi = record.workPpi = 500;
  record.pixels = pixelsA.data();
  return chainA.Process(record, poolPreset(3), 0);
}

std::vector<std::uint8_t> planeCopy(Codex& chainA, int levelA, int keyA) {
  const std::uint8_t* plane = chainA.GetPlane(levelA, keyA);
  return {plane, plane + chainA.levelWidth[levelA] * chainA.levelHeight[levelA]};
}

TEST(SlapChainMaps, AxisAlignedGradientsGiveNoOrientation) {
  // Vertical stripes: every gradient lies along 0 or 180 degrees, so the
  // doubled-angle sine sums cancel and no block gets a ridge response.
  const int w = 160, h = 120;
  std::vector<std::uint8_t> stripes(std::size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) stripes[std::size_t(y * w + x)] = (x / 4) % 2 ? 200 : 40;
  Codex chain;
  ASSERT_EQ(loadPlain(chain, stripes, w, h), 0);
  chain.RidgeMap();
  const auto map = planeCopy(chain, 2, 7);
  EXPECT_EQ(*std::max_element(map.begin(), map.end()), 0);
  // Temporaries released, the map kept by its stage.
  EXPECT_FALSE(chain.HasPlane(2, 0x40000003));
  EXPECT_FALSE(chain.HasPlane(0, 0x40000001));
  EXPECT_TRUE(chain.HasPlane(0, 1));
  // Turned stripes do respond.
  std::vector<std::uint8_t> diagonal(std::size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) diagonal[std::size_t(y * w + x)] = ((x + y) / 5) % 2 ? 200 : 40;
  ASSERT_EQ(loadPlain(chain, diagonal, w, h), 0);
  chain.RidgeMap();
  const auto turned = planeCopy(chain, 2, 7);
  EXPECT_GT(*std::max_element(turned.begin(), turned.end()), 0);
}

int maskOfFour(FinderRequest& requestA, const std::uint8_t*, int widthA, int heightA, float, std::uint8_t** maskA,
               int* maskWidthA, int* maskHeightA, float*) {
  *maskWidthA = widthA / 4;
  *maskHeightA = heightA / 4;
  *maskA = new std::uint8_t[std::size_t(*maskWidthA) * std::size_t(*maskHeightA)];
  std::fill_n(*maskA, std::size_t(*maskWidthA) * std::size_t(*maskHeightA), std::uint8_t(4));
  requestA.rotation = 7;
  requestA.confidence = 33;
  return 0;
}

TEST(SlapChainMaps, RegionMapMergesTheFinderMask) {
  const auto slap = slap_testing::drawSlap(slap_testing::rightHandFingers(), 0.0, false, 6, 640, 600);
  Codex chain;
  ASSERT_EQ(loadPlain(chain, slap.pixels, 640, 600), 0);
  chain.fingerFinder = &maskOfFour;
  int out[2] = {0, 0};
  chain.RegionMap(3, out);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 33);
  const auto cleared = planeCopy(chain, 2, 7);
  EXPECT_EQ(*std::max_element(cleared.begin(), cleared.end()), 0);  // mask 4 or less clears

  // Twice: the ridge map is built once and the mask merged into the merged map.
  Codex again;
  ASSERT_EQ(loadPlain(again, slap.pixels, 640, 600), 0);
  again.fingerFinder = &slap_testing::darkBlockFinder;
  again.RegionMap(3, nullptr);
  const auto once = planeCopy(again, 2, 7);
  again.stage = 99;  // a rebuilt map would be owned by stage 21 again
  again.RegionMap(3, nullptr);
  const auto twice = planeCopy(again, 2, 7);
  std::uint8_t* mask = nullptr;
  int mw = 0, mh = 0;
  FinderRequest request;
  slap_testing::darkBlockFinder(request, again.GetPlane(0, 0), 640, 600, 125.0f, &mask, &mw, &mh, nullptr);
  int changed = 0, cleared2 = 0;
  for (int y = 0; y < again.levelHeight[2]; ++y)
    for (int x = 0; x < again.levelWidth[2]; ++x) {
      const int i = y * again.levelWidth[2] + x;
      if (mask[y * mw + x] < 5) cleared2 += twice[std::size_t(i)] != 0;
      changed += once[std::size_t(i)] != twice[std::size_t(i)];
    }
  delete[] mask;
  EXPECT_EQ(cleared2, 0);
  EXPECT_GT(changed, 0);  // merged a second time, not rebuilt
}

TEST(SlapChainMaps, EmptyMapFallsBackToTheTopRows) {
  std::vector<std::uint8_t> plain(400 * 400);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 7919 % 251);
  Codex chain;
  ASSERT_EQ(loadPlain(chain, plain, 400, 400), 0);
  chain.stage = 23;
  std::fill_n(chain.GetPlane(2, 7), chain.levelWidth[2] * chain.levelHeight[2], std::uint8_t(0));
  // from < to: only 2..-2 are tried. A turn at which no band is found keeps
  // the search score 2^30, so on an empty map the first angle tried wins.
  EXPECT_EQ(chain.DetectCandidates(2, 5, 1, true, false), 1 << 30);
  EXPECT_EQ(chain.SearchRotation(-5, 5, false), 2);
  chain.RotateRegionMap(0);
  EXPECT_EQ(chain.DetectCandidates(0, 6, 8, false, false), 0);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(chain.candidates[i].y0, 0) << i;
    EXPECT_EQ(chain.candidates[i].y1, 4) << i;
    EXPECT_EQ(chain.candidates[i].position, 0) << i;  // no finger column
  }
}

}  // namespace
