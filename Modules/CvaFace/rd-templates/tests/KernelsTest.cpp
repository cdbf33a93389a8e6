/*
 * Pins the exact results of the float array kernels and of the small point and rectangle types.
 * The kernels work on packed groups and finish the remainder one element at a time, and the two
 * parts may round differently, so array lengths such as 5, 7 or 3 make both run. Most comparisons
 * are for equality, not closeness, because the order and rounding of the operations are part of
 * what is checked.
 */
#include "rd/BImage.h"
#include "rd/BKernels.h"
#include "rd/BPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

using namespace RD;

namespace {

const float nanC = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// The project builds for x86-64-v2, so the vector paths always run: groups
// of four use the packed form, the tail the scalar one.
TEST(KernelsTest, ProcessorHasTheVectorPaths) {
  EXPECT_TRUE(hasSSE2());
  EXPECT_TRUE(hasSSE3());
  EXPECT_TRUE(hasMMX());
}

TEST(KernelsTest, ConversionsRoundGroupsAndTruncateTheTail) {
  // Five elements: one group of four (round to even) and one tail element (truncate).
  struct Case {
    float in[5];
    unsigned char bytes[5];
    int32_t ints[5];
  };
  // The first case has 255.5 at both ends: in the group it rounds to 256, whose low byte is 0, and
  // in the tail it is cut to 255. Bytes wrap instead of saturating, so 300 becomes 44 and -2
  // becomes 254. NaN and values beyond the int range convert to INT32_MIN, whose low byte is 0.
  const Case cases[] = {
      {{255.5f, 2.5f, 3.5f, 2.6f, 255.5f}, {0, 2, 4, 3, 255}, {256, 2, 4, 3, 255}},
      {{300.0f, -1.5f, 0.5f, -0.5f, 2.6f}, {44, 254, 0, 0, 2}, {300, -2, 0, 0, 2}},
      {{nanC, 3e9f, -3e9f, 1.0f, nanC}, {0, 0, 0, 1, 0},
       {INT32_MIN, INT32_MIN, INT32_MIN, 1, INT32_MIN}},
  };
  for (const Case& c : cases) {
    unsigned char bytes[5];
    int32_t ints[5];
    floatsToBytes(bytes, c.in, 5);
    roundFloatsToInts(ints, c.in, 5);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(bytes[i], c.bytes[i]) << c.in[i];
      EXPECT_EQ(ints[i], c.ints[i]) << c.in[i];
    }
  }
  // Tail NaN and out-of-range values also give 0x80000000.
  const float tail[] = {nanC, 5e9f, -5e9f};
  // Three elements do not fill a group, so all of them take the scalar form.
  int32_t ints[3];
  roundFloatsToInts(ints, tail, 3);
  for (int32_t v : ints) EXPECT_EQ(v, INT32_MIN);

  const float fixed[] = {1.5f, 255.99f, 0.1f, 256.0f, 1.00390625f};
  uint16_t out[5];
  floatsToFixed8(out, fixed, 5);
  // Values are scaled by 256 and kept in 16 bits: 0.1 gives 25.6 and rounds to 26, while 256.0
  // gives 65536 and wraps to 0.
  const uint16_t expected[] = {384, 65533, 26, 0, 257};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  const BImage<ushort> masked = BImage<ushort>::fromFloatFixed8Masked(BImage<float>(fixed, 5, 1));
  EXPECT_EQ(masked.at(0, 0), 384 & 0xfff0);
  // The mask clears the low four bits, turning 257 into 256; 384 has none of them set and stays as
  // it is.
  EXPECT_EQ(masked.at(4, 0), 257 & 0xfff0);
}

TEST(KernelsTest, DotProductSumsLanesThenTail) {
  // Lane sums 1e8, 1, -1e8, 1 and tail 0.5: (1e8 + -1e8) + (1 + 1) + 0.5.
  const float a[] = {1e8f, 1, -1e8f, 1, 0.5f};
  const float ones[] = {1, 1, 1, 1, 1};
  EXPECT_EQ(dotProductFloat(a, ones, 5), 2.5f);
  // Sequential summation would lose the 1 in 1e8 + 1.
  const float b[] = {1e8f, 1, 1, -1e8f, 1, 1, 1, 1};
  const float ones8[] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Floats near 1e8 are 8 apart, so the 1 vanishes in lane 0 and in lane 3. The grouped sum is
  // therefore 0, where adding from left to right would give 4 and exact arithmetic 6.
  const float lane0 = 1e8f + 1.0f, lane1 = 1.0f + 1.0f, lane2 = 1.0f + 1.0f, lane3 = -1e8f + 1.0f;
  EXPECT_EQ(dotProductFloat(b, ones8, 8), (lane0 + lane2) + (lane1 + lane3));
  EXPECT_EQ(dotProductFloat(a, ones, 0), 0.0f);
  // Counts of zero or less read nothing and give 0.
  EXPECT_EQ(dotProductFloat(a, ones, -3), 0.0f);
}

