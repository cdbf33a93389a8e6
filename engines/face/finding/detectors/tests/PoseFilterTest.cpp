#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "DetectorFixtures.h"
#include "face/detectors/RivetFacePoseFilter.h"

namespace Calder {
namespace {

std::unique_ptr<const CascadeTables> PassAllTables() {
  return fixtures::Build(fixtures::PassAllTree(), fixtures::ZeroChecks(1));
}

using fixtures::NoiseImage;

TEST(PoseFilterTest, PrepareImageReducesToThe24PixelWindow) {
  const auto tree = PassAllTables();
  CRivetFacePoseFilter filter(*tree);
  const auto image = NoiseImage(200, 100, 1);
  struct Case {
    FinderRect region;
    int32_t minimum;
    bool base22;
    int32_t factor, width, height;
  };
  const Case cases[] = {
      {{0, 0, 200, 100}, 24, false, 1024, 200, 100},  // minimum 24 keeps full resolution
      {{0, 0, 200, 100}, 10, false, 1024, 200, 100},
      {{0, 0, 200, 100}, 48, false, 2048, 100, 50},
      {{10, 20, 110, 80}, 48, false, 2048, 50, 30},
      {{0, 0, 200, 100}, 44, true, 2048, 100, 50},
      {{0, 0, 200, 100}, 25, false, 1066, 192, 96},
      {{150, 50, 260, 400}, 24, false, 1024, 50, 50},  // clipped to the image
      {{-50, -50, -10, -10}, 24, false, 1024, 0, 0},
  };
  for (const Case& c : cases) {
    filter.PrepareImage(c.region, image.data(), 200, 100, c.minimum, c.base22);
    EXPECT_EQ(filter.ReductionFactor(), c.factor);
    EXPECT_EQ(filter.ReducedWidth(), c.width);
    EXPECT_EQ(filter.ReducedHeight(), c.height);
  }
  // Full resolution is the region itself; the integral images match it.
  filter.PrepareImage({10, 20, 110, 80}, image.data(), 200, 100, 24, false);
  EXPECT_EQ(filter.ReducedImage()[0], image[20 * 200 + 10]);
  EXPECT_EQ(filter.ReducedImage()[99 + 59 * 100], image[79 * 200 + 109]);
  uint64_t total = 0;
  for (const uint8_t p : filter.ReducedImage()) total += p;
  EXPECT_EQ(filter.Sums()[100 * 60 - 1], total);
}

TEST(PoseFilterTest, StretchHistogramOnlyBelowMedian26) {
  for (const int median : {25, 26}) {
    // 100 pixels: 60 at the median level, 40 above.
    std::vector<uint8_t> image(100, static_cast<uint8_t>(median));
    for (int i = 60; i < 100; ++i) image[static_cast<size_t>(i)] = 200;
    CRivetFacePoseFilter::StretchHistogram(image.data(), 10, 10);
    if (median == 25) {
      EXPECT_EQ(image[0], 152);  // (60 x (2088960 / 100)) >> 13, about cum x 255 / N
      EXPECT_EQ(image[99], 254) << "the truncated gain 20889 leaves the top at 254";
    } else {
      EXPECT_EQ(image[0], 26);
      EXPECT_EQ(image[99], 200);
    }
  }
}

TEST(PoseFilterTest, ClustersCountEqualRectanglesOnceAndKeepTheBestWhenFull) {
  const auto tree = PassAllTables();
  CRivetFacePoseFilter filter(*tree);
  PoseDetection d{10, 10, 34, 34, {}, 500};
  d.leafScores[7] = 500;
  EXPECT_EQ(filter.AssignToCluster(d), 0);
  EXPECT_EQ(filter.AssignToCluster(d), 0);
  EXPECT_EQ(filter.Clusters()[0].memberCount, 1) << "equal rectangles count once";
  PoseDetection near = d;
  near.x0 = 11, near.x1 = 35;
  EXPECT_EQ(filter.AssignToCluster(near), 0);
  EXPECT_EQ(filter.Clusters()[0].memberCount, 2);
  EXPECT_EQ(filter.Clusters()[0].summary.leafScores[7], 1000);

  // 99 more far-apart clusters fill the list; a weaker one is dropped, a
  // stronger one replaces the weakest.
  for (int32_t i = 1; i < kClusterCapacity; ++i) {
    PoseDetection f{1000 * i, 0, 1000 * i + 24, 24, {}, 100 + i};
    f.leafScores[7] = 100 + i;
    EXPECT_EQ(filter.AssignToCluster(f), i);
  }
  PoseDetection weak{500000, 0, 500024, 24, {}, 50};
  weak.leafScores[7] = 50;
  EXPECT_EQ(filter.AssignToCluster(weak), -1);
  PoseDetection strong{600000, 0, 600024, 24, {}, 900};
  strong.leafScores[7] = 900;
  EXPECT_EQ(filter.AssignToCluster(strong), 1) << "cluster 1 (score 101) was the weakest";
  EXPECT_EQ(filter.Clusters().size(), static_cast<size_t>(kClusterCapacity));
  EXPECT_EQ(filter.Clusters()[1].summary.x0, 600000);

  // Members beyond 50 are dropped.
  PoseCluster cluster;
  for (int32_t i = 0; i < 60; ++i) filter.AddToCluster(PoseDetection{i, 0, i + 24, 24, {}, 10}, cluster);
  EXPECT_EQ(cluster.memberCount, kClusterMembers);
}

TEST(PoseFilterTest, ClusterMeanOfLargeCoordinatesIn64Bits) {
  // 50 members, score 1024, x about 3,000,000: the weighted sums pass 2^31
  // by far.
  PoseCluster cluster;
  for (int32_t i = 0; i < kClusterMembers; ++i) {
    PoseDetection& m = cluster.members[static_cast<size_t>(i)];
    m = PoseDetection{3000000 + 2 * i, 2000000, 3000024 + 2 * i, 2000024, {}, 1024};
    m.leafScores[4] = 1024;
  }
  cluster.memberCount = kClusterMembers;
  CRivetFacePoseFilter::UpdateClusterSummary(cluster);
  EXPECT_EQ(cluster.summary.x0, 3000049);
  EXPECT_EQ(cluster.summary.y1, 2000024);
  EXPECT_EQ(cluster.summary.leafScores[4], 50 * 1024);
  EXPECT_EQ(cluster.summary.score, 50 * 1024);
}

TEST(PoseFilterTest, OneMemberClusterIsNotSearchedOverSizes) {
  const auto tree = PassAllTables();
  CRivetFacePoseFilter filter(*tree);
  const std::vector<uint8_t> flat(100 * 100, 90);  // every neighbour too flat
  filter.PrepareImage({0, 0, 100, 100}, flat.data(), 100, 100, 24, false);
  PoseDetection d{40, 40, 64, 64, {}, 500};
  d.leafScores[7] = 400;
  d.leafScores[6] = 100;
  filter.windowsTested = 0;
  const int32_t c = filter.RefineDetection(d, 1024, 1024);
  ASSERT_EQ(c, 0);
  EXPECT_EQ(filter.Clusters()[0].memberCount, 1);
  EXPECT_EQ(filter.Clusters()[0].summary.score, 400 + (2 * 100 >> 2)) << "confidence of its one record";
  // Only same-size neighbours were tried: x 31, 36, 41, 46 (step 10 -> 5)
  // and y 35, 38, 41, 44 (step 6 -> 3).
  EXPECT_EQ(filter.windowsTested, 4 * 4);
}

TEST(PoseFilterTest, ScanStopsAfterTheWantedFacesAndKeepsWindowsInside) {
  const auto tree = PassAllTables();
  const auto image = NoiseImage(96, 80, 3);
  for (const int32_t wanted : {1, 1000}) {
    CRivetFacePoseFilter filter(*tree);
    filter.facesWanted = wanted;
    filter.leafMask = 0x0080;  // one pose, so that clusters grow confident
    const int32_t found = filter.FindFaces(24, {0, 0, 96, 80}, image.data(), 96, 80, 40);
    EXPECT_GE(found, 1);
    if (wanted == 1) {
      EXPECT_EQ(filter.xStep, 10) << "pass 1 only";
      EXPECT_EQ(filter.halfStepPass, 0);
    } else {
      EXPECT_EQ(filter.xStep, 4) << "all four passes";
      EXPECT_EQ(filter.halfStepPass, 1);
    }
    for (size_t i = 1; i < filter.Faces().size(); ++i)
      EXPECT_GE(filter.Faces()[i - 1].score, filter.Faces()[i].score) << "best first";
    for (const auto* list : {&filter.Faces(), &filter.RawDetections()})
      for (const PoseDetection& d : *list) {
        EXPECT_GE(d.x0, 1);
        EXPECT_GE(d.y0, 1);
        EXPECT_LT(d.x1, 96) << "window crosses the right edge";
        EXPECT_LT(d.y1, 80);
      }
  }
}

}  // namespace
}  // namespace Calder

