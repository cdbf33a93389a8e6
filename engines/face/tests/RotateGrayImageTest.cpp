/*
 * Tests rotation of a packed 8-bit image about a chosen centre, and the size check and allocation
 * of gray buffers. Source pixels are numbered 0 to 148, so the 150 expected where a rotation
 * reaches outside the source cannot be mistaken for a copied pixel. Output buffers start filled
 * with 1, which would expose cells left unwritten.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GrayImageBuffer.h"
#include "RotateGrayImage.h"

namespace Calder {
namespace {

std::vector<uint8_t> Numbered(int32_t width, int32_t height) {
  std::vector<uint8_t> image(size_t(width) * height);
  // 149 shares no factor with the widths 31 and 40, so neighbouring rows differ and a row mix-up
  // shows.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 149);
  return image;
}

TEST(RotateGrayImageTest, ZeroDegreesReproducesTheSource) {
  const std::vector<uint8_t> source = Numbered(31, 17);
  std::vector<uint8_t> out(source.size(), 1);
  RotateGrayImage(0, source.data(), 31, 17, 15, 8, out.data());
  EXPECT_EQ(out, source);
  // A full turn must equal no turn, even about another centre.
  RotateGrayImage(360, source.data(), 31, 17, 3, 4, out.data());
  EXPECT_EQ(out, source);
}

TEST(RotateGrayImageTest, QuarterTurnAboutTheCentre) {
  // 40 x 20 about (20, 10): output (x, y) takes source (20 - (y - 10), 10 + (x - 20)).
  const int32_t width = 40, height = 20, cx = 20, cy = 10;
  const std::vector<uint8_t> source = Numbered(width, height);
  std::vector<uint8_t> out(source.size(), 1);
  RotateGrayImage(90, source.data(), width, height, cx, cy, out.data());
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Output (20, 0) reads source (30, 10); output (0, 0) would need source row -10, so it takes
      // the fill value.
      const int32_t sx = cx - (y - cy), sy = cy + (x - cx);
      const bool inside = sx >= 0 && sx < width && sy >= 0 && sy < height;
      ASSERT_EQ(out[y * width + x], inside ? source[sy * width + sx] : 150) << x << "," << y;
    }
  // The corners fall outside the source.
  EXPECT_EQ(out[0], 150);
  EXPECT_EQ(out[width - 1], 150);
  EXPECT_EQ(out[(height - 1) * width], 150);
  EXPECT_EQ(out.back(), 150);
}

TEST(GrayImageBufferTest, SizeIsCheckedBeforeAllocation) {
  EXPECT_EQ(GrayImageBytes(640, 480), size_t{640 * 480});
  EXPECT_EQ(GrayImageBytes(0, 480), std::nullopt);
  EXPECT_EQ(GrayImageBytes(-640, -480), std::nullopt);  // the product would be positive
  EXPECT_EQ(GrayImageBytes(65536, 65536), std::nullopt);  // wraps to 0 in 32 bits
  EXPECT_EQ(GrayImageBytes(46341, 46341), std::nullopt);  // above 2^31 - 1
  EXPECT_EQ(GrayImageBytes(0x7FFFFFFF, 1), size_t{0x7FFFFFFF});
  // A refused size comes back as a null pointer.
  EXPECT_EQ(AllocateGrayImage(65536, 65536), nullptr);
  const auto buffer = AllocateGrayImage(7, 3);
  ASSERT_NE(buffer, nullptr);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(buffer[i], 0);
}

}  // namespace
}  // namespace Calder
