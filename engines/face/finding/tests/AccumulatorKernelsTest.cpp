#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "face/finding/AccumulatorKernels.h"

namespace Calder {
namespace {

class AccumulatorKernelsTest : public ::testing::TestWithParam<int32_t> {
 protected:
  static constexpr int32_t kStride = 13, kRows = 9;
  std::vector<int32_t> cells_ = std::vector<int32_t>(kStride * kRows, 0);
  int32_t level_ = GetParam();
};

TEST_P(AccumulatorKernelsTest, BoxVotes) {
  AddBoxVotes(cells_.data(), kStride, 4, 4, 2, 2, level_);
  EXPECT_EQ(cells_[2 * kStride + 4], 1);
  AddBoxVotes(cells_.data(), kStride, 5, 4, 0, 8, level_);  // empty column range
  AddBoxVotes(cells_.data(), kStride, 0, 12, 3, 2, level_); // empty row range
  int32_t total = 0;
  for (int32_t c : cells_) total += c;
  EXPECT_EQ(total, 1);
  AddBoxVotes(cells_.data(), kStride, 1, 11, 1, 7, level_);
  for (int32_t y = 0; y < kRows; ++y)
    for (int32_t x = 0; x < kStride; ++x) {
      const int32_t inside = (x >= 1 && x <= 11 && y >= 1 && y <= 7) ? 1 : 0;
      EXPECT_EQ(cells_[y * kStride + x], inside + (x == 4 && y == 2 ? 1 : 0)) << x << "," << y;
    }
}

TEST_P(AccumulatorKernelsTest, BoxMaximum) {
  int32_t tagOut = -7, best = 5;
  // All cells equal to the incoming best: default index, nothing written.
  std::fill(cells_.begin(), cells_.end(), 5);
  EXPECT_EQ(FindBoxMaximum(3, cells_.data(), 6, kStride, 14, 2, tagOut, best, 99, level_), 99);
  EXPECT_EQ(tagOut, -7);
  EXPECT_EQ(best, 5);
  // Two equal maxima: the first in row-major order; cells outside the box do not count.
  cells_[2 * kStride + 3] = 9;
  cells_[1 * kStride + 6] = 9;
  cells_[1 * kStride + 8] = 50;  // column 8 lies outside columns 1..6
  EXPECT_EQ(FindBoxMaximum(3, cells_.data(), 6, kStride, kStride + 1, 2, tagOut, best, 99, level_), kStride + 6);
  EXPECT_EQ(tagOut, 2);
  EXPECT_EQ(best, 9);
  // A maximum at flat index 0 counts like any other.
  cells_[0] = 10;
  EXPECT_EQ(FindBoxMaximum(2, cells_.data(), 4, kStride, 0, 3, tagOut, best, 99, level_), 0);
  EXPECT_EQ(tagOut, 3);
  EXPECT_EQ(best, 10);
}

INSTANTIATE_TEST_SUITE_P(Levels, AccumulatorKernelsTest, ::testing::Values(0, 2, 4),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

TEST(AccumulatorKernelsLevelsTest, AllLevelsAgreeOnSeededBoxes) {
  constexpr int32_t kStride = 40, kRows = 30;
  std::mt19937 random(173);
  std::vector<int32_t> acc[3];
  for (auto& a : acc) a.assign(kStride * kRows, 0);
  const int32_t levels[3] = {0, 2, 4};
  for (int n = 0; n < 100000; ++n) {
    const int32_t x0 = random() % kStride, y0 = random() % kRows;
    const int32_t x1 = x0 - 1 + static_cast<int32_t>(random() % (kStride - x0 + 1));
    const int32_t y1 = y0 - 1 + static_cast<int32_t>(random() % (kRows - y0 + 1));
    for (int k = 0; k < 3; ++k) AddBoxVotes(acc[k].data(), kStride, x0, x1, y0, y1, levels[k]);
    const int32_t width = static_cast<int32_t>(random() % (kStride - x0 + 1));
    const int32_t rows = static_cast<int32_t>(random() % (kRows - y0 + 1));
    const int32_t incoming = static_cast<int32_t>(random() % 64);
    int32_t results[3], tags[3], bests[3];
    for (int k = 0; k < 3; ++k) {
      tags[k] = -1, bests[k] = incoming;
      results[k] = FindBoxMaximum(rows, acc[k].data(), width, kStride, y0 * kStride + x0, n, tags[k], bests[k], -5,
                                  levels[k]);
    }
    for (int k = 1; k < 3; ++k) {
      ASSERT_EQ(results[k], results[0]) << "box " << n << " level " << levels[k];
      ASSERT_EQ(tags[k], tags[0]) << "box " << n;
      ASSERT_EQ(bests[k], bests[0]) << "box " << n;
    }
    if (n % 1000 == 999) {  // keep the counts small enough to tie often
      ASSERT_EQ(acc[1], acc[0]);
      ASSERT_EQ(acc[2], acc[0]);
      for (auto& a : acc) std::fill(a.begin(), a.end(), 0);
    }
  }
}

}  // namespace
}  // namespace Calder