#include "PlantedPattern.h"

namespace Calder {
namespace {

struct Planted {
  int32_t cx, cy, size, roll;
  bool mirror;
  int32_t leaf;  // roll class +30 -> 6, 0 -> 7, -30 -> 8
};

// Leaf with the largest pose sum (the first on ties), as the cluster
// confidence reads it.
int32_t TopLeaf(const LeafScores& scores) {
  return static_cast<int32_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
}

TEST(PoseFilterTest, PlantedPatternFoundAtItsPlacesInItsRollLeafAndNowhereElse) {
  const auto tree = fixtures::Build(fixtures::PlantedTree(), fixtures::ZeroChecks(1));
  CRivetFacePoseFilter filter(*tree);
  // Leaf 8 is built from leaf 6 by mirroring at load; only leaves 6 and 7
  // were planted. A mirrored +30 pattern is a -30 roll of the mirror drawing.
  const Planted planted[] = {
      {150, 150, 200, 30, false, 6}, {460, 110, 120, -30, false, 8}, {500, 340, 80, 0, false, 7},
      {260, 390, 50, 30, true, 8},   {80, 420, 30, -30, false, 8},   {330, 250, 40, 30, false, 6},
      {580, 440, 36, -30, true, 6},  {400, 420, 60, 0, true, 7}};
  // In the base window the right leaf has the top score.
  for (const Planted& p : planted) {
    std::vector<uint8_t> patch(576);
    fixtures::DrawPattern(patch, 24, 24, 12, 12, 24, p.roll, p.mirror);
    LeafScores scores{};
    EXPECT_GT(filter.WindowTestCAN(patch.data(), scores), 0) << p.roll << " " << p.mirror;
    EXPECT_EQ(scores[static_cast<size_t>(p.leaf)], *std::max_element(scores.begin(), scores.end()))
        << p.roll << " " << p.mirror;
  }
  // In a 640 x 480 noise image each pattern is found with its centre within
  // an eighth of its size, its cluster's top leaf that of its roll, and no
  // face is reported elsewhere.
  auto image = NoiseImage(640, 480, 21, 70, 210);
  for (const Planted& p : planted) fixtures::DrawPattern(image, 640, 480, p.cx, p.cy, p.size, p.roll, p.mirror);
  filter.facesWanted = 20;
  filter.FindFaces(30, {0, 0, 640, 480}, image.data(), 640, 480, 220);
  std::vector<bool> seen(std::size(planted), false);
  for (const PoseDetection& f : filter.Faces()) {
    const int32_t cx = (f.x0 + f.x1) / 2, cy = (f.y0 + f.y1) / 2;
    bool matched = false;
    for (size_t i = 0; i < std::size(planted); ++i) {
      const Planted& p = planted[i];
      if (std::abs(cx - p.cx) <= p.size / 8 && std::abs(cy - p.cy) <= p.size / 8) {
        matched = seen[i] = true;
        EXPECT_EQ(TopLeaf(f.leafScores), p.leaf) << "pattern " << i;
      }
    }
    EXPECT_TRUE(matched) << "face at " << f.x0 << "," << f.y0 << " size " << f.x1 - f.x0 << " score " << f.score;
  }
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "pattern " << i << " not found";
}

}  // namespace
}  // namespace Calder
