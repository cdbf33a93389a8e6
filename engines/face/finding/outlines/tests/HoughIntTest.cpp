#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "face/outlines/HoughInt.h"

namespace Calder {
namespace {

// A closed unit circle from four Hermite segments (tangents count five
// times, so 0.33 stands for the usual quarter-circle length).
const std::vector<SplineKnot> kCircle = {
    {1, 0, 0, 0.33f}, {0, 1, -0.33f, 0}, {-1, 0, 0, -0.33f}, {0, -1, 0.33f, 0}, {1, 0, 0, 0.33f}};

// A template of one point at the reference point, orientation bin 0.
ShapeTemplate SinglePoint() {
  ShapeTemplate t;
  t.pointCount = 1;
  t.basePoints = {{0, 0, 0}};
  t.binEnd.fill(1);
  t.binStart.fill(1);
  t.binStart[0] = 0;
  return t;
}

void SetEdges(CCannyInt& canny, int32_t w, int32_t h, const std::vector<CannyEdge>& edges) {
  canny.edges = edges;
  canny.edgeCount = static_cast<int32_t>(edges.size());
  canny.orientationWidth = w;
  canny.orientationHeight = h;
}

TEST(HoughIntTest, LevelScales) {
  struct Case {
    int32_t level, levels, expected;
  } cases[] = {
      {0, 1, 4608}, {0, 0, 4608}, {0, 6, 3072}, {1, 6, 3370}, {5, 6, 5418},  // top level stays below the maximum
  };
  for (const Case& c : cases) EXPECT_EQ(HoughLevelScale(c.level, c.levels, 3072, 6144), c.expected) << c.level;
}

TEST(HoughIntTest, SplineTemplateSamplesCarryTheirNormal) {
  CHoughInt hough;
  EXPECT_EQ(hough.AddSplineTemplate(nullptr, 5, 0, 0, 0, 0), -1);
  EXPECT_EQ(hough.AddSplineTemplate(kCircle.data(), 1, 0, 0, 0, 0), -1);
  const SplineKnot origin[2] = {};
  EXPECT_EQ(hough.AddSplineTemplate(origin, 2, 0, 0, 0, 0), -1);  // nothing to normalise by
  EXPECT_TRUE(hough.templates.empty());

  ASSERT_EQ(hough.AddSplineTemplate(kCircle.data(), 5, 0, 0, 0, 0), 0);
  const ShapeTemplate& all = hough.templates[0];
  EXPECT_LE(all.pointCount, 400);
  EXPECT_GE(all.pointCount, 395);  // spacing 0 keeps every distinct sample
  EXPECT_EQ(all.binStart[0], 0);
  EXPECT_EQ(all.binEnd[44], all.pointCount);
  bool firstKept = false;
  for (int32_t b = 0; b < kOrientationBins; ++b) {
    for (int32_t p = all.binStart[static_cast<size_t>(b)]; p < all.binEnd[static_cast<size_t>(b)]; ++p) {
      const ShapeBasePoint& q = all.basePoints[static_cast<size_t>(p)];
      EXPECT_EQ(q.bin, b);
      // Offsets point to the centre: about one norm long and along the normal.
      EXPECT_NEAR(std::hypot(q.dx, q.dy), 1024, 80);
      double a = std::atan2(q.dy, q.dx) * 180 / M_PI;
      a = std::fmod(a + 360, 180);
      const double diff = std::fabs(a - (b * 4 + 2));
      EXPECT_LE(std::min(diff, 180 - diff), 6) << p;
      firstKept = firstKept || (q.dx <= -1020 && q.dy == 0 && b == 0);
    }
  }
  EXPECT_TRUE(firstKept);

  // A wide spacing keeps fewer samples, but still one whenever the bin
  // moves by more than one: of two neighbouring bins one is present.
  ASSERT_EQ(hough.AddSplineTemplate(kCircle.data(), 5, 0, 0.5f, 0, 0), 1);
  const ShapeTemplate& sparse = hough.templates[1];
  EXPECT_LT(sparse.pointCount, 60);
  for (size_t b = 0; b + 1 < kOrientationBins; ++b)
    EXPECT_GT(sparse.binEnd[b + 1] - sparse.binStart[b], 0) << b;

  // A given norm and reference point.
  ASSERT_EQ(hough.AddSplineTemplate(kCircle.data(), 5, 2.0f, 0, 1.0f, -0.5f), 2);
  EXPECT_EQ(hough.templates[2].refX, 512);
  EXPECT_EQ(hough.templates[2].refY, -256);
  hough.ClearTemplates();
  EXPECT_TRUE(hough.templates.empty() && hough.groups.empty());
}

class HoughSinglePointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hough.templates.push_back(SinglePoint());
    const int32_t index = 0;
    group = hough.AddTemplateGroup(&index, 1);
    hough.levelCount = 1;
    hough.minScale = hough.maxScale = 3072;  // box radius 0, no small-scale bonus
  }
  CHoughInt hough;
  CCannyInt canny;
  int32_t group = 0;
};

