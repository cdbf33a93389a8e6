/*
 * Checks the window that FitImageSize cuts out of a synthetic 8-bit page. Each test paints dark
 * rectangles on a white Image, calls FitImageSize and compares the reported size and crop offset
 * with values worked out by hand. The table-driven test also compares sampled output pixels with
 * the source, so the offset and the copied pixels must agree.
 */
#include <gtest/gtest.h>

#include <vector>

#include "finger6/FitImage.h"

namespace finger6 {
namespace {

struct Image {
  std::int32_t width, height;
  std::vector<std::uint8_t> pixels;
  // Pixels are row-major, one byte each, and start white (255). The product is formed in size_t,
  // so it can't overflow 32 bits.
  Image(std::int32_t w, std::int32_t h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), 255) {}
  // There is no clipping: the rectangle must lie inside the image, since an x past the right edge
  // would land in the next row.
  void Dark(std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h, std::uint8_t value = 0) {
    for (std::int32_t y = y0; y < y0 + h; ++y)
      for (std::int32_t x = x0; x < x0 + w; ++x) pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = value;
  }
  std::uint8_t At(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

TEST(Finger6FitImage, CutsAroundTheDarkCentroid) {
  struct Case {
    const char* what;
    std::int32_t width, height, ppi;
    std::int32_t darkX, darkY;  // a 100 x 100 dark square; -1: none
    std::int32_t fittedW, fittedH, cropX, cropY;
  };
  // The limit scales with ppi: 1024 at 500, 512 at 250. In the 250 ppi row the square's centre is
  // x = 450, so the window starts at 450 - 256 = 194, while the height of 400 is under the limit
  // and stays. At 750 ppi, 1350 - 768 = 582 is held to 1600 - 1536 = 64.
  const Case cases[] = {
      // centroid (1250, 750): window starts 1250 - 512, 750 - 512
      {"2000^2 at 500 ppi", 2000, 2000, 500, 1200, 700, 1024, 1024, 738, 238},
      {"window held to the right and bottom", 2000, 2000, 500, 1800, 1700, 1024, 1024, 976, 976},
      {"window held to the left and top", 2000, 2000, 500, 100, 100, 1024, 1024, 0, 0},
      {"all white: centroid 0", 2000, 2000, 500, -1, -1, 1024, 1024, 0, 0},
      {"900^2 unchanged", 900, 900, 500, 400, 400, 900, 900, 0, 0},
      {"exactly the limit is cut", 1024, 1024, 500, 600, 600, 1024, 1024, 0, 0},
      {"limit 512 at 250 ppi, width only", 800, 400, 250, 400, 100, 512, 400, 194, 0},
      {"limit 3 x 1024 / 2 at 750 ppi", 1600, 1000, 750, 1300, 300, 1536, 1000, 64, 0},
      {"largest resolution cuts nothing", 1200, 300, 2147483647, 1000, 100, 1200, 300, 0, 0},
  };
  for (const Case& c : cases) {
    Image image(c.width, c.height);
    if (c.darkX >= 0) image.Dark(c.darkX, c.darkY, 100, 100);
    FittedImage out;
    ASSERT_EQ(FitImageSize(image.pixels.data(), c.width, c.height, c.ppi, 1, out), 0) << c.what;
    EXPECT_EQ(out.width, c.fittedW) << c.what;
    EXPECT_EQ(out.height, c.fittedH) << c.what;
    EXPECT_EQ(out.cropX, c.cropX) << c.what;
    EXPECT_EQ(out.cropY, c.cropY) << c.what;
    // Must stop the test on a mismatch, because the loop below indexes by width and height.
    ASSERT_EQ(out.pixels.size(), std::size_t(out.width) * std::size_t(out.height)) << c.what;
    for (std::int32_t y = 0; y < out.height; y += 37)
      for (std::int32_t x = 0; x < out.width; x += 41)
        ASSERT_EQ(out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)],
                  image.At(x + out.cropX, y + out.cropY))
            << c.what << " at " << x << "," << y;
  }
}

TEST(Finger6FitImage, MarginsAreLeftOutOfTheCentroid) {
  // Dark rows inside the 150-row bottom margin and the 80-column side
  // margins weigh nothing; the square alone sets the window.
  Image image(2000, 2000);
  image.Dark(1200, 700, 100, 100);
  image.Dark(0, 1860, 2000, 140);
  image.Dark(0, 0, 80, 2000);
  image.Dark(1920, 0, 80, 2000);
  // Rows 0 to 79 at the top must not pull the window either; the expected crop equals the one for
  // the square alone.
  image.Dark(0, 0, 2000, 80);
  FittedImage out;
  ASSERT_EQ(FitImageSize(image.pixels.data(), 2000, 2000, 500, 1, out), 0);
  EXPECT_EQ(out.cropX, 738);
  EXPECT_EQ(out.cropY, 238);
}

TEST(Finger6FitImage, OtherModeLimitsTo3000) {
  Image image(3200, 100);
  image.Dark(3000, 0, 100, 100);
  FittedImage out;
  ASSERT_EQ(FitImageSize(image.pixels.data(), 3200, 100, 500, 0, out), 0);
  EXPECT_EQ(out.width, 3000);
  EXPECT_EQ(out.height, 100);
  // 200 is the last start at which 3000 columns still fit into 3200.
  EXPECT_EQ(out.cropX, 200);
}

}  // namespace
}  // namespace finger6
