#include <gtest/gtest.h>

#include <vector>

#include "finger6/match/PrintCoverage.h"

namespace finger6 {
namespace {

// A 10 x 10 cell print (80 x 80 px), all inside unless marked.
struct Mask {
  std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(100, 1);
  PrintMask view() const { return PrintMask{cells, 80, 80}; }
};

TEST(Finger6PrintCoverage, NearPrintEdge) {
  Mask m;
  EXPECT_EQ(nearPrintEdge(m.view(), 0, 0), 1) << "only four corner cells are on the grid";
  EXPECT_EQ(nearPrintEdge(m.view(), 40, 40), 0);
  m.cells[5 * 10 + 5] = kOutsideCell;
  EXPECT_EQ(nearPrintEdge(m.view(), 40, 40), 0) << "8 of 9 inside";
  m.cells[4 * 10 + 4] = kOutsideCell;
  m.cells[4 * 10 + 5] = kOutsideCell;
  EXPECT_EQ(nearPrintEdge(m.view(), 40, 40), 1) << "6 of 9 inside";
  // Far outside and negative positions read nothing.
  for (auto [x, y] : {std::pair{-100000, 5}, {5, -9}, {1 << 30, 1 << 30}, {79, 1000}})
    EXPECT_EQ(nearPrintEdge(m.view(), x, y), 1) << x << "," << y;
  // A mask shorter than its size claims counts the missing cells as outside.
  const std::vector<std::uint8_t> shortCells(30, 1);
  EXPECT_EQ(nearPrintEdge(PrintMask{shortCells, 80, 80}, 40, 40), 1);
  // Columns from width / 8 on are not read: width 76 has 9 full columns of 10.
  EXPECT_EQ(nearPrintEdge(PrintMask{Mask{}.cells, 76, 80}, 68, 40), 1);
}

TEST(Finger6PrintCoverage, CheckCoverage) {
  Mask m;
  auto entries = [](int with, int without, int weight, int x) {
    std::vector<CoverageEntry> a;
    for (int i = 0; i < with; ++i) a.push_back({1, 30, 40, 40});
    for (int i = 0; i < without; ++i) a.push_back({0, weight, x, 40});
    return a;
  };
  EXPECT_EQ(checkCoverage(24, {}, m.view()), kCoverageTooFew);
  EXPECT_EQ(checkCoverage(24, entries(3, 0, 30, 40), m.view()), kCoverageTooFew) << "three with candidates";
  EXPECT_EQ(checkCoverage(24, entries(4, 5, 30, 40), m.view()), 0) << "4 < 9 / 2 is false";
  EXPECT_EQ(checkCoverage(24, entries(4, 6, 30, 40), m.view()), kCoverageTooLow);
  EXPECT_EQ(checkCoverage(24, entries(4, 20, 21, 40), m.view()), 0) << "weight 21 is always excused";
  EXPECT_EQ(checkCoverage(24, entries(4, 20, 22, 40), m.view()), kCoverageTooLow);
  // Off the print: the window has fewer than half its cells inside.
  EXPECT_EQ(checkCoverage(24, entries(4, 20, 30, -400), m.view()), 0);
  EXPECT_EQ(checkCoverage(24, entries(4, 20, 30, 1 << 28), m.view()), 0);
  // Cells outside the print do not count: a print of only the border-adjacent ring.
  for (auto& c : m.cells) c = kOutsideCell;
  EXPECT_EQ(checkCoverage(24, entries(4, 20, 30, 40), m.view()), 0);
}

}  // namespace
}  // namespace finger6
