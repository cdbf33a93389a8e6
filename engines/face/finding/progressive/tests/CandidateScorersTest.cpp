/*
 * Checks how leaf scores turn into a pose and a confidence, how the pose tree scorer treats
 * reduction, borders and flat windows, and how the yaw picks a view network. Expected values come
 * from the shared fixed-point cosines or from networks with constant output, so no trained tables
 * are involved. The pose tree scorer carries state from call to call: Prepare takes the image and
 * region, SetFactors fixes the window side, and Score then places one window. With the retest on,
 * Score also leaves behind the patch that TestPatch reads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DetectorFixtures.h"
#include "face/finding/FinderGeometry.h"
#include "face/finding/FixedPoint.h"
#include "face/detectors/WindowNetEval.h"
#include "face/progressive/CandidateScorers.h"

namespace Calder {
namespace {

LeafScores Leaves(std::initializer_list<std::pair<int32_t, int32_t>> set) {
  LeafScores s{};
  // Leaves not listed stay at 0, and a leaf listed twice keeps its last score. The index is not
  // range checked.
  for (auto [leaf, score] : set) s[static_cast<size_t>(leaf)] = score;
  return s;
}

TEST(CandidateScorersTest, PoseConfidenceExamples) {
  struct Case {
    const char* name;
    LeafScores scores;
    int32_t yaw, roll, expected;
  };
  // The expected pose is the mean of the scoring leaves, and the confidence is the best leaf's
  // score cut by the cosines of its yaw and roll distance from that mean. Leaves 3 and 4 average
  // to roll 15, which is 15 degrees from the best leaf, so 512 becomes (512 x 989) >> 10 = 494.
  const Case cases[] = {
      {"no leaf", {}, 0, 0, 0},
      {"leaf 7 alone at 600", Leaves({{7, 600}}), 0, 0, 600},
      {"leaves 0 and 14 at 100", Leaves({{0, 100}, {14, 100}}), 0, 0,
       static_cast<int32_t>((((FinderCosDeg(90) * 100) >> 10) * FinderCosDeg(30)) >> 10)},
      {"leaf 3 at 512 and leaf 4 at 512: the first maximum is best", Leaves({{3, 512}, {4, 512}}), 45, 15,
       static_cast<int32_t>((((FinderCosDeg(0) * 512) >> 10) * FinderCosDeg(15)) >> 10)},
      {"negative scores ignored", Leaves({{12, -50}, {13, 300}}), -90, 0, 300},
  };
  for (const Case& c : cases) {
    SPose pose;
    // A stale value, so that the check for 0 below proves the call writes this field.
    pose.first = 7;
    EXPECT_EQ(PoseConfidence(c.scores, pose), c.expected) << c.name;
    EXPECT_EQ(pose.yaw, c.yaw) << c.name;
    EXPECT_EQ(pose.roll, c.roll) << c.name;
    EXPECT_EQ(pose.first, 0) << c.name;
  }
  EXPECT_EQ(cases[2].expected, 0);
}

struct PassAll {
  std::unique_ptr<const CascadeTables> tree = fixtures::Build(fixtures::PassAllTree(), fixtures::ZeroChecks(1));
};

TEST(CandidateScorersTest, PoseTreeReductionBordersAndFlatWindows) {
  PassAll tables;
  PoseTreeScorer scorer(*tables.tree);
  std::vector<uint8_t> image = fixtures::NoiseImage(120, 90, 2, 30, 220);
  scorer.Prepare({0, 0, 120, 90}, image.data(), 120, 90, 24);
  EXPECT_EQ(scorer.Reduction(), 1024);
  EXPECT_EQ(scorer.ReducedWidth(), 120);
  scorer.Prepare({0, 0, 120, 90}, image.data(), 120, 90, 48);
  EXPECT_EQ(scorer.Reduction(), 2048);
  EXPECT_EQ(scorer.ReducedWidth(), 60);
  EXPECT_EQ(scorer.ReducedHeight(), 45);

  scorer.Prepare({0, 0, 120, 90}, image.data(), 120, 90, 24);
  scorer.SetFactors(FactorsOfSide(24, scorer.Reduction(), kPoseTreeBase));
  ASSERT_EQ(scorer.window.scale, 1024);
  struct Case {
    const char* name;
    int32_t row, column;
    bool scores;
  };
  // A 24-pixel window at column 96 covers columns 96 to 119 and so touches the last one, which
  // gives no score; at column 95 it ends on 118 and is scored. Row 66 touches row 89 in the same
  // way.
  const Case cases[] = {
      {"column 0", 5, 0, false},
      {"row 0", 0, 5, false},
      {"right edge on the last column", 5, 120 - 24, false},
      {"one short of it", 5, 120 - 25, true},
      {"bottom edge on the last row", 90 - 24, 5, false},
      {"inside", 20, 30, true},
  };
  for (const Case& c : cases) {
    SPose pose;
    EXPECT_EQ(scorer.Score(c.row, c.column, pose) > 0, c.scores) << c.name;
  }
  std::vector<uint8_t> flat(120 * 90, 90);
  scorer.Prepare({0, 0, 120, 90}, flat.data(), 120, 90, 24);
  SPose pose;
  EXPECT_EQ(scorer.Score(20, 30, pose), 0) << "uniform window";
}

TEST(CandidateScorersTest, WithoutPatchRetestOnlyTheFrontalLeavesScore) {
  PassAll tables;
  PoseTreeScorer scorer(*tables.tree);
  std::vector<uint8_t> image = fixtures::NoiseImage(200, 160, 8, 0, 255);
  scorer.Prepare({0, 0, 200, 160}, image.data(), 200, 160, 30);
  int32_t scored = 0;
  for (int32_t side : {30, 41, 57}) {
    scorer.SetFactors(FactorsOfSide(side, scorer.Reduction(), kPoseTreeBase));
    for (int32_t row = 1; row + side < 160; row += 11)
      for (int32_t column = 1; column + side < 200; column += 13) {
        SPose pose;
        if (scorer.Score(row, column, pose) <= 0) continue;
        ++scored;
        EXPECT_EQ(pose.yaw, 0);
        EXPECT_GE(pose.roll, -30);
        EXPECT_LE(pose.roll, 30);
      }
  }
  // Windows without a score are skipped above, so this count keeps the pose checks from passing on
  // an empty set.
  EXPECT_GT(scored, 50);
  // With the retest every leaf of the pass-all tree scores 1024 on the
  // patch: the mean pose is frontal, the best leaf (the first, +90 / +30) is
  // 90 degrees away from it, so the confidence is 0.
  scorer.patchRetest = 1;
  // The loop above left the factors at side 57, so they are set back to 30 before the next window.
  scorer.SetFactors(FactorsOfSide(30, scorer.Reduction(), kPoseTreeBase));
  SPose pose;
  pose.yaw = 5;
  EXPECT_EQ(scorer.Score(20, 20, pose), 0);
  LeafScores scores{};
  // Needs the Score call above, whose window supplies the patch under test.
  EXPECT_EQ(scorer.TestPatch(scores, kAllLeaves), 1024) << "the patch was cut from the window";
  EXPECT_EQ(pose.yaw, 0);
  // A flat patch fails the retest.
  scorer.Patch().fill(77);
  EXPECT_EQ(scorer.TestPatch(scores, kAllLeaves), 0);
}

TEST(CandidateScorersTest, ViewNetworkChosenByYaw) {
  // Network n's constant output identifies it (stored networks 0, 1, 2, 3, 6).
  const auto bias = [](int32_t net) { return static_cast<int16_t>(-400 * (net + 1)); };
  const WindowNetworks nets(fixtures::ConstantNets(bias));
  std::vector<uint8_t> image = fixtures::NoiseImage(64, 64, 3);
  WindowPatch probe{};
  const auto outputOf = [&](int32_t net) {
    int32_t out = 0;
    TestWindowNet(0, nets.Plain(net), probe, out);
    return out;
  };
  struct Case {
    int32_t yaw, net;
  };
  for (const Case c : {Case{90, 0}, Case{61, 0}, Case{60, 1}, Case{0, 3}, Case{-90, 6}}) {
    for (int32_t level : {0, 2, 4}) {
      ViewNetScorer scorer(nets);
      scorer.simdLevel = level;
      PositionDorn candidate;
      // The bottom, 99, lies beyond the 64-row image, and a normal score is still expected.
      candidate.rect = {10, 12, 40, 99};
      candidate.pose.yaw = c.yaw;
      EXPECT_EQ(scorer.Score(candidate, image.data(), 64, 64), outputOf(c.net)) << "yaw " << c.yaw << " level " << level;
    }
  }
  // If these outputs were equal, the yaw cases above could pass with the wrong network.
  EXPECT_NE(outputOf(0), outputOf(1));
  EXPECT_NE(outputOf(3), outputOf(6));
}

}  // namespace
}  // namespace Calder
