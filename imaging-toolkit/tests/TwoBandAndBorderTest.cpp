// Two-band pixel arithmetic, border extension, clamped addressing, block
// copies and the cubic B-spline weight.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/ToolkitUtils.h"

namespace {

using namespace Nuvx;
using Bands = TPixBands<float, 2>;

Bands bandsOf(float aA, float bA) {
  Bands pixel;
  pixel.bands[0] = aA;
  pixel.bands[1] = bA;
  return pixel;
}

TEST(TwoBandPixels, ArithmeticAndComparison) {
  Bands sum = bandsOf(1, 2) + bandsOf(0.5f, -4);
  EXPECT_EQ(sum.bands[0], 1.5f);
  EXPECT_EQ(sum.bands[1], -2.0f);
  EXPECT_EQ(sum.bandsEnd, sum.bands + 2) << "a new pixel has its own end";
  Bands product = bandsOf(3, 2) * bandsOf(2, 0.25f);
  EXPECT_EQ(product.bands[0], 6.0f);
  EXPECT_EQ(product.bands[1], 0.5f);
  product += product;
  EXPECT_EQ(product.bands[0], 12.0f);
  EXPECT_FALSE(Bands::allDiffer(bandsOf(1, 2), bandsOf(1, 3)));
  EXPECT_TRUE(Bands::allDiffer(bandsOf(1, 2), bandsOf(3, 4)));

  ImageT<Bands> image(3, 2);
  image.fill(bandsOf(0, 5));
  EXPECT_EQ(image.data()[5].bands[1], 5.0f);
  image.fill(bandsOf(0, 0));
  EXPECT_EQ(image.data()[5].bands[1], 0.0f);
  EXPECT_EQ(image.data()[5].bandsEnd, image.data()[5].bands + 2);
}

TEST(TwoBandPixels, BorderExtensionAndClampedAddressing) {
  ImageT<Bands> bands(5, 5);
  ImageT<float> floats(5, 5);
  for (int i = 0; i < 25; ++i) {
    bands.data()[i] = bandsOf(float(i), float(-i));
    floats.data()[i] = float(i);
  }
  bands.setRoi(1, 1, 3, 3);
  floats.setRoi(1, 1, 3, 3);
  bands.extendRoiToImage();
  floats.extendRoiToImage();
  for (const auto& [x, y, fromX, fromY] : std::vector<std::array<int, 4>>{{0, 0, 1, 1}, {4, 2, 3, 2}, {2, 4, 2, 3}, {4, 4, 3, 3}, {0, 3, 1, 3}}) {
    EXPECT_EQ(bands.pixelAddress(x, y)->bands[1], -float(fromY * 5 + fromX)) << x << "," << y;
    EXPECT_EQ(*floats.pixelAddress(x, y), float(fromY * 5 + fromX)) << x << "," << y;
  }
  EXPECT_EQ(*floats.pixelAddress(2, 2), 12.0f);
  EXPECT_EQ(floats.pixelAddressClamped(-3, -3), floats.data());
  EXPECT_EQ(floats.pixelAddressClamped(7, 7), floats.data() + 24);
  EXPECT_EQ(bands.pixelAddressClamped(-1, 9), bands.pixelAddress(0, 4));

  // The ROI block into the destination's ROI origin.
  ImageT<float> target(4, 4, -1.0f);
  target.setRoi(1, 0, 3, 2);
  floats.setRoi(2, 2, 4, 4);
  floats.copyRoiInto(target);
  EXPECT_EQ(*target.pixelAddress(1, 0), *floats.pixelAddress(2, 2));
  EXPECT_EQ(*target.pixelAddress(3, 2), *floats.pixelAddress(4, 4));
  EXPECT_EQ(*target.pixelAddress(0, 0), -1.0f);
}

// The told values are in CoordAndUtilsTest; here symmetry and partition of unity.
TEST(TwoBandPixels, CubicBSplineWeights) {
  EXPECT_NEAR(bsplineCubicWeight(-1.0f), 1.0f / 6.0f, 1e-6f);
  EXPECT_NEAR(bsplineCubicWeight(1.5f), 0.0208333f, 1e-6f);
  EXPECT_NEAR(bsplineCubicWeight(2.0f), 0.0f, 1e-6f);
  for (float t = 0.0f; t < 1.0f; t += 0.0625f)
    EXPECT_NEAR(bsplineCubicWeight(t) + bsplineCubicWeight(t - 1) + bsplineCubicWeight(t - 2) + bsplineCubicWeight(t + 1),
                1.0f, 1e-6f)
        << t;
}

}  // namespace
