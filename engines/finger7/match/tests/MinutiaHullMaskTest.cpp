#include "finger7/MinutiaHullMask.h"

#include <gtest/gtest.h>

#include <vector>

#include "finger7/MinutiaMatcher.h"

namespace finger7 {
namespace {

std::vector<SetEntry> At(std::initializer_list<std::pair<int, int>> points) {
  std::vector<SetEntry> out;
  for (auto [x, y] : points) {
    SetEntry e;
    e.x = std::int16_t(x), e.y = std::int16_t(y);
    out.push_back(e);
  }
  return out;
}

TEST(MinutiaHullMask, NoMinutiaeGiveNoBlocks) {
  std::vector<std::uint8_t> mask(4, kUnsetBlock);
  int across = -1, down = -1;
  EXPECT_TRUE(MinutiaHullMask({}, across, down, mask, kMapSide));
  EXPECT_EQ(across, 0);
  EXPECT_EQ(down, 0);
  EXPECT_EQ(mask, std::vector<std::uint8_t>(4, kUnsetBlock));
}

TEST(MinutiaHullMask, SizeFromLargestCoordinatesAndDilated) {
  // Corners (0, 0), (8, 0), (0, 8), (8, 8) lie in the hull; dilation fills the rest.
  std::vector<std::uint8_t> mask(6, kUnsetBlock);
  int across = 0, down = 0;
  ASSERT_TRUE(MinutiaHullMask(At({{0, 0}, {16, 0}, {16, 23}, {0, 23}}), across, down, mask, kMapSide));
  EXPECT_EQ(across, 2);
  EXPECT_EQ(down, 3);
  EXPECT_EQ(mask, std::vector<std::uint8_t>(6, kGoodBlock));
}

TEST(MinutiaHullMask, InsideBlocksWidenedByOne) {
  // A triangle over a 20 x 20 block grid: blocks inside and their ring are 32.
  const auto minutiae = At({{40, 40}, {120, 40}, {40, 120}, {159, 159}, {70, 60}});
  int across = 0, down = 0;
  std::vector<std::uint8_t> mask(400, kUnsetBlock);
  ASSERT_TRUE(MinutiaHullMask(minutiae, across, down, mask, kMapSide));
  EXPECT_EQ(across, 20);
  EXPECT_EQ(down, 20);
  auto at = [&](int c, int r) { return mask[std::size_t(r * across + c)]; };
  EXPECT_EQ(at(5, 5), kGoodBlock);    // corner (40, 40) on the hull
  EXPECT_EQ(at(4, 4), kGoodBlock);    // the dilation ring
  EXPECT_EQ(at(3, 3), kUnsetBlock);   // two blocks out
  EXPECT_EQ(at(10, 10), kGoodBlock);  // inside
  EXPECT_EQ(at(18, 2), kUnsetBlock);  // outside the hull's top-right cut
  EXPECT_EQ(at(19, 19), kGoodBlock);  // corner (152, 152) lies inside
  EXPECT_EQ(at(2, 19), kUnsetBlock);  // below the left edge
}

TEST(MinutiaHullMask, RefusesMoreThanTheMapHolds) {
  std::vector<std::uint8_t> mask(kMapCells, kUnsetBlock);
  int across = 0, down = 0;
  EXPECT_TRUE(MinutiaHullMask(At({{0, 0}, {2999, 10}, {10, 2999}}), across, down, mask, kMapSide));
  EXPECT_EQ(across, 375);
  EXPECT_FALSE(MinutiaHullMask(At({{0, 0}, {3001, 10}, {10, 20}}), across, down, mask, kMapSide));
  EXPECT_EQ(across, 0);
  std::vector<std::uint8_t> small(5, kUnsetBlock);
  EXPECT_FALSE(MinutiaHullMask(At({{0, 0}, {16, 0}, {16, 23}}), across, down, small, kMapSide));
  EXPECT_EQ(small, std::vector<std::uint8_t>(5, kUnsetBlock));
}

}  // namespace
}  // namespace finger7
