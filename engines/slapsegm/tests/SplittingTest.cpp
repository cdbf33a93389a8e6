// Splitting merged regions at distance peaks, and bounded flood removal.
#include <gtest/gtest.h>

#include <set>

#include "SlapTestSupport.h"
#include "slapsegm/RegionSplitting.h"

namespace {

using namespace slap_testing;
using Nuvx::Coord2D;
using Nuvx::SeedList;
using Nuvx::Slap::CCTable;

std::set<int> labelsIn(const ImageT<ushort>& imageA) {
  std::set<int> seen;
  for (int i = 0; i < imageA.count(); ++i) seen.insert(imageA.data()[i]);
  return seen;
}

// Two discs of radius 15 joined by a short 1-pixel bridge, label 1 (the
// lower disc's peak second in row order).
std::unique_ptr<ImageT<ushort>> twoDiscs() {
  auto labels = std::make_unique<ImageT<ushort>>(90, 60);
  paintDisc<ushort>(*labels, 25, 25, 15, 1);
  paintDisc<ushort>(*labels, 62, 30, 15, 1);
  for (int x = 25; x <= 62; ++x) *labels->pixelAddress(x, 27) = 1;
  return labels;
}

TEST(SlapSplitting, TwoDiscsBecomeTwoRegions) {
  auto labels = twoDiscs();
  CCTable table;
  table.reset(2);
  EXPECT_EQ(splitMergedRegions(*labels, table), 1);
  EXPECT_EQ(table.count(), 3);
  EXPECT_EQ(*labels->pixelAddress(25, 25), 1);  // the peak first in row order keeps the label
  EXPECT_EQ(*labels->pixelAddress(62, 30), 2);
  EXPECT_EQ(*labels->pixelAddress(12, 25), 1);
  EXPECT_EQ(*labels->pixelAddress(75, 30), 2);
  EXPECT_EQ(labelsIn(*labels), (std::set<int>{0, 1, 2}));
  // Where the fronts meet on the bridge a pixel became background.
  int gaps = 0;
  for (int x = 40; x <= 47; ++x) gaps += *labels->pixelAddress(x, 27) == 0;
  EXPECT_GE(gaps, 1);
}

TEST(SlapSplitting, OnePeakChangesNothing) {
  ImageT<ushort> labels(60, 60);
  paintDisc<ushort>(labels, 30, 30, 15, 1);
  ImageT<ushort> before(60, 60);
  std::copy(labels.data(), labels.data() + labels.count(), before.data());
  CCTable table;
  table.reset(2);
  EXPECT_EQ(splitMergedRegions(labels, table), 0);
  EXPECT_EQ(table.count(), 2);
  EXPECT_TRUE(std::equal(labels.data(), labels.data() + labels.count(), before.data()));
  ImageT<ushort> empty;
  EXPECT_EQ(splitMergedRegions(empty, table), 0);
}

TEST(SlapSplitting, ThreeSeedsTakeTheNextLabels) {
  for (const bool flooding : {false, true}) {
    // Region 3 is a bar of 30 pixels; regions 1, 2 and 4 exist elsewhere.
    ImageT<ushort> labels(40, 5);
    for (int x = 2; x < 32; ++x) *labels.pixelAddress(x, 2) = 3;
    *labels.pixelAddress(0, 0) = 1;
    *labels.pixelAddress(39, 0) = 2;
    *labels.pixelAddress(39, 4) = 4;
    CCTable table;
    table.reset(5);
    const SeedList seeds = {Coord2D<int>(2, 2), Coord2D<int>(16, 2), Coord2D<int>(31, 2)};
    ImageT<float> distance(40, 5, 1.0f);
    if (flooding)
      splitRegionByFlooding(table, labels, distance, 3, seeds);
    else
      splitRegionBreadthFirst(table, labels, 3, seeds);
    EXPECT_EQ(table.count(), 7);
    EXPECT_EQ(table[6].label, 6);
    EXPECT_EQ(*labels.pixelAddress(2, 2), 3);
    EXPECT_EQ(*labels.pixelAddress(16, 2), 5);
    EXPECT_EQ(*labels.pixelAddress(31, 2), 6);
    EXPECT_EQ(*labels.pixelAddress(39, 4), 4);
    EXPECT_EQ(labelsIn(labels), (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    // Every bar pixel is one of the three regions or a meeting point.
    int meetings = 0;
    for (int x = 2; x < 32; ++x) meetings += *labels.pixelAddress(x, 2) == 0;
    EXPECT_LE(meetings, 2);
  }
}

TEST(SlapSplitting, SeedsOutsideTheImageAreIgnored) {
  ImageT<ushort> labels(10, 3);
  for (int x = 0; x < 10; ++x) *labels.pixelAddress(x, 1) = 1;
  CCTable table;
  table.reset(2);
  splitRegionBreadthFirst(table, labels, 1, {Coord2D<int>(0, 1), Coord2D<int>(-5, 1), Coord2D<int>(9, 99)});
  EXPECT_EQ(table.count(), 4);
  EXPECT_EQ(labelsIn(labels), (std::set<int>{0, 1}));
}

TEST(SlapSplitting, PixelsNoFrontReachesKeepTheRegionLabel) {
  // Two blocks of region 1 touching only at a corner; both seeds in the
  // first. The growth is 4-connected: the second block is never reached
  // and would otherwise come out as label 3, which has no record.
  ImageT<ushort> labels(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      if ((x < 5) == (y < 5)) *labels.pixelAddress(x, y) = 1;
  for (const bool flooding : {false, true}) {
    ImageT<ushort> work(labels);
    CCTable table;
    table.reset(2);
    const SeedList seeds = {Coord2D<int>(0, 0), Coord2D<int>(4, 4)};
    ImageT<float> distance(10, 10, 1.0f);
    if (flooding)
      splitRegionByFlooding(table, work, distance, 1, seeds);
    else
      splitRegionBreadthFirst(table, work, 1, seeds);
    EXPECT_EQ(table.count(), 3);
    EXPECT_EQ(*work.pixelAddress(7, 7), 1);
    EXPECT_EQ(*work.pixelAddress(4, 4), 2);
    for (int i = 0; i < work.count(); ++i) EXPECT_LT(work.data()[i], 3);
  }
}

TEST(SlapSplitting, MaxInMask) {
  ImageT<float> values(4, 3, 1.0f);
  values.data()[0] = 5.0f;
  values.data()[6] = 4.0f;
  ImageT<ushort> mask(4, 3, 1);
  Coord2D<int> at(7, 7);
  // Nothing above the first value: that value, point (0, 0).
  EXPECT_EQ(maxInMask(values, mask, at), 5.0f);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
  values.data()[9] = 8.0f;
  EXPECT_EQ(maxInMask(values, mask, at), 8.0f);
  EXPECT_EQ(at.x, 1);
  EXPECT_EQ(at.y, 2);
  mask.data()[9] = 0;
  EXPECT_EQ(maxInMask(values, mask, at), 5.0f);
}

TEST(SlapSplitting, FloodRemoval) {
  // A bright blob inside region 2 is cleared down to value(seed) - drop.
  ImageT<float> values(20, 20, 1.0f);
  ImageT<ushort> labels(20, 20, 2);
  paintDisc<float>(values, 10, 10, 4, 9.0f);
  *values.pixelAddress(10, 10) = 10.0f;
  EXPECT_EQ(floodRemoveFromSeed(Coord2D<int>(10, 10), values, labels, 5.0f), 10.0f);
  int cleared = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inDisc = (x - 10) * (x - 10) + (y - 10) * (y - 10) <= 16;
      EXPECT_EQ(*labels.pixelAddress(x, y) == 0, inDisc);
      cleared += inDisc;
    }
  EXPECT_GT(cleared, 40);
  // A seed on label 0 changes nothing.
  ImageT<ushort> before(20, 20);
  std::copy(labels.data(), labels.data() + labels.count(), before.data());
  floodRemoveFromSeed(Coord2D<int>(10, 10), values, labels, 100.0f);
  EXPECT_TRUE(std::equal(labels.data(), labels.data() + labels.count(), before.data()));
}

TEST(SlapSplitting, FloodFillStackIsBounded) {
  // A comb of 10,500 teeth hanging from one bar: filling the first tooth row
  // pushes a segment per tooth, more than the stack holds; part of the comb
  // stays labelled and nothing is allocated or overrun.
  const int teeth = 10500, w = 2 * teeth, h = 5;
  ImageT<float> values(w, h, 5.0f);
  ImageT<ushort> labels(w, h);
  for (int x = 0; x < w; ++x) *labels.pixelAddress(x, 0) = 1;
  for (int y = 1; y < h; ++y)
    for (int x = 0; x < w; x += 2) *labels.pixelAddress(x, y) = 1;
  auto fill = std::make_unique<Nuvx::TFloodFill<10000>>();
  fill->fill(Coord2D<int>(0, 0), values, labels, 1.0f);
  EXPECT_GT(fill->dropped(), 0);
  int left = 0;
  for (int i = 0; i < labels.count(); ++i) left += labels.data()[i];
  EXPECT_GT(left, 0);
  EXPECT_LT(left, teeth * (h - 1));
  for (int x = 0; x < w; ++x) EXPECT_EQ(*labels.pixelAddress(x, 0), 0);
}

}  // namespace
