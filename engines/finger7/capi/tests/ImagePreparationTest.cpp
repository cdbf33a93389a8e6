#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "finger7/ImagePreparation.h"

namespace {

using namespace finger7;
using Pixels = std::vector<std::uint8_t>;

Pixels Image(int width, int height, const std::function<std::uint8_t(int, int)>& f) {
  Pixels p(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p[static_cast<std::size_t>(y) * width + x] = f(x, y);
  return p;
}

// A disc of ridges (period 9) of radius r at (cx, cy) on white paper.
std::function<std::uint8_t(int, int)> Print(double cx, double cy, double r) {
  return [=](int x, int y) -> std::uint8_t {
    if (std::hypot(x - cx, y - cy) > r) return 245;
    return std::cos(2 * 3.14159265 * y / 9.0) > 0 ? 40 : 200;
  };
}

TEST(Finger7ImagePreparation, FlipRows) {
  const Pixels source{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Pixels out(12);
  FlipRows(3, 4, source.data(), out.data());
  EXPECT_EQ(out, (Pixels{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));
}

TEST(Finger7ImagePreparation, ResampleSizesAndValues) {
  struct Case {
    int width, height;
    float xf, yf;
    int w, h;
  };
  for (const Case c : {Case{101, 60, 0.5f, 0.5f, 48, 30}, Case{800, 750, 1.0f, 1.0f, 800, 750},
                       Case{100, 100, 500.0f / 506.0f, 500.0f / 490.0f, 96, 102}})
    EXPECT_EQ(ResampledSizeOf(c.width, c.height, c.xf, c.yf).width, c.w) << c.width << " x " << c.xf;
  // A horizontal ramp of stride 12 (width 10) scaled by 2: interpolated
  // values, the last column copied from the source's last column.
  const int width = 10, height = 4, stride = 12;
  Pixels source(static_cast<std::size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) source[static_cast<std::size_t>(y) * stride + x] = static_cast<std::uint8_t>(20 * x);
  Pixels out;
  ResampledSize size;
  ASSERT_TRUE(ResampleBilinear(height, width, source.data(), 2.0f, 2.0f, out, size));
  EXPECT_EQ(size.width, 20);
  EXPECT_EQ(size.height, 8);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 10);
  EXPECT_EQ(out[3], 30);
  EXPECT_EQ(out[19], 180);  // last column: source column 9
  EXPECT_EQ(out[18], 180);  // column 9 of the source, base column 8 with fx 1
  // Sources narrower or lower than 2 pixels are refused.
  EXPECT_FALSE(ResampleBilinear(1, 10, source.data(), 2.0f, 2.0f, out, size));
  EXPECT_FALSE(ResampleBilinear(4, 1, source.data(), 2.0f, 2.0f, out, size));
}

TEST(Finger7ImagePreparation, CopyImageWindow) {
  const Pixels source = Image(8, 6, [](int x, int y) { return static_cast<std::uint8_t>(10 * y + x); });
  Pixels out(8);
  ASSERT_TRUE(CopyImageWindow(2, 4, 8, 6, 4, 2, source.data(), out.data()));
  EXPECT_EQ(out, (Pixels{24, 25, 26, 27, 34, 35, 36, 37}));
  EXPECT_FALSE(CopyImageWindow(5, 0, 8, 6, 4, 2, source.data(), out.data()));  // rows past the end
  EXPECT_FALSE(CopyImageWindow(0, 0, 8, 6, 6, 1, source.data(), out.data()));  // width not a multiple of 4
  EXPECT_FALSE(CopyImageWindow(0, 8, 8, 6, 4, 1, source.data(), out.data()));  // columns past the stride
}

TEST(Finger7ImagePreparation, ForegroundBoxAroundThePrint) {
  ForegroundBox box;
  const Pixels grey = Image(400, 400, [](int, int) { return std::uint8_t{128}; });
  ASSERT_TRUE(FindForegroundBox(grey.data(), 400, 400, box));
  EXPECT_TRUE(box.Empty());
  const Pixels print = Image(400, 480, Print(220, 260, 120));
  ASSERT_TRUE(FindForegroundBox(print.data(), 400, 480, box));
  EXPECT_FALSE(box.Empty());
  // The disc spans 100..340 x 140..380: the box holds it with its margins.
  EXPECT_LE(box.left, 100);
  EXPECT_GE(box.left, 60);
  EXPECT_GE(box.right, 340);
  EXPECT_LE(box.right, 400);
  EXPECT_LE(box.top, 140);
  EXPECT_GE(box.bottom, 380);
  EXPECT_EQ((box.right - box.left) % 4, 0);
  EXPECT_EQ((box.bottom - box.top) % 4, 0);
  EXPECT_FALSE(FindForegroundBox(nullptr, 400, 400, box));
}

TEST(Finger7ImagePreparation, CropsToTheFrame) {
  // 700 x 700 fits the small frame as it is.
  const Pixels small = Image(700, 700, Print(350, 350, 200));
  const CropResult fits = PrepareCrop(true, small.data(), 700, 700, 500);
  EXPECT_EQ(fits.result, 1);
  EXPECT_TRUE(fits.pixels.empty());
  EXPECT_EQ(fits.width, 700);
  // 1000 x 1000 with the print right of centre: an 800 x 800 crop toward it.
  const Pixels large = Image(1000, 1000, Print(700, 450, 200));
  const CropResult crop = PrepareCrop(true, large.data(), 1000, 1000, 500);
  ASSERT_EQ(crop.result, 0);
  EXPECT_EQ(crop.width, 800);
  EXPECT_EQ(crop.height, 800);
  EXPECT_GE(crop.xOffset, 0);
  EXPECT_LE(crop.xOffset, 200);
  EXPECT_GE(crop.yOffset, 0);
  EXPECT_LE(crop.yOffset, 200);
  EXPECT_EQ(crop.xOffset, 200);  // centre 700 - 400, at most 200
  EXPECT_NEAR(crop.yOffset, 50, 6);  // the paper (weight 10) pulls toward the middle
  EXPECT_EQ(crop.pixels[0], large[static_cast<std::size_t>(crop.yOffset) * 1000 + crop.xOffset]);
  // A wide, low image: only the width is cut, the rows stay.
  const Pixels wide = Image(1200, 500, Print(300, 250, 150));
  const CropResult side = PrepareCrop(true, wide.data(), 1200, 500, 500);
  ASSERT_EQ(side.result, 0);
  EXPECT_EQ(side.width, 800);
  EXPECT_EQ(side.height, 500);
  EXPECT_EQ(side.yOffset, 0);
  // At 1000 ppi the frame is 1,600 pixels.
  EXPECT_EQ(PrepareCrop(true, large.data(), 1000, 1000, 1000).result, 1);
}

TEST(Finger7ImagePreparation, CentroidCropCentresASmallSource) {
  // Destination larger than the source: the source sits in the middle on 220.
  const Pixels source = Image(4, 2, [](int, int) { return std::uint8_t{7}; });
  Pixels out(8 * 4);
  int x = -1, y = -1;
  CropAroundCentroid(source.data(), 4, 2, out.data(), 8, 4, {}, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(out[0], 220);
  EXPECT_EQ(out[1 * 8 + 2], 7);
  EXPECT_EQ(out[2 * 8 + 5], 7);
  EXPECT_EQ(out[3 * 8 + 7], 220);
}

// Frames the source covers, in one or both sides or not at all: every byte
// of the destination is the source's window or the fill, whatever it held.
TEST(Finger7ImagePreparation, CentroidCropWritesEveryByteOfTheFrame) {
  struct Case {
    int sourceWidth, sourceHeight, width, height;
  };
  const Case cases[] = {{12, 9, 8, 4}, {12, 9, 12, 9}, {12, 9, 16, 4}, {12, 9, 8, 12}, {5, 3, 9, 7}};
  for (const Case& c : cases) {
    const Pixels source = Image(c.sourceWidth, c.sourceHeight, [](int x, int y) { return std::uint8_t(40 + 3 * x + 17 * y); });
    std::vector<Pixels> outs;
    int xs[2] = {}, ys[2] = {};
    for (const std::uint8_t held : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      Pixels out(std::size_t(c.width) * c.height, held);
      const std::size_t k = outs.size();
      CropAroundCentroid(source.data(), c.sourceWidth, c.sourceHeight, out.data(), c.width, c.height, {}, xs[k], ys[k]);
      outs.push_back(out);
    }
    EXPECT_EQ(outs[0], outs[1]) << c.width << " x " << c.height;
    const int copyWidth = std::min(c.width, c.sourceWidth), copyHeight = std::min(c.height, c.sourceHeight);
    const int dx = (c.width - copyWidth) / 2, dy = (c.height - copyHeight) / 2;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool inside = x >= dx && x < dx + copyWidth && y >= dy && y < dy + copyHeight;
        const std::uint8_t expected =
            inside ? source[std::size_t(ys[0] + y - dy) * c.sourceWidth + std::size_t(xs[0] + x - dx)] : 220;
        ASSERT_EQ(outs[0][std::size_t(y) * c.width + x], expected) << c.width << " x " << c.height << " at " << x << ", " << y;
      }
  }
}

}  // namespace