TEST(KernelsTest, ElementwiseKernelsOverGroupAndTail) {
  const float a[] = {1, 2, 3, 4, 5, 6, 7};
  const float b[] = {7, 6, 5, 4, 3, 2, 1};
  float out[7];
  float dst[7];
  addFloatArrays(out, a, b, 7);
  // Every pair adds up to 8, so an element skipped in the group or in the tail stands out.
  for (float v : out) EXPECT_EQ(v, 8.0f);
  multiplyFloatArrays(out, a, b, 7);
  EXPECT_EQ(out[6], 7.0f);
  subtractFloatArrays(out, a, b, 7);
  EXPECT_EQ(out[0], -6.0f);
  divideFloatArrays(out, a, b, 7);
  EXPECT_EQ(out[5], 3.0f);
  // In-place kernels overwrite their input, so dst is refilled from a before each of them.
  std::memcpy(dst, a, sizeof dst);
  divideFloatArrayInPlace(dst, b, 7);
  EXPECT_EQ(dst[6], 7.0f);
  scaleFloatArrayTo(out, a, 7, 0.5f);
  EXPECT_EQ(out[6], 3.5f);
  std::memcpy(dst, a, sizeof dst);
  addScaledDifference(dst, a, b, 2.0f, 7);
  // The difference is scaled and added to what dst holds: 1 + 2 * (1 - 7) = -11.
  EXPECT_EQ(dst[0], 1.0f + 2.0f * (1.0f - 7.0f));
  EXPECT_EQ(dst[6], 7.0f + 2.0f * (7.0f - 1.0f));
  std::memcpy(dst, a, sizeof dst);
  const float offset = 1.0f, scale = 3.0f;
  // The offset is subtracted before scaling: (7 - 1) * 3 = 18.
  shiftScaleFloatArray(dst, 7, &offset, &scale);
  EXPECT_EQ(dst[6], 18.0f);
  // Negative values and NaN are expected to become 0 instead of spreading NaN; the 9 checks the
  // tail.
  float roots[] = {4, -1, 0, nanC, 9};
  sqrtClampFloatArray(roots, 5);
  EXPECT_EQ(roots[0], 2.0f);
  EXPECT_EQ(roots[1], 0.0f);
  EXPECT_EQ(roots[3], 0.0f);
  EXPECT_EQ(roots[4], 3.0f);
  std::memcpy(dst, a, sizeof dst);
  subtractFloatValue(dst, 7, 0.5f);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(dst[i], a[i] - 0.5f) << i;
  // Values from 128 upwards would turn negative if the bytes were widened as signed.
  const unsigned char bytes[] = {0, 1, 127, 128, 254, 255};
  float fromBytes[6];
  bytesToFloats(bytes, 6, fromBytes);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fromBytes[i], static_cast<float>(bytes[i])) << i;
  addFloatArrays(out, a, b, 0);  // nothing happens
}

TEST(KernelsTest, ComplexProductVectorEqualsScalar) {
  // Three complex numbers: one vector pair and one scalar element with the same inputs.
  const float a[] = {1.1f, -2.3f, 1.1f, -2.3f, 1.1f, -2.3f};
  const float b[] = {0.7f, 3.9f, 0.7f, 3.9f, 0.7f, 3.9f};
  float out[6];
  multiplyComplexArrays(out, a, b, 3);
  // The expected value is (ac - bd, ad + bc), about 9.74 and 2.68. Equality needs each product to
  // be rounded on its own; a fused multiply-add could change the last bit.
  const float re = 1.1f * 0.7f - (-2.3f) * 3.9f;
  const float im = -2.3f * 0.7f + 1.1f * 3.9f;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(out[2 * k], re);
    EXPECT_EQ(out[2 * k + 1], im);
  }
}

