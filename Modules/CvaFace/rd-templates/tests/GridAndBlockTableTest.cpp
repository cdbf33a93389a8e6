/*
 * Pins down where BGrid places its nodes and how BlockTable shares out finer elliptic grids among
 * the nodes of a coarse one. Exact coordinates are compared in order, because a node is addressed
 * by its index. Failure cases check both the thrown text and the state left behind, which differs
 * between a grid and a table.
 */
#include "rd/BGrid.h"
#include "rd/BlockTable.h"

#include "TextCatch.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace RD;

namespace {

// Keeps the order of the positions, so comparing two lists also checks the numbering.
std::vector<std::pair<int, int>> pairsOf(const BGrid& grid) {
  std::vector<std::pair<int, int>> out;
  for (const BPoint& p : grid.positions()) out.emplace_back(p.x, p.y);
  return out;
}

using Pairs = std::vector<std::pair<int, int>>;

}  // namespace

TEST(GridTest, PolarRectAndMirroredGrids) {
  BGrid grid;
  // The centre is (50, 40) and y grows downwards: the four directions start below it and go on to
  // the right, above and left.
  grid.setPolarGrid(100, 80, 1, 4, 10, 20, BPoint(0, 0));
  EXPECT_EQ(pairsOf(grid), (Pairs{{50, 50}, {60, 40}, {50, 30}, {40, 40}}));
  // The offset moves the centre to (51, 42), which puts the nodes at y = 52, 62 and 82.
  grid.setPolarGrid(100, 80, 3, 1, 10, 40, BPoint(1, 2));
  // Radii 10, 20, 30 + 30 / 3 = 40, all pointing down.
  EXPECT_EQ(pairsOf(grid), (Pairs{{51, 52}, {51, 62}, {51, 82}}));
  EXPECT_EQ(thrownText([&] { grid.setPolarGrid(30, 40, 0, 4, 10, 20, BPoint()); }),
            "wrong parameters in BGrid::setPolarGrid\n");
  // A refused polar grid does not keep the former nodes: the grid is empty and already has the new
  // width.
  EXPECT_EQ(grid.size(), 0);
  EXPECT_EQ(grid.width(), 30);

  // Nodes are spaced 5 apart around the middle of the image and listed row by row, x running
  // fastest.
  grid.setRectGrid(11, 11, BPoint(5, 5), BPoint(0, 0), BPoint(3, 3));
  EXPECT_EQ(pairsOf(grid), (Pairs{{0, 0}, {5, 0}, {10, 0}, {0, 5}, {5, 5}, {10, 5}, {0, 10}, {5, 10}, {10, 10}}));
  grid.setRectGrid(11, 11, BPoint(5, 5), BPoint(1, 0), BPoint(3, 1));
  EXPECT_EQ(pairsOf(grid), (Pairs{{1, 5}, {6, 5}}));  // x = 11 falls outside

  // Offsets 3 and 1 from (5, 5) add (8, 6) first and its mirror (2, 6) second, raising the size
  // from 2 to 4. The pair is added whole or not at all.
  grid.addMirroredPair(3, 1, 5, 5);
  grid.addMirroredPair(6, 1, 5, 5);  // right node outside: nothing
  EXPECT_EQ(grid.size(), 4);
  EXPECT_TRUE(grid.get(3) == BPoint(2, 6));
  EXPECT_EQ(thrownText([&] { grid.get(4); }), "Wrong index in BGrid::get(int)\n");
  EXPECT_EQ(thrownText([&] { grid.get(-1); }), "Wrong index in BGrid::get(int)\n");
  grid.resize(0);
  EXPECT_EQ(grid.size(), 0);
}

TEST(GridTest, PrintMarksPositions) {
  BGrid grid;
  // With an even height of 2 the middle rounds down to row 0, so the single node is (1, 0).
  grid.setRectGrid(3, 2, BPoint(1, 1), BPoint(0, 0), BPoint(1, 1));
  ASSERT_EQ(pairsOf(grid), (Pairs{{1, 0}}));
  testing::internal::CaptureStderr();
  grid.print();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ".X.\n...\n");
}

TEST(GridTest, FixedFaceGrid) {
  BGrid grid;
  grid.setFixedFaceGrid();
  ASSERT_EQ(grid.size(), 169);
  EXPECT_EQ(grid.width(), 256);
  EXPECT_TRUE(grid.get(0) == BPoint(100, 125));
  EXPECT_TRUE(grid.get(1) == BPoint(156, 125));
  EXPECT_TRUE(grid.get(168) == BPoint(131, 163));
  // Nodes 61 to 114 and 115 to 168 are mirror images about x = 128; node 168 at x = 131 thus
  // belongs to node 114 at x = 125.
  for (int i = 61; i <= 114; ++i) {
    EXPECT_EQ(grid.get(i).x, 256 - grid.get(i + 54).x) << i;
    EXPECT_EQ(grid.get(i).y, grid.get(i + 54).y) << i;
  }
  // A set drops duplicates, so 169 entries mean that no two nodes coincide.
  std::set<std::pair<int, int>> distinct;
  for (auto p : pairsOf(grid)) distinct.insert(p);
  EXPECT_EQ(distinct.size(), 169u);
  grid.setFixedFaceGrid61();
  EXPECT_EQ(grid.size(), 61);
  EXPECT_TRUE(grid.get(60) == BPoint(137, 162));
}

