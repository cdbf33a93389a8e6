// Plane pools, the pixel and block scan engine, the whole-image operations
// and the chain's vector and profile tools.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "slapsegm/ChainVectors.h"
#include "slapsegm/Codex.h"

namespace {

using namespace Nuvx::Slap;

// A chain with a loaded random image (kind A keeps size and resolution).
struct LoadedChain : Codex {
  // Held as a member so that the buffer the load record points to lives as long as the chain.
  std::vector<std::uint8_t> pixels;
  // The seed is fixed, so equal sizes give equal images. The result is the code from Process, and
  // callers assert that it is 0 before they touch a plane.
  int load(int widthA, int heightA, const int poolsA[5]) {
    std::mt19937 rng(5);
    pixels.resize(std::size_t(widthA) * std::size_t(heightA));
    for (auto& p : pixels) p = std::uint8_t(rng());
    LoadRecord record;
    record.kind = 'A';
    record.width = std::uint16_t(widthA);
    record.height = std::uint16_t(heightA);
    record.inputPpi = record.workPpi = 500;
    record.pixels = pixels.data();
    return Process(record, poolsA, 0);
  }
  // Scan probes.
  std::vector<std::pair<int, int>> blocks;
  int walked = 0;
  // Serves as the block test of a scan. It returns true so that the pixels of the block are walked
  // too, which lets one scan check both the block positions and the pixel count.
  bool recordBlock() {
    blocks.emplace_back(colA, rowA);
    return true;
  }
  void countPixel() {
    ++walked;
    // The walking pointer and the row and column must stay in step at each pixel, including where
    // the last block of a row is shifted inward and the pointer cannot simply run on.
    EXPECT_EQ(A[0], GetPlane(0, 0) + rowA * widthA + colA);
  }
  int outside = 0, inside = 0;
  void countOutside() { ++outside; }
  void countInside() { ++inside; }
};

// Casts a pointer to a LoadedChain method to the base class handler type that the scan slots hold.
// C++ allows this, but calling the result is defined only when the object really is a LoadedChain,
// so these handlers must not be set on a plain Codex.
template <class F>
Codex::PixelHandler pixelHandler(F handlerA) {
  return static_cast<Codex::PixelHandler>(handlerA);
}

TEST(SlapChainPools, ClaimsReleasesAndLimits) {
  LoadedChain chain;
  // The counts are planes per level. At 100 x 60 a level 0 plane takes 6,000 bytes and a level 2
  // plane, a quarter of each side, 25 x 15 = 375.
  const int pools[5] = {3, 100, 2, 0, 0};
  ASSERT_EQ(chain.load(100, 60, pools), 0);
  EXPECT_EQ(chain.poolCount(1), 0);
  EXPECT_EQ(chain.GetPlane(1, 5), nullptr);  // a count of 100 counts as 0
  EXPECT_EQ(chain.levelWidth[2], 25);
  EXPECT_EQ(chain.levelHeight[2], 15);
  EXPECT_EQ(chain.PoolBytes(), 3 * 6000 + 2 * 375);
  std::uint8_t* image = chain.GetPlane(0, 0);
  ASSERT_NE(image, nullptr);
  // A plane belongs to the stage that is current when it is first claimed, so the stage is set
  // before each claim to give the planes different owners for the release below.
  chain.stage = 21;
  std::uint8_t* a = chain.GetPlane(2, 7);
  chain.stage = 23;
  std::uint8_t* b = chain.GetPlane(2, 8);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Planes of one pool lie back to back, 375 bytes apart at this level.
  EXPECT_EQ(b - a, 375);
  EXPECT_EQ(chain.GetPlane(2, 7), a);        // same key: same plane, owner kept
  EXPECT_EQ(chain.GetPlane(2, 9), nullptr);  // full pool
  chain.stage = 2;
  std::uint8_t* smooth = chain.GetPlane(0, 1);
  EXPECT_EQ(smooth - image, 6000);
  chain.ReleaseStagePlanes(21);  // frees stages 21 and 23, keeps 0 and 2
  EXPECT_FALSE(chain.HasPlane(2, 7));
  EXPECT_FALSE(chain.HasPlane(2, 8));
  EXPECT_TRUE(chain.HasPlane(0, 0));
  EXPECT_TRUE(chain.HasPlane(0, 1));
  EXPECT_EQ(chain.ReleasePlane(0, 1), 1);
  EXPECT_EQ(chain.ReleasePlane(0, 1), 3);  // none: the pool count
  // Releasing the neighbour neither moves nor frees the image plane.
  EXPECT_EQ(chain.GetPlane(0, 0), image);
}

TEST(SlapChainScan, BlocksCoverTheLevelAndShiftInward) {
  for (const int width : {100, 102}) {
    // Loading keeps sides at multiples of 4; the 102 case is set up by hand.
    LoadedChain chain;
    const int pools[5] = {1, 0, 1, 0, 0};
    // The order matters: level sizes and pool counts together determine PoolBytes, and the block
    // must have that size before AssignPlanes divides it up.
    chain.SetupLevels(width, 60);
    chain.SetPoolSizes(pools);
    std::vector<std::uint8_t> block(std::size_t(chain.PoolBytes()));
    chain.AssignPlanes(block.data());
    chain.bindHandlers[0] = &Codex::BindImage;
    chain.blockTest = static_cast<Codex::BlockTest>(&LoadedChain::recordBlock);
    chain.insideHandler = pixelHandler(&LoadedChain::countPixel);
    chain.ScanBlocks(2);
    // 102 / 4 leaves a remainder, so a 26th column is needed. It starts at 98 instead of 100 and
    // ends at 101, inside the image. Columns 98 and 99 are therefore walked twice: 26 x 15 x 16 =
    // 6,240 visits for 6,120 pixels.
    const int columns = width == 100 ? 25 : 26;
    ASSERT_EQ(int(chain.blocks.size()), columns * 15) << width;
    EXPECT_EQ(chain.walked, columns * 15 * 16);
    for (int by = 0; by < 15; ++by)
      for (int bx = 0; bx < columns; ++bx) {
        const auto [x, y] = chain.blocks[std::size_t(by * columns + bx)];
        EXPECT_EQ(y, 4 * by);
        EXPECT_EQ(x, bx == 25 ? 98 : 4 * bx) << width;
      }
    EXPECT_EQ(chain.blockTest, nullptr);  // handlers cleared
  }
}

TEST(SlapChainScan, PixelsOutsideTheRegionGoToTheirSlot) {
  LoadedChain chain;
  const int pools[5] = {1, 0, 0, 0, 0};
  ASSERT_EQ(chain.load(100, 60, pools), 0);
  // Both corners are inclusive: columns 10..19 and rows 5..14 make 100 pixels, leaving 5,900 of
  // the 6,000 outside.
  chain.SetRoi(10, 5, 19, 14);
  chain.bindHandlers[0] = &Codex::BindImage;
  chain.outsideHandler = pixelHandler(&LoadedChain::countOutside);
  chain.insideHandler = pixelHandler(&LoadedChain::countInside);
  chain.ScanPixels(0);
  EXPECT_EQ(chain.inside, 100);
  EXPECT_EQ(chain.outside, 5900);
  chain.inside = chain.outside = 0;
  chain.SetRoi(5, 5, 4, 4);  // empty
  // A scan clears its handlers when it ends, so they are set again for the second one.
  chain.outsideHandler = pixelHandler(&LoadedChain::countOutside);
  chain.insideHandler = pixelHandler(&LoadedChain::countInside);
  chain.ScanPixels(0);
  EXPECT_EQ(chain.inside, 0);
  EXPECT_EQ(chain.outside, 6000);
}

TEST(SlapChainScan, WholeImageOperations) {
  LoadedChain chain;
  const int pools[5] = {2, 0, 0, 0, 0};
  ASSERT_EQ(chain.load(104, 100, pools), 0);
  const std::uint8_t* image = chain.GetPlane(0, 0);
  // A copy is needed because the operations below change the plane in place, while the image
  // pointer stays valid throughout.
  const std::vector<std::uint8_t> before(image, image + 104 * 100);
  chain.MirrorImage();
  // Mirroring 104 columns sends column x to 103 - x, so column 3 now holds what was in column 100.
  EXPECT_EQ(image[5 * 104 + 3], before[5 * 104 + 100]);
  chain.MirrorImage();
  EXPECT_EQ(std::vector<std::uint8_t>(image, image + 104 * 100), before);
  chain.FlipImage();
  // Flipping 100 rows sends row y to 99 - y, so row 2 holds the old row 97.
  EXPECT_EQ(image[2 * 104 + 7], before[97 * 104 + 7]);
  chain.FlipImage();
  chain.InvertImage();
  EXPECT_EQ(image[0], 255 - before[0]);
  chain.InvertImage();
  chain.MirrorWorkImage();
  chain.MirrorImage();
  EXPECT_EQ(std::vector<std::uint8_t>(image, image + 104 * 100), before);
  EXPECT_EQ(chain.stage, 1);
}

TEST(SlapChainScan, NeighbourhoodAtBordersAndCorners) {
  Codex chain;
  // 3 x 3 plane with distinct values 1..9.
  const std::uint8_t plane[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::uint8_t n[9];
  chain.Neighbourhood(plane + 4, 1, 1, 3, 3, n);  // inside: right, dr, down, dl, left, ul, up, ur, centre
  EXPECT_EQ(std::vector<int>(n, n + 9), (std::vector<int>{6, 9, 8, 7, 4, 1, 2, 3, 5}));
  chain.Neighbourhood(plane + 0, 0, 0, 3, 3, n);  // top-left corner
  // At the corner, left and up take the centre (1), down-left takes down (4), up-right takes right
  // (2), and up-left takes the opposite diagonal, down-right (5). The plane is not read outside
  // its bounds.
  EXPECT_EQ(std::vector<int>(n, n + 9), (std::vector<int>{2, 5, 4, 4, 1, 5, 1, 2, 1}));
  chain.Neighbourhood(plane + 3, 0, 1, 3, 3, n);  // left border: up-left takes up, down-left takes down
  EXPECT_EQ(n[3], 7);
  EXPECT_EQ(n[5], 1);
  EXPECT_EQ(n[4], 4);
}

TEST(SlapChainVectors, PercentilesNormaliseAndHoles) {
  CVect v;
  ASSERT_EQ(Alloc(v, 256), 0);
  EXPECT_EQ(LowerPercentile(v, 18), 1);  // empty: lo + 1
  // An empty vector has no maximum to scale by, and it must come out as zeros and not divide by
  // zero.
  Normalise(v, 10);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(v.bins[std::size_t(i)], 0);
  v.bins[40] = 3;
  v.bins[90] = 5;
  // With a share of 0 the first non-empty bin from either end decides. The result is one bin
  // further in: 41 for bin 40 from below, 89 for bin 90 from above.
  EXPECT_EQ(LowerPercentile(v, 0), 41);
  EXPECT_EQ(UpperPercentile(v, 0), 89);
  int pos = 0;
  EXPECT_EQ(PeakAbove(v, pos), 5);
  EXPECT_EQ(pos, 90);
  // The position is both the start of the search and its result. No bin lies below -1, so it stays
  // where it started.
  pos = 255;
  EXPECT_EQ(ValleyBelow(v, pos), -1);
  EXPECT_EQ(pos, 255);
  // The table replaces the bins: 0 below 50, 255 above 100, and a rounded-down line between, such
  // as 255 x 25 / 50 = 127 for grey 75.
  StretchTable(v, 50, 100);
  EXPECT_EQ(v.bins[10], 0);
  EXPECT_EQ(v.bins[75], 127);
  EXPECT_EQ(v.bins[200], 255);

  CVect src, dst;
  ASSERT_EQ(Alloc(src, 30), 0);
  ASSERT_EQ(Alloc(dst, 30), 0);
  src.bins[5] = 70;
  src.bins[11] = 10;  // gap of 5 bins between them
  src.bins[25] = 80;  // gap of 13 after bin 11
  FillHoles(dst, src, 6);
  // Each empty bin is weighted by its distance to both neighbours. Bin 6 gets (70 x 5 + 10 x 1) /
  // 6 = 60.
  for (int i = 6; i <= 10; ++i) EXPECT_EQ(dst.bins[std::size_t(i)], (70 * (11 - i) + 10 * (i - 5)) / 6) << i;
  EXPECT_EQ(dst.bins[18], 0);                    // more than 6 from either side
  EXPECT_EQ(dst.bins[13], (5 * 10 + 2 * 0) / 7);  // toward 0 in a long gap
  // Reflection at the ends.
  EXPECT_EQ(src.reflect(-3), 3);
  // The last index is 29, so 32 reflects to 58 - 32 = 26. An index of 100 is past 58, where one
  // reflection no longer lands inside, and gives 0.
  EXPECT_EQ(src.reflect(32), 26);
  EXPECT_EQ(src.reflect(100), 0);
}

TEST(SlapChainProfiles, BandsAndValleys) {
  CHist hist;
  ASSERT_EQ(hist.Alloc(200), 0);
  // Both values are the last index, 199, not the count of 200.
  hist.profileLast = 199;
  hist.SetLength(199);
  for (int i = 0; i < 200; ++i) hist.profile.bins[std::size_t(i)] = 100;
  EXPECT_EQ(hist.FindBands(3, 10, 5), 0);  // flat profile
  EXPECT_FALSE(hist.NextBand(1));
  EXPECT_EQ(hist.FindValleys(3, 10, 5), 0);
  // Three bright bands of width 20.
  for (int i = 0; i < 200; ++i) hist.profile.bins[std::size_t(i)] = (i >= 30 && i < 50) || (i >= 90 && i < 110) || (i >= 150 && i < 170) ? 200 : 10;
  EXPECT_GT(hist.FindBands(3, 10, 4), 0);
  const int starts[] = {30, 90, 150}, ends[] = {50, 110, 170};
  // Bands are numbered from 1, and asking for one past the last returns false. The edges may be 3
  // bins off because the profile is filtered before they are located.
  for (int k = 1; k <= 3; ++k) {
    ASSERT_TRUE(hist.NextBand(k)) << k;
    EXPECT_NEAR(hist.segStart, starts[k - 1], 3) << k;
    EXPECT_NEAR(hist.segEnd, ends[k - 1], 3) << k;
  }
  EXPECT_FALSE(hist.NextBand(4));
  // Four columns split by three valleys: the inner valleys weigh 16 times.
  for (int i = 0; i < 200; ++i) hist.profile.bins[std::size_t(i)] = (i % 50) < 10 ? 20 : 200;
  EXPECT_GT(hist.FindValleys(5, 18, 10), 0);
}

}  // namespace
