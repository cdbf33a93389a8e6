// The grey depth image of a z-buffer: the 242 rule, the fall-back limits,
// a z-buffer of one value and the row order. No display needed.
#include "ZBufferGreyScale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kqvut::ZBufferGreyScale;

TEST(ZBufferGreyScaleTest, NearestBlackNinetyFivePercentAt242) {
  // 100 x 10: a ramp of 500 surface depths 0.2 .. 0.7 and 500 background pixels at 1.
  const unsigned w = 100, h = 10;
  std::vector<float> z(w * h, 1.0f);
  for (unsigned i = 0; i < 500; ++i) z[i] = 0.2f + 0.5f * float(i) / 499.0f;
  std::vector<std::uint8_t> grey(w * h);
  const ZBufferGreyScale scale(0.0f, 0.95f);
  scale.apply(z.data(), w, h, grey.data());
  // z-buffer value j lands in row h - 1 - j / w.
  auto at = [&](unsigned jA) { return grey[(h - 1 - jA / w) * w + jA % w]; };
  EXPECT_EQ(at(0), 0);
  EXPECT_EQ(at(999), 255);
  // zHigh is the start of the bin where 95 % of the 500 surface pixels are reached.
  const double bin = 0.8 / 256;
  unsigned reached = 0, highBin = 0;
  for (unsigned i = 0; i < 256; ++i) {
    for (unsigned j = 0; j < 500; ++j)
      if (std::min(255u, unsigned((z[j] - 0.2) / bin)) == i) ++reached;
    if (reached >= 475) {
      highBin = i;
      break;
    }
  }
  const double zHigh = 0.2 + highBin * bin;
  EXPECT_NEAR(scale.z0(), 0.2, 1e-6);
  EXPECT_NEAR(scale.z1(), 0.2 + (zHigh - 0.2) / 0.95, 1e-6);
  // The first surface depth at or past zHigh maps to 242 (255 x 0.95), the
  // ones before it below, every depth past z1 to 255.
  unsigned first = 0;
  while (z[first] < zHigh) ++first;
  EXPECT_GE(int(at(first)), 242);
  EXPECT_LE(int(at(first)), 243);
  EXPECT_LE(int(at(first - 1)), 242);
  for (unsigned j = 0; j < w * h; ++j) {
    if (z[j] >= scale.z1()) { EXPECT_EQ(at(j), 255) << j; }
  }
  // Grey grows with depth.
  for (unsigned j = 1; j < 500; ++j) EXPECT_LE(at(j - 1), at(j));
}

TEST(ZBufferGreyScaleTest, DegenerateHistograms) {
  std::vector<std::uint8_t> grey(6);
  // One value everywhere: nothing in front of the far end, all white.
  const std::vector<float> flat(6, 0.4f);
  ZBufferGreyScale(0.0f, 0.95f).apply(flat.data(), 3, 2, grey.data());
  EXPECT_EQ(grey, std::vector<std::uint8_t>(6, 255));
  // The whole foreground in the first bin: both limits there, so they fall back to zmin and zmax.
  const std::vector<float> twoDepths = {0.1f, 0.1f, 0.1f, 0.1f, 1.0f, 1.0f};
  ZBufferGreyScale scale(0.0f, 0.95f);
  scale.apply(twoDepths.data(), 3, 2, grey.data());
  EXPECT_FLOAT_EQ(float(scale.z0()), 0.1f);
  EXPECT_FLOAT_EQ(float(scale.z1()), 0.1f + 0.9f / 0.95f);
  EXPECT_EQ(grey[3], 0);  // value 0 (bottom row) in row 1
  EXPECT_EQ(grey[2], int(0.9 * 255 / (0.9 / 0.95)));
  // Fractions that give no line are refused by the caller's check.
  EXPECT_FALSE(ZBufferGreyScale::usable(0.5f, 0.5f));
  EXPECT_FALSE(ZBufferGreyScale::usable(0.0f, NAN));
  EXPECT_TRUE(ZBufferGreyScale::usable(0.95f, 0.0f));
}

}  // namespace