TEST_F(HoughSinglePointTest, PointsReachingTheLastColumnOrRowAreNotUsed) {
  // Accumulator 10 x 8; X = 9 or Y = 7 is the last column or row.
  SetEdges(canny, 20, 16, {{18, 6, 0}, {16, 6, 45}, {6, 14, 0}, {6, 12, 0}, {4, 4, 44}});
  ASSERT_EQ(hough.SearchLevels(canny, &group, 1), 2);
  EXPECT_EQ(hough.accWidth, 10);
  EXPECT_EQ(hough.accHeight, 8);
  EXPECT_EQ(hough.votes[3 * 10 + 9], 0);
  EXPECT_EQ(hough.votes[3 * 10 + 8], 1);  // bin 45 votes like bin 0
  EXPECT_EQ(hough.votes[7 * 10 + 3], 0);
  EXPECT_EQ(hough.votes[6 * 10 + 3], 1);
  EXPECT_EQ(hough.votes[2 * 10 + 2], 0);  // bin 44 has no template point
  EXPECT_EQ(hough.edgeCell, (std::vector<int32_t>{-1, 38, -1, 63, -1}));
  EXPECT_EQ(hough.edgePoint, (std::vector<int32_t>{-1, 0, -1, 0, -1}));
  for (int32_t i = 0; i < 2; ++i) {
    const ShapeCandidate& c = hough.candidates[static_cast<size_t>(i)];
    EXPECT_EQ(c.score, 1024);
    EXPECT_EQ(c.scale, 3072);
    EXPECT_EQ(c.groupIndex, group);
  }
  EXPECT_EQ(hough.candidates[0].cellX, 16);  // equal scores keep scan order
  EXPECT_EQ(hough.candidates[0].cellY, 6);
  EXPECT_EQ(hough.candidates[1].cellX, 6);
  EXPECT_EQ(hough.candidates[1].cellY, 12);
}

TEST_F(HoughSinglePointTest, NoLevelsOrNoEdgesFindNothing) {
  SetEdges(canny, 20, 16, {{8, 8, 0}});
  hough.levelCount = 0;
  EXPECT_EQ(hough.SearchLevels(canny, &group, 1), 0);
  hough.levelCount = 1;
  const int32_t unknownGroup = 9;
  EXPECT_EQ(hough.SearchLevels(canny, &unknownGroup, 1), 0);
  SetEdges(canny, 1, 1, {{0, 0, 0}});
  EXPECT_EQ(hough.SearchLevels(canny, &group, 1), 0);
  hough.maxCandidates = 0;
  SetEdges(canny, 20, 16, {{8, 8, 0}});
  EXPECT_EQ(hough.SearchLevels(canny, &group, 1), 1);
  EXPECT_EQ(hough.maxCandidates, 1);
}

