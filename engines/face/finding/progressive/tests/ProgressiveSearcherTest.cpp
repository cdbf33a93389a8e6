/*
 * Checks the searcher piece by piece: the sizes and levels it runs, the window scan, the clusters
 * of accepted windows, and the result list with its suppression. Most tests fill the clusters or
 * results by hand and call one step, so no image is needed; those that scan call Run first to give
 * the searcher its image. The fixture's tables make each window network output a constant, which
 * leaves list rules and limits as the thing under test. Overlap is judged against half of the
 * smaller rectangle's area.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TableSetFixtures.h"
#include "face/progressive/ProgressiveSearcher.h"

namespace Calder {
namespace {

struct Searcher {
  // Declared before the searcher because the table set points into it: the tables must be built
  // first and destroyed last.
  fixtures::OwnedTables tables = fixtures::ConstantTables(2000);
  std::unique_ptr<ProgressiveSearcher> searcher = std::make_unique<ProgressiveSearcher>(tables.Set(), 0);
  ProgressiveSearcher* operator->() { return searcher.get(); }
};

PositionDorn Window(FinderRect r, int32_t score, int32_t yaw = 0) {
  PositionDorn w;
  w.rect = r;
  w.findingScore = score;
  w.pose.yaw = yaw;
  return w;
}

TEST(ProgressiveSearcherTest, SweepSizesFallByAboutEightPercent) {
  // 320 x 240: m = 240, level 1 from (240 x 908) >> 10 = 212 to 113, g = 6.
  EXPECT_EQ(ProgressiveSearcher::SweepSizes((240 * 483) >> 10, (240 * 908) >> 10),
            (std::vector<int32_t>{212, 191, 172, 155, 140, 126, 113}));
  // A size short of the smallest by less than g still runs; none below 15.
  EXPECT_EQ(ProgressiveSearcher::SweepSizes(100, 100), (std::vector<int32_t>{100}));
  EXPECT_EQ(ProgressiveSearcher::SweepSizes(100, 120), (std::vector<int32_t>{120, 108, 97})) << "97: 3 short, g = 5";
  EXPECT_EQ(ProgressiveSearcher::SweepSizes(16, 18), (std::vector<int32_t>{18, 16}));
  // The largest size, 14, is already under the floor of 15, so nothing is left to run.
  EXPECT_TRUE(ProgressiveSearcher::SweepSizes(5, 14).empty());
}

TEST(ProgressiveSearcherTest, LevelsRunOnlyAsAskedAndWhileFacesAreWanted) {
  // Nothing passes on a flat image, so every asked level runs.
  std::vector<uint8_t> flat(320 * 240, 0);
  Searcher s;
  struct Case {
    int32_t levels, regions, sizes;
  };
  // Level 1: R0 and its seven sizes; all eight levels add R1 and R2 and
  // reach the size-history bound.
  for (const Case c : {Case{1, 1, 7}, Case{0, 1, 7}, Case{8, 3, 8}}) {
    EXPECT_EQ(s->Run(flat.data(), 320, 240, c.levels, 5), 0);
    EXPECT_EQ(static_cast<int32_t>(s->regionHistory.size()), c.regions) << "levels " << c.levels;
    EXPECT_GE(static_cast<int32_t>(s->sizeHistory.size()), c.sizes) << "levels " << c.levels;
  }
  EXPECT_GT(s->sizeHistory.size(), 7u);
}

// A further level runs while fewer distinct faces than wanted are held: two
// results of one face (overlapping by more than half) count once.
TEST(ProgressiveSearcherTest, LevelStopCountsResultsAsTheSuppressionLeavesThem) {
  struct Case {
    const char* name;
    std::vector<FinderRect> held;
    int32_t level, levels, wanted;
    bool runs;
  };
  // The first pair overlaps by 36 x 38 = 1368 of 1600, more than half, and counts as one face.
  // Rectangles 20 apart share exactly 800 and remain two, so two wanted faces are already held.
  // Past the levels asked, nothing runs even with no face held.
  const Case cases[] = {
      {"one face twice, two wanted", {{0, 0, 40, 40}, {4, 2, 44, 42}}, 3, 8, 2, true},
      {"one face three times, two wanted", {{0, 0, 40, 40}, {4, 2, 44, 42}, {2, 0, 38, 36}}, 2, 8, 2, true},
      {"overlapping by exactly half: two faces", {{0, 0, 40, 40}, {20, 0, 60, 40}}, 3, 8, 2, false},
      {"two faces, three wanted", {{0, 0, 40, 40}, {100, 0, 140, 40}}, 5, 8, 3, true},
      {"enough faces", {{0, 0, 40, 40}}, 2, 8, 1, false},
      {"levels asked end first", {}, 4, 3, 5, false},
      {"the last level asked", {}, 3, 3, 5, true},
  };
  for (const Case& c : cases) {
    Searcher s;
    s->resultCount = 0;
    int32_t score = 900;
    // Falling scores make the first rectangle the best and avoid ties.
    for (const FinderRect& r : c.held) s->AppendResult(Window(r, score--));
    EXPECT_EQ(s->RunsLevel(c.level, c.levels, c.wanted), c.runs) << c.name;
    EXPECT_EQ(s->resultCount, static_cast<int32_t>(c.held.size())) << c.name << ": the held results stay";
  }
}

TEST(ProgressiveSearcherTest, AShiftedPassWithStepOneScansNothing) {
  std::vector<uint8_t> image = fixtures::NoiseImage(80, 60, 2);
  Searcher s;
  // Gives the scans below their image; the counter is read afterwards because Run scores windows
  // too.
  s->Run(image.data(), 80, 60, 1, 1);
  const int32_t before = s->windowsScored;
  s->Scan(30, 1, 1, true, 100);
  EXPECT_EQ(s->windowsScored, before);
  // The second argument is the one change from the call above, so the rise shows that image and
  // region did offer windows to score.
  s->Scan(30, 2, 1, true, 100);
  EXPECT_GT(s->windowsScored, before);
}

TEST(ProgressiveSearcherTest, ConfidenceRuleOfAChangedCluster) {
  struct Case {
    const char* name;
    std::vector<int32_t> scores;  // the first is the best member
    int32_t results, confidence;
  };
  // Four members need 4 x 650 = 2600 in total: 1977 + 1 + 1 + 620 = 2599 fails, and one more
  // passes.
  const Case cases[] = {
      {"best member 1977: accepted at 1024", {1977}, 1, 1024},
      {"best below 800", {799, 700}, 0, 0},
      {"weights below 650 per member", {1977, 1, 1, 620}, 0, 0},
      {"weights exactly 650 per member", {1977, 1, 1, 621}, 1, 1024},
  };
  for (const Case& c : cases) {
    Searcher s;
    ProgressiveCluster& k = s->clusters[0];
    k.Clear();
    int32_t weights = 0;
    for (size_t m = 0; m < c.scores.size(); ++m) {
      // Each member is shifted by one pixel, since a cluster refuses a window with the same
      // rectangle and pose. The weight check below would expose a refused member.
      k.Add(Window({10 + static_cast<int32_t>(m), 10, 50 + static_cast<int32_t>(m), 50}, c.scores[m]));
      weights += c.scores[m];
    }
    ASSERT_EQ(k.weightSum, weights) << c.name;
    k.bestChanged = 0;  // no fine search
    s->clusterCount = 1;
    s->ConfirmClusters();
    ASSERT_EQ(s->resultCount, c.results) << c.name;
    if (c.results) {
      EXPECT_EQ(s->results[0].findingScore, c.confidence) << c.name;
      EXPECT_EQ(s->results[0].scoreSum, weights) << c.name;
      EXPECT_EQ(s->clusterCount, 0) << c.name << ": a confirmed cluster leaves the list";
    }
  }
}

TEST(ProgressiveSearcherTest, ResultsOverlappingByHalfAreKept) {
  Searcher s;
  struct Case {
    const char* name;
    FinderRect second;
    int32_t kept;
  };
  // Smaller area 40 x 40 = 1600; half of it is 800.
  for (const Case& c : {Case{"exactly half", {20, 0, 60, 40}, 2}, Case{"more than half", {19, 0, 59, 40}, 1}}) {
    s->resultCount = 0;
    s->AppendResult(Window({0, 0, 40, 40}, 600));
    s->AppendResult(Window(c.second, 900));
    s->OrderAndSuppressResults();
    EXPECT_EQ(s->resultCount, c.kept) << c.name;
    EXPECT_EQ(s->results[0].findingScore, 900) << c.name << ": highest first";
  }
}

TEST(ProgressiveSearcherTest, ListsStopAtCapacityKeepingTheBest) {
  Searcher s;
  s->resultCount = 0;
  // These rectangles overlap heavily yet all are stored, because appending does not suppress.
  for (int32_t i = 0; i < kProgressiveResults; ++i) s->AppendResult(Window({i, 0, i + 10, 10}, 500 + i));
  s->AppendResult(Window({0, 0, 1, 1}, 400));
  EXPECT_EQ(s->resultCount, kProgressiveResults);
  // Takes the place of the lowest score, 500, so 501 becomes the minimum.
  s->AppendResult(Window({0, 0, 2, 2}, 1024));
  int32_t lowest = INT32_MAX, highest = 0;
  for (const PositionDorn& r : s->results) lowest = std::min(lowest, r.findingScore), highest = std::max(highest, r.findingScore);
  EXPECT_EQ(lowest, 501);
  EXPECT_EQ(highest, 1024);

  // Clusters hold 20 members; a full cluster swaps its lowest for a higher window.
  ProgressiveCluster k;
  k.Clear();
  for (int32_t m = 0; m < 25; ++m) k.Add(Window({m, 0, m + 30, 30}, 100 + m));
  EXPECT_EQ(k.count, kProgressiveMembers);
  EXPECT_FALSE(k.Add(Window({99, 0, 129, 30}, 50)));
  EXPECT_EQ(k.best.findingScore, 124);
  // Score 124 beats the lowest member held, 105, so the refusal comes from the duplicate rule and
  // not from the full list.
  EXPECT_FALSE(k.Add(Window({24, 0, 54, 30}, 124))) << "same rectangle and pose";
}

TEST(ProgressiveSearcherTest, ClusterSummaryMeansInSixtyFourBits) {
  ProgressiveCluster k;
  k.Clear();
  // The weights are 3 to 1, so left is 2000000 + 10 / 4, truncated to 2000002, and yaw is (3 x 30
  // - 30) / 4 = 15. A product such as 2000000 x 1500000 is far beyond 32 bits.
  k.Add(Window({2000000, 10, 2000100, 110}, 1500000, 30));
  k.Add(Window({2000010, 10, 2000110, 110}, 500000, -30));
  EXPECT_EQ(k.summary.rect.left, 2000002);
  EXPECT_EQ(k.summary.rect.right, 2000102);
  EXPECT_EQ(k.summary.pose.yaw, 15);
  EXPECT_EQ(k.summary.findingScore, 2000000);
}

TEST(ProgressiveSearcherTest, RegionHistoryStopsAtThirty) {
  std::vector<uint8_t> flat(200 * 200, 0);
  Searcher s;
  s->Run(flat.data(), 200, 200, 1, 1);
  // The regions all differ, so the limit is reached by count and not by merging equal entries.
  for (int32_t i = 0; i < 40; ++i) s->Sweep({i, 0, 100 + i, 100}, 400, 300, 1, 100);
  EXPECT_EQ(static_cast<int32_t>(s->regionHistory.size()), kRegionHistory);
}

}  // namespace
}  // namespace Calder