TEST(GridTest, EllipticGrids) {
  BGrid grid;
  grid.setEllipticGrid(256, 256, 140, 180, 56, 1, 15);
  ASSERT_GT(grid.size(), 0);
  EXPECT_TRUE(grid.get(0) == BPoint(128, 53));
  // Half of the ellipse's width of 140 bounds the distance from the centre column.
  for (const BPoint& p : grid.positions()) EXPECT_LE(std::abs(p.x - 128), 70);
  BGrid withExtras;
  withExtras.setEllipticGrid(256, 256, 140, 180, 56, 4, 15);
  EXPECT_GT(withExtras.size(), 0);
  for (int n : {20, 56, 112, 168, 224}) {
    // This variant must hit the requested count exactly, while setEllipticGrid is only checked for
    // a non-empty result.
    withExtras.setEllipticGridOfSize(256, 256, 140, 180, n, 4, 15);
    EXPECT_EQ(withExtras.size(), n) << n;
  }
  // Degenerate ellipses end instead of looping.
  grid.setEllipticGrid(256, 256, 0, 0, 56, 4, 15);
  grid.setEllipticGrid(256, 256, 140, 180, 2, 4, 15);
  grid.setEllipticGrid(256, 256, 140, 180, 0, 0, 15);
  // Reaching this line is the result; the calls above only have to return.
  SUCCEED();
}

TEST(BlockTableTest, EngineTable) {
  BlockTable table(256, 256, 140, 180, 15, 56, 4, 4);
  ASSERT_EQ(table.size(), 56);
  BlockTable built;
  // The constructor was given no last factor, so equal entries show that it builds with 2.1.
  built.build(256, 256, 140, 180, 15, 56, 4, 4, 2.1f);
  for (int j = 0; j < 56; ++j) EXPECT_EQ(built.entry(j, 3), table.entry(j, 3)) << j;
  // Levels give each node 1 + 2 + 3 + 4 = 10 units, and 56 nodes make 560 positions.
  EXPECT_EQ(table.totalUnits(), 10);
  EXPECT_EQ(table.totalPositions(), 560);
  EXPECT_EQ(table.levelSizes(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(table.nodePosition(0) == BPoint(128, 53));
  for (int j = 0; j < 56; ++j)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(table.entry(j, k).size(), size_t(k + 1));
  // Each level hands out every node of its grid exactly once.
  BGrid level2;
  // Level index 2 has three units per node, hence a grid of 168 nodes.
  level2.setEllipticGridOfSize(256, 256, 140, 180, 3 * 56, 4, 15);
  // Multisets ignore the order but keep repeats, so a node handed out twice or left out shows up.
  std::multiset<std::pair<int, int>> handed, expected;
  for (int j = 0; j < 56; ++j)
    for (const BPoint& p : table.entry(j, 2)) handed.insert({p.x, p.y});
  for (auto p : pairsOf(level2)) expected.insert(p);
  EXPECT_EQ(handed, expected);

  table.build(256, 256, 140, 180, 15, 56, 4, 2);  // rebuilding clears first
  EXPECT_EQ(table.levelSizes(), (std::vector<int>{1, 2}));
  // Node 56 and level 2 are one past the end; entry answers with an empty list instead of
  // throwing.
  EXPECT_TRUE(table.entry(56, 0).empty());
  EXPECT_TRUE(table.entry(0, 2).empty());
  // An ellipse as wide as the image is refused, and the table still reports 56 nodes afterwards.
  EXPECT_EQ(thrownText([&] { table.build(256, 256, 256, 180, 15, 56, 4, 4); }), "test error\n");
  EXPECT_EQ(table.size(), 56);
  EXPECT_EQ(thrownText([&] { BlockTable(256, 256, 256, 180, 15, 56, 4, 4); }), "test error\n");
}

TEST(BlockTableTest, PlainBuilderAndEmptyTables) {
  BlockTable table;
  EXPECT_EQ(table.totalUnits(), 0);
  EXPECT_TRUE(table.levelSizes().empty());
  // Unlike entry, nodePosition throws when the node does not exist.
  EXPECT_NE(thrownText([&] { table.nodePosition(0); }), "");
  table.build(256, 256, 140, 180, 15, 60, 4, 3);
  ASSERT_GT(table.size(), 0);
  BGrid level1;
  level1.setEllipticGrid(256, 256, 140, 180, 2 * table.size(), 4, 15);
  // The share per node is an integer quotient: 125 finer nodes over 60 would give 2 each.
  EXPECT_EQ(table.entry(0, 1).size(), size_t(level1.size() / table.size()));

  std::vector<int> values{1, 2, 3};
  // The argument is a position, not a value, so the 2 goes. That leaves two elements, and index 2
  // is then out of range.
  erase(values, 1);
  EXPECT_EQ(values, (std::vector<int>{1, 3}));
  EXPECT_EQ(thrownText([&] { erase(values, 2); }), "Wrong index in erase( std::vector<T>& vec, int pos)\n");
}
