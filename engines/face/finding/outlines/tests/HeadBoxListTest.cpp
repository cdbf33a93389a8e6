#include <gtest/gtest.h>

#include <vector>

#include "face/outlines/HeadBoxList.h"
#include "face/outlines/HoughInt.h"

namespace Calder {
namespace {

HeadBoxList Boxes(const std::vector<std::pair<FinderRect, int32_t>>& list) {
  HeadBoxList heads;
  for (const auto& [r, weight] : list) {
    heads.headBoxes.push_back(r);
    heads.headWeights.push_back(weight);
    heads.minWidths.push_back(r.right - r.left);
    heads.maxWidths.push_back(r.right - r.left);
  }
  heads.headCount = static_cast<int32_t>(list.size());
  return heads;
}

bool Same(const FinderRect& a, const FinderRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(HeadBoxListTest, MergesWeightedAndSortsByWeight) {
  // Truncating weighted means; the later box merges into the earlier.
  HeadBoxList heads = Boxes({{{10, 10, 50, 50}, 300}, {{11, 11, 51, 51}, 100}});
  ASSERT_EQ(heads.Merge(), 1);
  EXPECT_TRUE(Same(heads.headBoxes[0], {10, 10, 50, 50}));
  EXPECT_EQ(heads.headWeights[0], 400);

  // Concentric hits of equal radius are one head.
  heads = Boxes({{{20, 20, 60, 60}, 200}, {{20, 20, 60, 60}, 300}});
  ASSERT_EQ(heads.Merge(), 1);
  EXPECT_TRUE(Same(heads.headBoxes[0], {20, 20, 60, 60}));
  EXPECT_EQ(heads.headWeights[0], 500);

  // Concentric boxes of different sizes are different heads; a distant box
  // stays; sorting moves the widths with their boxes.
  heads = Boxes({{{0, 0, 100, 100}, 100}, {{30, 30, 70, 70}, 500}, {{200, 0, 260, 60}, 300}});
  ASSERT_EQ(heads.Merge(), 3);
  EXPECT_EQ(heads.headWeights, (std::vector<int32_t>{500, 300, 100}));
  EXPECT_EQ(heads.minWidths, (std::vector<int32_t>{40, 60, 100}));
  EXPECT_TRUE(Same(heads.headBoxes[2], {0, 0, 100, 100}));

  // A chain: the second box is too far from the first, but once the third
  // merged into the first their mean reaches it in the next pass.
  heads = Boxes({{{0, 0, 100, 100}, 100}, {{50, 0, 150, 100}, 200}, {{25, 0, 125, 100}, 300}});
  EXPECT_GE(RectDistance({0, 0, 100, 100}, {50, 0, 150, 100}), 256);
  ASSERT_EQ(heads.Merge(), 1);
  EXPECT_EQ(heads.headWeights[0], 600);
  EXPECT_TRUE(Same(heads.headBoxes[0], {28, 0, 128, 100}));
  EXPECT_EQ(heads.minWidths[0], 100);
}

TEST(HeadBoxListTest, MergeMeansDoNotOverflow) {
  // coordinate x weight is far beyond 32 bits.
  HeadBoxList heads = Boxes({{{40000, 40000, 41000, 41000}, 1000000}, {{40010, 40010, 41010, 41010}, 1000000}});
  ASSERT_EQ(heads.Merge(), 1);
  EXPECT_TRUE(Same(heads.headBoxes[0], {40005, 40005, 41005, 41005}));
  EXPECT_EQ(heads.headWeights[0], 2000000);
  // Zero weights keep the first box instead of dividing by zero.
  heads = Boxes({{{10, 10, 50, 50}, 0}, {{11, 11, 51, 51}, 0}});
  ASSERT_EQ(heads.Merge(), 1);
  EXPECT_TRUE(Same(heads.headBoxes[0], {10, 10, 50, 50}));
}

TEST(HeadBoxListTest, CirclesBecomeBoxesClippedOnRequest) {
  std::vector<ShapeCandidate> circles(2);
  circles[0].imageX = 5;
  circles[0].imageY = 90;
  circles[0].halfSize = 20 * 1024 + 1023;  // 20 px
  circles[0].score = 700;
  circles[1].imageX = 50;
  circles[1].imageY = 40;
  circles[1].halfSize = 10 * 1024;
  circles[1].score = 300;
  HeadBoxList heads;
  heads.FromCircles(circles.data(), 2, true, 100, 100);
  ASSERT_EQ(heads.headCount, 2);
  EXPECT_TRUE(Same(heads.headBoxes[0], {0, 70, 25, 100}));  // right and bottom clip to the size, not size - 1
  EXPECT_EQ(heads.minWidths[0], 25);
  EXPECT_TRUE(Same(heads.headBoxes[1], {40, 30, 60, 50}));
  heads.FromCircles(circles.data(), 1, false, 0, 0);
  ASSERT_EQ(heads.headCount, 1);
  EXPECT_TRUE(Same(heads.headBoxes[0], {-15, 70, 25, 110}));
  EXPECT_EQ(heads.headWeights[0], 700);
}

}  // namespace
}  // namespace Calder
