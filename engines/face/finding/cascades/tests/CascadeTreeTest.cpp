/*
 * Checks the fixed shape of the cascade tree, without any table file. One test walks the nodes
 * from the root and adds up stages and features, a second compares each node with its twin, a
 * third matches the given thresholds and features against the shape, and the last works through
 * the mirror rule on single features. The totals here describe the same tree that the table files
 * have to fill.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "face/cascades/CascadeTree.h"
#include "face/cascades/TreeTable.h"

namespace Calder {
namespace {

TEST(CascadeTreeTest, EveryStageIsReachedOnceFromTheRoot) {
  std::set<int32_t> seen;
  std::vector<int32_t> pending = {kRootNode};
  int32_t stages = 0, leafStages = 0, features = 0;
  int32_t byOutputs[4] = {};
  while (!pending.empty()) {
    const int32_t node = pending.back();
    pending.pop_back();
    // A second visit fails the insert and the assertion ends the test, so a cycle among the
    // children cannot keep the walk running.
    ASSERT_TRUE(seen.insert(node).second) << "node " << node << " reached twice";
    const CascadeNodeShape& shape = NodeShape(node);
    ASSERT_EQ(shape.node, node);
    // Leaves are exactly the nodes numbered below kLeafCount, so having no children and having a
    // low number must always go together.
    EXPECT_EQ(shape.children.empty(), node < kLeafCount) << node;
    stages += static_cast<int32_t>(shape.stageFeatures.size());
    if (node < kLeafCount) leafStages += static_cast<int32_t>(shape.stageFeatures.size());
    for (size_t s = 0; s < shape.stageFeatures.size(); ++s) {
      const int32_t n = shape.stageFeatures[s];
      features += n;
      // Index of the array is the output count. Stages before the last have one output, and the
      // last has as many as the node has branches to choose from: for node 19 the last stage adds
      // to byOutputs[2] and its earlier stages to byOutputs[1].
      byOutputs[s + 1 == shape.stageFeatures.size() ? LastStageOutputs(node) : 1] += n;
    }
    const auto& c = shape.classCounts;
    EXPECT_EQ(std::accumulate(c.begin(), c.end(), 0), NodeFeatureCount(node)) << node;
    for (int32_t child : shape.children) pending.push_back(child);
  }
  EXPECT_EQ(static_cast<int32_t>(seen.size()), kNodeCount);
  EXPECT_EQ(stages, kStageCount);
  EXPECT_EQ(leafStages, 161);
  EXPECT_EQ(features, kTreeFeatureCount);
  EXPECT_EQ(byOutputs[1], 5784);
  EXPECT_EQ(byOutputs[2], 32);
  EXPECT_EQ(byOutputs[3], 96);
  int32_t otherHalf = 0;  // nodes whose class counts come with the tree's table
  for (int32_t node : {21, 16, 1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14}) otherHalf += NodeFeatureCount(node);
  EXPECT_EQ(otherHalf, 4672);
  EXPECT_EQ(LastStageOutputs(19), 2);
  EXPECT_EQ(LastStageOutputs(21), 2);
  for (int32_t node : {15, 16, 17, 18, 20, 22}) EXPECT_EQ(LastStageOutputs(node), 3) << node;
}

TEST(CascadeTreeTest, TwinsMirrorShapeAndChildren) {
  int32_t mirrored = 0;
  for (int32_t node = 0; node < kNodeCount; ++node) {
    const CascadeNodeShape& shape = NodeShape(node);
    if (IsMirroredNode(node)) ++mirrored;
    if (shape.twin == kNoTwin) {
      // These three nodes lie on the mirror axis and have no partner.
      EXPECT_TRUE(node == 7 || node == 20 || node == 22) << node;
      continue;
    }
    const CascadeNodeShape& twin = NodeShape(shape.twin);
    EXPECT_EQ(twin.twin, node);
    EXPECT_NE(IsMirroredNode(node), IsMirroredNode(shape.twin)) << node;
    if (node < kLeafCount) {
      // Leaf twins add up to 14, such as 3 and 11, which leaves 7 in the middle.
      EXPECT_EQ(shape.twin, 14 - node);
    }
    ASSERT_TRUE(std::equal(shape.stageFeatures.begin(), shape.stageFeatures.end(), twin.stageFeatures.begin(),
                           twin.stageFeatures.end()))
        << node;
    EXPECT_EQ(shape.classCounts, twin.classCounts) << node;
    ASSERT_EQ(shape.children.size(), twin.children.size());
    // Outputs keep their order under mirroring: output i of the twin leads to the twin of child i.
    // Output 0 of node 16 is leaf 3, and output 0 of node 17 is leaf 11.
    for (size_t i = 0; i < shape.children.size(); ++i)
      EXPECT_EQ(NodeShape(shape.children[i]).twin, twin.children[i]) << node << " output " << i;
    EXPECT_TRUE(std::ranges::equal(given::InnerThresholds(node), given::InnerThresholds(shape.twin))) << node;
  }
  EXPECT_EQ(mirrored, 10);
  EXPECT_EQ(NodeShape(17).children[0], 11);
  EXPECT_EQ(NodeShape(16).children[0], 3);
  EXPECT_EQ(NodeShape(18).children[2], 12);
}

TEST(CascadeTreeTest, GivenThresholdsMatchTheStageOutputs) {
  for (int32_t node = kLeafCount; node < kNodeCount; ++node) {
    const CascadeNodeShape& shape = NodeShape(node);
    const auto thresholds = given::InnerThresholds(node);
    // One threshold for each stage but the last, and one per output for the last. A node with 5
    // stages and 3 final outputs would have 4 + 3 = 7.
    EXPECT_EQ(thresholds.size(), shape.stageFeatures.size() - 1 + LastStageOutputs(node)) << node;
    for (int32_t t : thresholds) EXPECT_LT(t, 0);
  }
  EXPECT_EQ(given::kLeaf7Thresholds.size(), NodeShape(7).stageFeatures.size());
  for (int32_t t : given::kLeaf7Thresholds) {
    EXPECT_GE(t, given::kLeafThresholdMin);
    EXPECT_LE(t, given::kLeafThresholdMax);
  }
  for (const FeatureSpec& f : given::kRootFirstFeatures) {
    EXPECT_EQ(f.outputCount, 1);
    EXPECT_EQ(CheckFeatureGeometry(f), "") << f.x << ", " << f.y;
  }
  EXPECT_EQ(CheckFeatureGeometry(given::kLeaf6FirstFeature), "");
  for (int16_t v : given::kLeaf6FirstRow) {
    EXPECT_GE(v, given::kVoteMin);
    EXPECT_LE(v, given::kVoteMax);
  }
}

TEST(CascadeTreeTest, MirrorRules) {
  using C = FeatureClass;
  struct Case {
    FeatureSpec feature, mirror;
  };
  // The anchor x is the last column of the first rectangle, and column c moves to 23 - c. In the
  // three-rectangle case, x 5 with sizes 1, 4, 8 covers columns 5, 6..9 and 10..17. Mirrored, the
  // last one becomes 6..13 and now comes first, so x is 13 and the sizes read 8, 4, 1.
  const Case cases[] = {
      {given::kLeaf6FirstFeature, {C::kVertical3, 6, 10, 2, 2, 1, 4, 1}},
      {{C::kHorizontal2, 6, 5, 4, 3, 4, 0, 1}, {C::kHorizontal2Mirrored, 16, 5, 4, 3, 4, 0, 1}},
      {{C::kHorizontal2, 6, 5, 2, 3, 4, 0, 2}, {C::kHorizontal2Mirrored, 16, 5, 4, 3, 2, 0, 2}},
      {{C::kHorizontal3, 5, 7, 1, 2, 4, 8, 3}, {C::kHorizontal3, 13, 7, 8, 2, 4, 1, 3}},
      {{C::kVertical2, 3, 9, 4, 2, 1, 0, 1}, {C::kVertical2, 23, 9, 4, 2, 1, 0, 1}},
      {{C::kCheckerboard, 11, 11, 4, 8, 0, 0, 1}, {C::kCheckerboardMirrored, 11, 11, 4, 8, 0, 0, 1}},
      {{C::kCheckerboardMirrored, 2, 3, 1, 1, 0, 0, 1}, {C::kCheckerboard, 20, 3, 1, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MirrorFeature(c.feature), c.mirror) << static_cast<int>(c.feature.featureClass) << " x " << c.feature.x;
    // Mirroring has to be its own inverse, which is also why the plain and mirrored classes map to
    // each other.
    EXPECT_EQ(MirrorFeature(c.mirror), c.feature);
    EXPECT_EQ(MirrorFeature(MirrorFeature(c.feature)), c.feature);
  }
}

}  // namespace
}  // namespace Calder