TEST_F(HoughSinglePointTest, PeaksMergeAndReplaceOnlyWhenStrictlyBetter) {
  hough.maxCandidates = 2;
  hough.candidates.assign(2, {});
  hough.candidateCount = 0;
  // mergeR = 0.5 x 4.0 = 2 cells (squared 4 x 2^20), mergeDS = 1024.
  const int32_t s = 4096;
  hough.OfferPeak(10, 10, 1, 0, s, 500);
  hough.OfferPeak(30, 30, 1, 0, s, 400);
  ASSERT_EQ(hough.candidateCount, 2);
  hough.OfferPeak(50, 50, 1, 0, s, 400);  // full list, equal score: unchanged
  EXPECT_EQ(hough.candidates[1].cellX, 60);
  hough.OfferPeak(50, 50, 1, 0, s, 401);  // strictly higher: replaces the last
  EXPECT_EQ(hough.candidates[1].cellX, 100);
  EXPECT_EQ(hough.candidates[1].score, 401);
  hough.OfferPeak(11, 11, 1, 0, s, 500);  // matches the first, equal score: unchanged
  EXPECT_EQ(hough.candidates[0].cellX, 20);
  EXPECT_EQ(hough.candidates[0].score, 500);
  hough.OfferPeak(52, 50, 1, 0, s, 600);  // matches the last (2 cells away), higher: moves to the top
  EXPECT_EQ(hough.candidates[0].cellX, 104);
  EXPECT_EQ(hough.candidates[0].score, 600);
  EXPECT_EQ(hough.candidates[1].cellX, 20);
  hough.OfferPeak(53, 50, 1, 0, s + 1400, 450);  // near, but 1400 apart in scale (limit 1374): new
  EXPECT_EQ(hough.candidates[1].cellX, 20);      // not higher than the last (500): dropped
  hough.OfferPeak(53, 50, 1, 0, s + 1400, 700);
  EXPECT_EQ(hough.candidates[0].cellX, 106);
  EXPECT_EQ(hough.candidates[1].cellX, 104);
  EXPECT_EQ(hough.candidateCount, 2);
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

// The vector kernels (levels 2 and 4) give the plain loops' votes, edge
// assignments and candidates on seeded random edges.
TEST(HoughIntKernelLevelTest, LevelsAgree) {
  std::mt19937 rng(5);
  std::vector<CannyEdge> edges(600);
  for (CannyEdge& e : edges)
    e = {std::uniform_int_distribution<int32_t>(2, 77)(rng), std::uniform_int_distribution<int32_t>(2, 61)(rng),
         std::uniform_int_distribution<int32_t>(0, 45)(rng)};
  struct Result {
    std::vector<int32_t> votes, edgeCell, edgePoint, cellSupport;
    std::vector<std::array<int32_t, 3>> candidates;
  };
  auto run = [&](int32_t level) {
    CHoughInt hough;
    hough.AddSplineTemplate(kCircle.data(), 5, 0, 0.1f, 0, 0);
    const int32_t index = 0;
    const int32_t group = hough.AddTemplateGroup(&index, 1);
    hough.kernelLevel = level;
    hough.minScale = 5000;  // box radii 1 and 2
    hough.maxScale = 40000;
    hough.minScore = 30;
    CCannyInt canny;
    SetEdges(canny, 80, 64, edges);
    hough.SearchLevels(canny, &group, 1);
    Result r{hough.votes, hough.edgeCell, hough.edgePoint, hough.cellSupport, {}};
    for (int32_t i = 0; i < hough.candidateCount; ++i) {
      const ShapeCandidate& c = hough.candidates[static_cast<size_t>(i)];
      r.candidates.push_back({c.cellX, c.cellY, c.score});
    }
    return r;
  };
  const Result plain = run(0);
  EXPECT_GT(*std::max_element(plain.votes.begin(), plain.votes.end()), 2);
  EXPECT_FALSE(plain.candidates.empty());
  for (int32_t level : {2, 4}) {
    const Result fast = run(level);
    EXPECT_EQ(fast.votes, plain.votes) << level;
    EXPECT_EQ(fast.edgeCell, plain.edgeCell) << level;
    EXPECT_EQ(fast.edgePoint, plain.edgePoint) << level;
    EXPECT_EQ(fast.cellSupport, plain.cellSupport) << level;
    EXPECT_EQ(fast.candidates, plain.candidates) << level;
  }
}

}  // namespace
}  // namespace Calder