TEST(KernelsTest, SumAbsDiffBytes) {
  std::vector<unsigned char> a(11), b(11);
  for (int i = 0; i < 11; ++i) {
    a[i] = static_cast<unsigned char>(i * 20);
    b[i] = static_cast<unsigned char>(255 - i);
  }
  float expected = 0;
  // The bytes are promoted to int before subtracting, so a negative difference survives until abs.
  // The terms are 255 - 21 * i and add up to 1650.
  for (int i = 0; i < 11; ++i) expected += std::abs(a[i] - b[i]);
  EXPECT_EQ(sumAbsDiffBytes(a.data(), b.data(), 11), expected);
  EXPECT_EQ(sumAbsDiffBytes(a.data(), b.data(), 0), 0.0f);
}

TEST(KernelsTest, NormalizeConstantNanAndRange) {
  float constant[] = {3, 3, 3};
  testing::internal::CaptureStderr();
  // A constant array has no range to divide by; it becomes all zeros without a warning.
  normalizeFloatArray(constant, 3, 255.0f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (float v : constant) EXPECT_EQ(v, 0.0f);

  float withNan[] = {1, nanC, 3, 4, 5};
  testing::internal::CaptureStderr();
  // A single NaN makes both reported limits NaN and clears the whole array, including the valid
  // elements.
  normalizeFloatArray(withNan, 5, 255.0f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning : Can't normalize nan (min:  nan;max: nan)\n");
  for (float v : withNan) EXPECT_EQ(v, 0.0f);

  float ramp[] = {2, 4, 6, 3, 10};
  normalizeFloatArray(ramp, 5, 8.0f);
  // The minimum 2 maps to 0 and the maximum 10 to 8, so 6 becomes (6 - 2) / 8 * 8 = 4.
  const float expected[] = {0, 2, 4, 1, 8};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ramp[i], expected[i]);
}

TEST(KernelsTest, PointsAndRectangles) {
  BPointF p(1.0f, 0.0f);
  // A quarter turn takes (1, 0) to (0, -1). The tolerance on x is needed because M_PI / 2 is not
  // exact and its cosine is not quite zero.
  p.rotate(M_PI / 2);
  EXPECT_NEAR(p.x(), 0.0f, 1e-7);
  EXPECT_FLOAT_EQ(p.y(), -1.0f);
  // Points multiply as complex numbers: (1 + 2i)(3 + 4i) = -5 + 10i.
  const BPointF z = BPointF(1, 2) * BPointF(3, 4);
  EXPECT_EQ(z.x(), -5.0f);
  EXPECT_EQ(z.y(), 10.0f);
  BPointF w(1, 2);
  w *= BPointF(3, 4);
  EXPECT_EQ(w.x(), -5.0f);
  EXPECT_EQ(w.y(), 10.0f);
  EXPECT_EQ(BPointF(3, 4).length(), 5.0f);
  EXPECT_EQ(BPointF(1, 2).rotateLeft().x(), -2.0f);
  EXPECT_EQ(BPointF(1, 2).rotateRight().y(), -1.0f);
  // Integer division drops the fraction towards zero, so -7 / 2 is -3, not -4.
  EXPECT_TRUE(BPoint(-7, 7) / 2 == BPoint(-3, 3));
  // Products in float, truncated toward zero.
  EXPECT_TRUE(BPoint(-7, 7) * 0.5f == BPoint(-3, 3));
  EXPECT_TRUE(BPoint(3, -10) * 1.1f == BPoint(3, -11));
  EXPECT_EQ(BPoint(3, 4).length(), 5.0f);
  EXPECT_EQ(BPoint(1, 1).length(), std::sqrt(2.0f));
  EXPECT_TRUE(std::isnan(BPoint(40000, 40000).length()));  // the 32-bit sum wraps negative
  const BPointF f(BPoint(-2, 5));
  EXPECT_EQ(f.x(), -2.0f);
  EXPECT_EQ((f * 1.5f).y(), 7.5f);
  std::ostringstream text;
  text << BPoint(-2, 5);
  EXPECT_EQ(text.str(), "-2,5");

  const BRect centred(BPoint(10, 10), 5, -4, true);
  // The width of 5 spans x from 8 to 12 around 10. With the negative height, both corners land on
  // y = 12.
  EXPECT_TRUE(centred.first() == BPoint(8, 12));
  EXPECT_TRUE(centred.last() == BPoint(12, 12));
  const BRect corner(BPoint(1, 2), 3, 4, false);
  // Without centring, the last corner is the first plus the size: 1 + 3 and 2 + 4.
  EXPECT_TRUE(corner.last() == BPoint(4, 6));
  // The exponential of i * pi is -1; only the real part is compared, since a float pi leaves a
  // small imaginary rest.
  const BPointF e = complexExp(BPointF(0.0f, static_cast<float>(M_PI)));
  EXPECT_FLOAT_EQ(e.x(), -1.0f);
}
