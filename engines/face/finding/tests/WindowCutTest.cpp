#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "face/finding/WindowCut.h"

namespace Calder {
namespace {

// A 64 x 48 image whose value is 2 x column + row.
class WindowCutTest : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 64, kHeight = 48;
  WindowCutTest() : image_(kWidth * kHeight) {
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) image_[y * kWidth + x] = static_cast<uint8_t>(2 * x + y);
  }
  WindowCut Cut(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t a1, int32_t b1, int32_t a2, int32_t b2,
                void* output, int32_t side) const {
    WindowCut cut;
    cut.x1 = x1, cut.y1 = y1, cut.x2 = x2, cut.y2 = y2;
    cut.a1 = a1, cut.b1 = b1, cut.a2 = a2, cut.b2 = b2;
    cut.image = image_.data(), cut.stride = kWidth, cut.height = kHeight;
    cut.output = output, cut.outWidth = side, cut.outHeight = side;
    return cut;
  }
  std::vector<uint8_t> image_;
};

TEST_F(WindowCutTest, RowCutCopiesAndInterpolatesTheRamp) {
  // Scale 1: window pixel (i, j) is image pixel (10 + i, 5 + j).
  std::vector<uint8_t> out(8 * 8);
  CutWindowRow(Cut(10, 5, 20, 5, 0, 0, 10, 0, out.data(), 8));
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[j * 8 + i], 2 * (10 + i) + 5 + j) << i << "," << j;
  // Scale 1/2: window pixel (i, j) samples (10 + i/2, 5 + j/2) with weights 128.
  CutWindowRow(Cut(10, 5, 15, 5, 0, 0, 10, 0, out.data(), 8));
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      const int fx = (i & 1) * 128, fy = (j & 1) * 128, x = 10 + i / 2, y = 5 + j / 2;
      const int p00 = 2 * x + y, p10 = p00 + 2, p01 = p00 + 1, p11 = p00 + 3;
      const int expected =
          (p00 * (256 - fx) * (256 - fy) + p10 * fx * (256 - fy) + p01 * (256 - fx) * fy + p11 * fx * fy) >> 16;
      EXPECT_EQ(out[j * 8 + i], expected) << i << "," << j;
    }
}

TEST_F(WindowCutTest, SamplesOffTheLastRowOrColumnAreZero) {
  // Window pixel (i, 0) reads image column 60 + i on row 46: columns 63 and
  // beyond, and row 47, have no right or lower neighbour.
  std::vector<uint8_t> out(4 * 4, 9);
  CutWindowRow(Cut(60, 46, 61, 46, 0, 0, 1, 0, out.data(), 4));
  EXPECT_EQ(out[0], 2 * 60 + 46);
  EXPECT_EQ(out[2], 2 * 62 + 46);
  EXPECT_EQ(out[3], 0);      // column 63
  EXPECT_EQ(out[4], 0);      // row 47
}

TEST_F(WindowCutTest, DegenerateDestinationsLeaveTheOutputUntouched) {
  std::vector<uint8_t> out(4 * 4, 9);
  CutWindowRow(Cut(10, 5, 20, 5, 0, 0, 10, 1, out.data(), 4));  // b1 != b2
  CutWindowRow(Cut(10, 5, 20, 5, 3, 2, 3, 2, out.data(), 4));   // coinciding points
  CutWindow(Cut(10, 5, 20, 9, 3, 2, 3, 2, out.data(), 4));      // coinciding points
  CutWindow(Cut(10, 5, 50000, 9, 0, 0, 1, 1, out.data(), 4));   // scaled divisor 0
  EXPECT_EQ(out, std::vector<uint8_t>(16, 9));
  std::vector<uint16_t> wide(4 * 4, 9);
  CutWindowRow16(Cut(10, 5, 20, 5, 3, 2, 3, 2, wide.data(), 4));
  EXPECT_EQ(wide, std::vector<uint16_t>(16, 9));
}

TEST_F(WindowCutTest, SixteenBitAndGeneralCuttersAgreeWithTheRowCutter) {
  std::mt19937 random(89);
  std::uniform_int_distribution<int32_t> coordinate(0, 60), destination(0, 20);
  for (int trial = 0; trial < 500; ++trial) {
    const int32_t x1 = coordinate(random), y1 = coordinate(random) % 40, x2 = coordinate(random), y2 = coordinate(random) % 40;
    const int32_t a1 = destination(random), a2 = destination(random), b = destination(random);
    if (a1 == a2) continue;
    std::vector<uint8_t> row(16 * 16, 1), general(16 * 16, 2);
    std::vector<uint16_t> wide(16 * 16, 3);
    CutWindowRow(Cut(x1, y1, x2, y2, a1, b, a2, b, row.data(), 16));
    CutWindowRow16(Cut(x1, y1, x2, y2, a1, b, a2, b, wide.data(), 16));
    for (size_t k = 0; k < row.size(); ++k) ASSERT_EQ(wide[k], row[k]) << trial;
    // The general cutter's ratios take the same value while the numerators stay small.
    const int32_t da = a1 - a2;
    if (std::abs((x1 - x2) * da) > 32766 || std::abs((y1 - y2) * da) > 32766) continue;
    CutWindow(Cut(x1, y1, x2, y2, a1, b, a2, b, general.data(), 16));
    ASSERT_EQ(general, row) << trial;
  }
}

TEST_F(WindowCutTest, GeneralCutterTurnsAQuarter) {
  // Destination points on one column: (0, 0) <- (20, 10) and (0, 8) <- (28, 10),
  // so window rows run along image columns and window columns against rows.
  std::vector<uint8_t> out(8 * 8);
  CutWindow(Cut(20, 10, 28, 10, 0, 0, 0, 8, out.data(), 8));
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[j * 8 + i], 2 * (20 + j) + (10 - i)) << i << "," << j;
}

}  // namespace
}  // namespace Calder
