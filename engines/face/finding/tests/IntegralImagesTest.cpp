/*
 * Checks running sums of pixels and of squared pixels, first by hand, then through box sums, then
 * against numpy. Both tables hold 32-bit unsigned values and may wrap; box sums rely on the
 * differences staying right modulo 2^32.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "NumpyReference.h"
#include "face/finding/IntegralImages.h"

namespace Calder {
namespace {

// The top byte of each 32-bit draw is used, and a given seed always yields the same image.
std::vector<uint8_t> RandomImage(uint32_t seed, size_t n) {
  std::mt19937 random(seed);
  std::vector<uint8_t> image(n);
  for (uint8_t& p : image) p = static_cast<uint8_t>(random() >> 24);
  return image;
}

TEST(IntegralImagesTest, InclusiveSumsWithoutBorder) {
  const std::vector<uint8_t> image = {1, 2, 3, 4, 5, 6};  // 3 x 2
  std::vector<uint32_t> sums(6), squares(6);
  IntegralImages(image.data(), 3, 2, sums.data(), squares.data());
  // Each entry includes its own row and column: the fifth is 1 + 2 + 4 + 5 = 12, and its squares
  // are 1 + 4 + 16 + 25 = 46.
  EXPECT_EQ(sums, (std::vector<uint32_t>{1, 3, 6, 5, 12, 21}));
  EXPECT_EQ(squares, (std::vector<uint32_t>{1, 5, 14, 17, 46, 91}));
}

TEST(IntegralImagesTest, CornerDifferencesStayExactAfterTheTotalsWrap) {
  // 4096 x 4096 of 255: the totals pass 2^32, a 100 x 100 box still sums right.
  const int32_t side = 4096;
  const std::vector<uint8_t> image(size_t{side} * side, 255);
  std::vector<uint32_t> sums(image.size()), squares(image.size());
  IntegralImages(image.data(), side, side, sums.data(), squares.data());
  EXPECT_EQ(sums.back(), static_cast<uint32_t>(uint64_t{255} * side * side));
  EXPECT_EQ(BoxSum(sums.data(), side, 3900, 3900, 4000, 4000), 255u * 100 * 100);
  // The squares total is 65025 * 2^24, which wraps to 16777216. The box's own total, 650250000,
  // fits in 32 bits, and that is what makes the wrapped corner differences exact.
  EXPECT_EQ(BoxSum(squares.data(), side, 3900, 3900, 4000, 4000), 65025u * 100 * 100);
}

TEST(IntegralImagesTest, EqualNumpyCumulativeSumsModulo2To32) {
  std::string reason;
  if (!testing::NumpyReference::Available(reason)) GTEST_SKIP() << reason;
  // Odd shapes and one image above 8.4 million pixels, whose sums pass 2^31.
  const std::pair<int32_t, int32_t> shapes[] = {{1, 1}, {1, 37}, {53, 1}, {97, 61}, {2900, 2901}};
  uint32_t seed = 1;
  for (const auto& [width, height] : shapes) {
    const std::vector<uint8_t> image = RandomImage(seed++, size_t(width) * height);
    std::vector<uint32_t> sums(image.size()), squares(image.size());
    IntegralImages(image.data(), width, height, sums.data(), squares.data());
    testing::NumpyReference reference(FACE_FINDING_TEST_DIR "/reference.py");
    reference.Write("image.u8", image);
    ASSERT_TRUE(reference.Run("integral", {std::to_string(width), std::to_string(height)}));
    EXPECT_TRUE(reference.Read<uint32_t>("sums.u32") == sums) << width << " x " << height;
    // Squares of random bytes average about 21700, so the largest shape's total is near 1.8e11 and
    // wraps many times.
    EXPECT_TRUE(reference.Read<uint32_t>("squares.u32") == squares) << width << " x " << height;
  }
}

}  // namespace
}  // namespace Calder
