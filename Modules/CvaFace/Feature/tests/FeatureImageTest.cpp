/*
 * Pins down how a feature image stores and hands out its jets: one after the other, row by row,
 * with magnitudes before phases and orientations running fastest within a level. The tests fill
 * data() directly and read back through feature(), normalize() and componentImage(), so they hold
 * without any transform. They also fix what happens on unknown types, oversized or empty images
 * and positions outside.
 */
#include "Feature/FeatureImage.h"

#include "ChannelCapture.h"
#include "CvaImage/ByteImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

namespace kqfea {
namespace {

TEST(FeatureImageTest, FeatureLengthPerTypeAndTheUnknownTypeReport) {
  struct Case {
    int type;
    unsigned length;
    bool reported;
  };
  // 5 levels times 8 orientations give 40 values, doubled to 80 when phases are kept. An unknown
  // type still gets the length without phases, along with one error report.
  for (const Case& c : {Case{absC, 40, false}, Case{absPhaseC, 80, false}, Case{unknownTypeC, 40, true}}) {
    // The report is made during construction, so the capture has to exist before the image.
    fixtures::ChannelCapture capture;
    FeatureImage image(c.type, 4, 3, 5, 8);
    EXPECT_EQ(image.featureLength(), c.length) << c.type;
    EXPECT_EQ(image.nPositions(), 12u);
    EXPECT_EQ(image.isNormalized(), 0);
    ASSERT_EQ(capture.lines.size(), c.reported ? 1u : 0u) << c.type;
    if (c.reported) {
      EXPECT_EQ(capture.lines[0].first, kqntc::Notification::error);
      EXPECT_EQ(capture.lines[0].second, "FeatureImage::FeatureImage(...) : featureTypeM = unknownTypeC");
    }
  }
}

// Names must match in case as well; anything else, the empty name included, maps to 2.
TEST(FeatureImageTest, TypeNamesAreExact) {
  EXPECT_EQ(getFeatureTypeId("abs"), 0);
  EXPECT_EQ(getFeatureTypeId("absPhase"), 1);
  EXPECT_EQ(getFeatureTypeId("Abs"), 2);
  EXPECT_EQ(getFeatureTypeId("absphase"), 2);
  EXPECT_EQ(getFeatureTypeId(""), 2);
}

TEST(FeatureImageTest, SizesThatDoNotFitAreAllocationFailures) {
  // Products are taken in 64 bits: none of these may wrap into a small array.
  EXPECT_THROW(FeatureImage(absC, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u << 20, 8), std::bad_alloc);
  // 2^31 levels times 4 orientations times 2 halves is 2^34 values, which 32-bit arithmetic would
  // reduce to 0.
  EXPECT_THROW(FeatureImage(absPhaseC, 1, 1, 1u << 31, 4), std::bad_alloc);
  EXPECT_THROW(FeatureImage(absC, 2, 2, 5, -8), std::bad_alloc);
  // The number of values, (2^32 - 1) squared, just fits 64 bits, but their size in bytes no longer
  // does.
  EXPECT_THROW(FeatureImage(absC, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1), std::bad_alloc);
}

TEST(FeatureImageTest, JetsInsideAndZeroVectorOutside) {
  FeatureImage image(absPhaseC, 5, 4, 2, 3);
  // Counting from 1 leaves no 0 inside the image, so a stored jet cannot pass for the zero vector
  // returned outside.
  for (std::size_t i = 0; i < 20u * image.featureLength(); ++i) image.data()[i] = float(i + 1);
  const float* last = image.data() + 19 * image.featureLength();
  EXPECT_EQ(image.feature({4, 3}), last);
  EXPECT_EQ(image.feature({1, 2}), image.data() + (2 * 5 + 1) * image.featureLength());
  // One step beyond each of the four sides, then the smallest int as x.
  for (wtimg::Point2DT<int> outside : {wtimg::Point2DT<int>{-1, 0}, {5, 0}, {0, 4}, {0, -1}, {-2147483647 - 1, 0}}) {
    const float* jet = image.feature(outside);
    for (unsigned i = 0; i < image.featureLength(); ++i) ASSERT_EQ(jet[i], 0.0f) << outside.x << "," << outside.y;
  }
}

TEST(FeatureImageTest, NormalizeScalesLevelsAndLeavesPhasesBitForBit) {
  FeatureImage image(absPhaseC, 2, 1, 3, 2);
  // Position 0: level 0 has norm exactly 0.001 (zeroed), level 1 norm 0.0011
  // (scaled), level 2 norm 5 (scaled). Position 1: random-looking values.
  const float jets[2][12] = {
      {0.001f, 0.0f, 0.0f, 0.0011f, 3.0f, 4.0f, -3.1f, 0.5f, 1e-30f, -0.0f, 2.9f, 3.14159f},
      {0.2f, 0.7f, 1.5f, 2.5f, 0.0004f, 0.0005f, 1.0f, -1.0f, 0.1f, -0.1f, 0.3f, -0.3f}};
  // The two rows of 12 floats fill the image exactly: 6 magnitudes and 6 phases per position.
  std::memcpy(image.data(), jets, sizeof jets);
  image.normalize();
  EXPECT_EQ(image.isNormalized(), 1);
  const float* p0 = image.feature({0, 0});
  EXPECT_EQ(p0[0], 0.0f);
  EXPECT_EQ(p0[1], 0.0f);
  EXPECT_FLOAT_EQ(p0[2], 0.0f);
  EXPECT_FLOAT_EQ(p0[3], 1.0f);
  EXPECT_FLOAT_EQ(p0[4], 0.6f);
  EXPECT_FLOAT_EQ(p0[5], 0.8f);
  const float* p1 = image.feature({1, 0});
  for (int level = 0; level < 3; ++level) {
    const float norm = std::hypot(p1[2 * level], p1[2 * level + 1]);
    // A norm of 0 is allowed because a level at or below 0.001 is cleared instead of scaled, as
    // happens to level 2 here.
    EXPECT_TRUE(norm == 0.0f || std::fabs(norm - 1.0f) < 1e-6f) << level;
  }
  EXPECT_EQ(p1[4], 0.0f);  // level 2 of position 1: norm 0.00064
  // Bytes are compared because == would accept 0.0 in place of the stored -0.0.
  for (int p = 0; p < 2; ++p)
    EXPECT_EQ(std::memcmp(image.feature({p, 0}) + 6, jets[p] + 6, 6 * sizeof(float)), 0) << "phases of " << p;
}

TEST(FeatureImageTest, ComponentImageStretchesOneComponent) {
  FeatureImage image(absC, 4, 2, 2, 3);
  // Component 4 runs from 10 to 24 over the eight positions; the others are constant, so reading a
  // wrong index would show no ramp.
  for (unsigned p = 0; p < 8; ++p)
    for (unsigned i = 0; i < 6; ++i) image.data()[p * 6 + i] = i == 4 ? 10.0f + 2.0f * p : 7.5f;
  const auto ramp = image.componentImage(1, 1);  // index 1 * 3 + 1 = 4
  ASSERT_TRUE(ramp);
  ASSERT_EQ(ramp->width(), 4u);
  ASSERT_EQ(ramp->height(), 2u);
  const std::uint8_t* bytes = ramp->bytePixelPtr();
  EXPECT_EQ(bytes[0], 0);
  EXPECT_GE(bytes[7], 254);  // 255 / 14 as a float times 14 falls just short of 255
  // Values are cut off and not rounded: position 2 gives 18.214 * 4 = 72.86 and is stored as 72.
  for (unsigned p = 0; p < 8; ++p) EXPECT_EQ(bytes[p], std::uint8_t(float(255.0f / 14.0f) * (2.0f * p))) << p;
  // A constant component gives 0 everywhere, not a division by zero.
  const auto flat = image.componentImage(0, 0);
  ASSERT_TRUE(flat);
  for (unsigned p = 0; p < 8; ++p) EXPECT_EQ(flat->bytePixelPtr()[p], 0) << p;
  // With width 0 there is no pixel to take a range from, and the result is null instead of an
  // empty image.
  FeatureImage empty(absC, 0, 3, 2, 3);
  EXPECT_EQ(empty.componentImage(0, 0), nullptr);
  // Components outside the jet (3 orientations, 2 levels) give no image.
  for (const auto& [orientation, level] : {std::pair{3, 0}, std::pair{-1, 0}, std::pair{0, 2}, std::pair{0, -1}})
    EXPECT_EQ(image.componentImage(orientation, level), nullptr) << orientation << ", " << level;
}

}  // namespace
}  // namespace kqfea
