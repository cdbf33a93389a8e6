/*
 * Runs the pose tree on tables that vote one constant per node whatever the window shows, so a
 * stage sum is just its feature count times that constant and can be worked out by hand. The tests
 * move single thresholds or weights around those known sums, build the tables afresh through one
 * helper and read back the leaf scores and the best of them. The flat-patch test goes through the
 * filter instead, since the flatness check comes before the tree. The remaining tests pass plain
 * numbers to the window norm, the pose average and the cluster confidence, with no tree involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DetectorFixtures.h"
#include "face/detectors/PoseTree.h"
#include "face/detectors/RivetFacePoseFilter.h"

namespace Calder {
namespace {

using fixtures::ThresholdIndex;

// Votes 3 in the root, 5 in node 20, 7 in leaf 7, 1 elsewhere.
int16_t Votes(int32_t node) { return node == kRootNode ? 3 : node == 20 ? 5 : node == 7 ? 7 : 1; }

int32_t LastStage(int32_t node) { return static_cast<int32_t>(NodeShape(node).stageFeatures.size()) - 1; }
// Sum of the node's last stage: feature count x vote. A threshold of this value minus m therefore
// leaves a margin of exactly m.
int32_t LastSum(int32_t node) { return NodeShape(node).stageFeatures.back() * Votes(node); }

// One 24 x 24 window of noise from a fixed seed, with its integral images. The pixels don't affect
// the expected scores, because the votes used here are the same for each bin.
struct Noise {
  std::array<uint8_t, 576> pixels{};
  std::array<uint32_t, 576> sums{};
  std::array<uint64_t, 576> squares{};
  Noise() {
    std::mt19937 rng(5);
    for (auto& p : pixels) p = static_cast<uint8_t>(rng());
    BuildIntegralImages(pixels.data(), 24, 24, sums.data(), squares.data());
  }
  // The window points into this object's sums, so the object must outlive it. The norm is a fixed
  // 100, not derived from the pixels, so contrast plays no part in these tests.
  FeatureWindow Window() const { return {sums.data(), 24, 1024, 1024, 0, 0, 100}; }
};

int32_t Evaluate(const TreeTableData& tree, const LinearCheckData& checks, PoseTreeSettings settings,
                 LeafScores& scores) {
  const auto tables = fixtures::Build(tree, checks);
  // The temporary Noise lives until the end of this full expression, so the window's pointer stays
  // valid throughout the call.
  return EvaluatePoseTree(*tables, settings, Noise().Window(), scores);
}

TEST(PoseTreeTest, LeafMaskAndBranchesDecideWhichLeavesScore) {
  struct Case {
    const char* name;
    uint16_t mask;
    size_t threshold;  // threshold index set to `value`, or SIZE_MAX
    int32_t value;
    uint16_t scoring;  // leaves expected at 1024
  };
  // A stage passes only above its threshold. Root output 1 sums 12 x 3 = 36: threshold 36 closes
  // the branch and 35 opens it. Closing it clears bits 6 to 8 (0x7FFF becomes 0x7E3F), while a
  // failure in node 19 leaves just those three bits (0x01C0).
  const Case cases[] = {
      {"all leaves, all branches open", 0x7FFF, SIZE_MAX, 0, 0x7FFF},
      {"upright frontal only", 0x0080, SIZE_MAX, 0, 0x0080},
      {"leaf 0 only", 0x0001, SIZE_MAX, 0, 0x0001},
      {"mask 0", 0x0000, SIZE_MAX, 0, 0x0000},
      {"root output 1 equal to its threshold stays closed", 0x7FFF, ThresholdIndex(kRootNode, 2, 1), 12 * 3, 0x7E3F},
      {"root output 1 just above opens", 0x7FFF, ThresholdIndex(kRootNode, 2, 1), 12 * 3 - 1, 0x7FFF},
      {"a failing chain stage ends only its subtree (19 and its twin 21)", 0x7FFF, ThresholdIndex(19, 0, 0), 12,
       0x01C0},
      {"leaf 7's failing stage", 0x7FFF, ThresholdIndex(7, 3, 0), NodeShape(7).stageFeatures[3] * 7, 0x7F7F},
  };
  for (const Case& c : cases) {
    TreeTableData tree = fixtures::ConstantVoteTree(Votes);
    if (c.threshold != SIZE_MAX) tree.thresholds[c.threshold] = c.value;
    LeafScores scores;
    // A stale value, to show that leaves which are masked out or not reached are written as 0
    // rather than left as they were.
    scores.fill(55);
    const int32_t best = Evaluate(tree, fixtures::ZeroChecks(1), {c.mask, 0}, scores);
    for (int32_t k = 0; k < kLeafCount; ++k)
      EXPECT_EQ(scores[static_cast<size_t>(k)], (c.scoring >> k & 1) ? 1024 : 0) << c.name << ", leaf " << k;
    EXPECT_EQ(best, c.scoring ? 1024 : 0) << c.name;
  }
}

TEST(PoseTreeTest, LeafScoreFromTheMarginOfTheLastStage) {
  struct Case {
    int32_t margin, score;
  };
  // The score is the margin >> 2, capped at 1024, and a result of 1 is recorded as 0: margin 7
  // gives 1, so 0; margin 8 gives 2; 4096 gives 1024 and larger margins stay there.
  const Case cases[] = {{1, 0}, {4, 0}, {7, 0}, {8, 2}, {11, 2}, {12, 3}, {400, 100}, {4096, 1024}, {4100, 1024},
                        {100000, 1024}};
  for (const Case& c : cases) {
    TreeTableData tree = fixtures::ConstantVoteTree(Votes);
    // With only leaf 7 in the mask, the best score returned is also leaf 7's score.
    tree.thresholds[ThresholdIndex(7, LastStage(7), 0)] = LastSum(7) - c.margin;
    LeafScores scores;
    EXPECT_EQ(Evaluate(tree, fixtures::ZeroChecks(1), {0x0080, 0}, scores), c.score) << c.margin;
    EXPECT_EQ(scores[7], c.score) << c.margin;
    EXPECT_EQ(LeafScore(LastSum(7), LastSum(7) - c.margin), std::min(1024, c.margin >> 2)) << "1 is computed, not recorded";
  }
  EXPECT_EQ(LeafScore(0, 8), 0);  // below the threshold: clamped, not negative
}

TEST(PoseTreeTest, LinearCheckModesAndThePathSumsTheyRead) {
  const TreeTableData tree = fixtures::ConstantVoteTree(Votes);
  LeafScores scores;
  EXPECT_EQ(Evaluate(tree, fixtures::ZeroChecks(1), {0x7FFF, 2}, scores), 0) << "mode 2 rejects every leaf";
  EXPECT_EQ(Evaluate(tree, fixtures::ZeroChecks(1), {0x7FFF, 1}, scores), 1024) << "0 < 1 passes";
  EXPECT_EQ(Evaluate(tree, fixtures::ZeroChecks(0), {0x7FFF, 1}, scores), 0) << "0 < 0 fails";

  // Leaf 7's path: root 4, 8 features and branch output 1 (12), node 20's
  // 12, 16, 16, 20 and branch output 1 (20), then leaf 7's own chain.
  std::vector<int32_t> path = {4 * 3, 8 * 3, 12 * 3, 12 * 5, 16 * 5, 16 * 5, 20 * 5, 20 * 5};
  for (const int32_t f : NodeShape(7).stageFeatures) path.push_back(f * 7);
  ASSERT_EQ(path.size(), static_cast<size_t>(LeafPathLength(7)));
  for (size_t i = 0; i < path.size(); ++i) {
    for (const int32_t above : {0, 1}) {
      LinearCheckData checks = fixtures::ZeroChecks(1);
      // The other weights stay 0, so the check sees this one path sum alone. It passes only below
      // the threshold: for the first sum, 12, threshold 12 rejects and 13 passes, which pins both
      // the value and its place in the path.
      checks.weights[7][i] = 8192;  // (8192 x sum) >> 13 = the sum
      checks.thresholds[7] = path[i] + above;
      EXPECT_EQ(Evaluate(tree, checks, {0x0080, 1}, scores), above ? 1024 : 0) << "path sum " << i;
    }
  }
  // Products are shifted one by one: 3 x (8191 x 1) >> 13 is 0, not 2.
  LinearCheck check{nullptr, 3, 13, 1};
  const int16_t weights[3] = {8191, 8191, 8191};
  const int32_t ones[3] = {1, 1, 1};
  check.weights = weights;
  EXPECT_TRUE(PassesLinearCheck(check, ones));
  const int32_t minus[3] = {-1, -1, -1};  // arithmetic shifts: -1 each
  // The three terms add up to -3, which is below -2. Rounding toward zero would make each term 0
  // and the check would fail.
  check.threshold = -2;
  EXPECT_TRUE(PassesLinearCheck(check, minus));
}

TEST(PoseTreeTest, PatchTestRejectsFlatPatchesAndEvaluatesFromSigmaEight) {
  const auto tables = fixtures::Build(fixtures::ConstantVoteTree(Votes), fixtures::ZeroChecks(1));
  CRivetFacePoseFilter filter(*tables);
  struct Case {
    const char* name;
    uint8_t low, high;  // half the pixels each (sigma = (high - low) / 2)
    int32_t result;
  };
  const Case cases[] = {{"uniform", 90, 90, 0},
                        {"sigma 7.5", 100, 115, 0},
                        {"sigma exactly 8 (V = 1,327,104)", 100, 116, 1024},
                        {"sigma 50", 50, 150, 1024}};
  for (const Case& c : cases) {
    std::array<uint8_t, 576> patch;
    // A checkerboard: each row of 24 holds 12 pixels of either level, so the mean lies midway and
    // sigma is half the difference.
    for (size_t i = 0; i < patch.size(); ++i) patch[i] = (i / 24 + i) % 2 ? c.high : c.low;
    LeafScores scores;
    // The return value 0 is the only sign of a flat patch. The scores keep their old contents
    // then, unlike in the tree evaluation, which zeroes leaves that don't score.
    scores.fill(77);
    EXPECT_EQ(filter.WindowTestCAN(patch.data(), scores), c.result) << c.name;
    EXPECT_EQ(scores[0], c.result ? 1024 : 77) << c.name << ": a flat patch leaves the scores alone";
  }
  EXPECT_EQ(PatchNorm(288 * 100 + 288 * 116, 288u * 10000 + 288u * 13456), 128);  // 1024 / 8
}

TEST(PoseTreeTest, WindowNormInEveryBandIsTheInverseSigma) {
  // Windows of half `low` and half low + 2 sigma pixels, one area per band;
  // the last (400 x 400) has a square sum above 2^32. The bands shift the
  // sums first, so sigma exactly 8 may fall either side in some bands.
  for (const int64_t side : {24, 36, 60, 72, 96, 144, 204, 400}) {
    const int64_t area = side * side;
    for (const int32_t low : {20, 200}) {
      for (const double sigma : {7.5, 8.5, 20.0, 27.0}) {
        const int64_t high = low + static_cast<int64_t>(2 * sigma);
        // Keeps the levels within 8 bits. The highest here is 200 + 54 = 254, so the present
        // values all run; a larger sigma would be skipped for the bright windows.
        if (high > 255) continue;
        const auto sum = static_cast<uint32_t>(area / 2 * (low + high));
        const auto squares = static_cast<uint64_t>(area / 2 * (low * low + high * high));
        const int32_t norm = BandedWindowNorm(area, sum, squares);
        // Below sigma 8 the norm is -1, meaning too flat to evaluate, so callers must test for it
        // before using the norm as a scale.
        if (sigma < 8) {
          EXPECT_EQ(norm, -1) << side << " " << low << " " << sigma;
        } else {
          // Allows 3 % plus 1 for the bits lost in the shifts: at sigma 20 the norm may be 51.2 +-
          // 2.5.
          EXPECT_NEAR(norm, 1024 / sigma, 1024 / sigma * 0.03 + 1) << side << " " << low << " " << sigma;
        }
      }
    }
  }
}

TEST(PoseTreeTest, PoseFromLeafScores) {
  struct Case {
    std::vector<std::pair<int, int>> scores;  // leaf, score
    int32_t yaw, roll;
  };
  // The pose is the score-weighted mean of the leaves' angles. Leaves 0 and 1 share yaw 90 with
  // rolls 30 and 0, so scores 1 and 2 give roll (30 + 0) / 3 = 10. With no score at all both
  // angles become 0, replacing the 99 set beforehand.
  const Case cases[] = {{{{4, 100}, {10, 100}}, 0, 0},
                        {{{0, 100}}, 90, 30},
                        {{{7, 500}}, 0, 0},
                        {{{14, 3}}, -90, -30},
                        {{{3, 100}, {5, 100}}, 45, 0},
                        {{{0, 1}, {1, 2}}, 90, 10},
                        {{{2, 1}, {4, 2}}, 60, -10},
                        {{}, 0, 0}};
  for (const Case& c : cases) {
    LeafScores s{};
    for (const auto& [leaf, score] : c.scores) s[static_cast<size_t>(leaf)] = score;
    SPose pose;
    pose.yaw = pose.roll = 99;
    PoseFromLeafScores(s, pose);
    EXPECT_EQ(pose.yaw, c.yaw);
    EXPECT_EQ(pose.roll, c.roll);
  }
}

TEST(PoseTreeTest, ClusterConfidenceFromTheRowOfTheLargestPoseSum) {
  struct Case {
    std::vector<std::pair<int, int>> sums;
    int32_t confidence;
  };
  // The leaf with the largest sum picks a row of weights in quarters, and the other leaves add or
  // subtract by it. For leaf 7, its own sum counts 4/4, leaf 6's 2/4 (400 adds 200) and leaf 0's
  // -4/4 (400 takes off 400).
  const Case cases[] = {{{{7, 1000}}, 1000},
                        {{{7, 1000}, {0, 400}}, 1000 - 400},
                        {{{7, 1000}, {6, 400}}, 1000 + 200},
                        {{{3, 10}, {4, 10}}, 10 + 5},       // tie: leaf 3's row, T[3][4] = 2
                        {{{7, 1000}, {0, 3}}, 1000 - 3},     // -12 >> 2 = -3
                        {{{7, 1000}, {1, 3}}, 1000 - 2},     // -6 >> 2 = -2 (floor)
                        {{{10, 4000}, {14, 1000}}, 4000 + 250}};
  for (const Case& c : cases) {
    LeafScores s{};
    for (const auto& [leaf, sum] : c.sums) s[static_cast<size_t>(leaf)] = sum;
    EXPECT_EQ(ClusterConfidence(s), c.confidence);
  }
}

}  // namespace
}  // namespace Calder
