#include "RecognitionTestSupport.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureTransformatorConvolve.h"
#include "recognition/TransformSteps.h"

#include <gtest/gtest.h>

#include <set>

using namespace RD;

TEST(FeatureDescriptionTest, LayoutsCountsAndExtents) {
  CFeatureDescription d;
  struct Case {
    std::function<void()> layout;
    int patches;
    std::vector<int> eyeDistances;
  };
  const Case cases[] = {
      {[] {}, 18, {12, 30}},
      {[&] { d.initLfa(8, false, 0.0f); }, 28, {30}},
      {[&] { d.initLfaLowRes(); }, 14, {12}},
      {[&] { d.initLfaParametric(2, true, 4, 3, 2, 1.05f, 5.0f); }, 26, {28}},
      {[&] { d.initLfaVfa(); }, 18, {20, 30}},
      {[&] { d.initDefault(); }, 18, {12, 30}},
  };
  for (const Case& c : cases) {
    c.layout();
    EXPECT_EQ(d.numPatches(), c.patches);
    std::vector<int> keys;
    for (const auto& [k, v] : d.scaleExtents) keys.push_back(k);
    EXPECT_EQ(keys, c.eyeDistances);
    for (const CPatchDescription& p : d.patches) {
      EXPECT_EQ(p.cutter->owner, &p);
      ASSERT_NE(p.transformator, nullptr);
      EXPECT_EQ(p.transformator->owner, &p);
    }
  }
  // Extents of the default layout at 12: the 24 x 24 patch at (-12, -6) with margin 3:
  // right = |24 + 3 - 12| = 15, left = |-12 - 3| = 15 -> 2.5; the pair at (-10, -7), 8 x 15:
  // bottom = |15 + 3 - 7| = 11, top = |-7 - 3| = 10; the 24 x 24 one: bottom = 21 -> 3.5.
  const CFeatureDescription fresh;
  EXPECT_FLOAT_EQ(fresh.scaleExtents.at(12).first, 2.5f);
  EXPECT_FLOAT_EQ(fresh.scaleExtents.at(12).second, 3.5f);
  // After initLfaLowRes the margin at 12 is 4: 2 * 16 / 12 and 2 * 22 / 12.
  EXPECT_FLOAT_EQ(d.scaleExtents.at(12).first, 32.0f / 12);
  EXPECT_FLOAT_EQ(d.scaleExtents.at(12).second, 44.0f / 12);
  d.initLfaLowRes();
  EXPECT_EQ(d.marginLowRes, 4);
  d.initDefault();
  EXPECT_EQ(d.marginLowRes, 4);
}

TEST(FeatureDescriptionTest, LfaOrderWeightsAndSearchFields) {
  CFeatureDescription d;
  d.initLfa(2, true, 5.0f);
  const std::vector<BPoint> first = {{-8, 0}, {2, 0}, {-18, 0}, {-8, 10}, {-8, 20}, {-8, -10}, {2, -10}, {-18, -10},
                                     {12, -10}, {-28, -10}, {-8, -20}, {2, -20}, {-18, -20}, {12, 0}, {-28, 0},
                                     {12, -20}, {2, 10}, {-18, 10}, {12, 10}, {-28, 10}, {-28, -20}, {2, 20},
                                     {-18, 20}, {12, 20}, {-28, 20}, {-8, 30}, {2, 30}, {-18, 30}};
  ASSERT_EQ(d.numPatches(), 28);
  for (int i = 0; i < 28; ++i) {
    const CPatchDescription& p = d.patches[i];
    EXPECT_EQ(BPoint(p.offsetX, p.offsetY), first[i]) << i;
    EXPECT_FLOAT_EQ(p.textureWeight, 99.05f);
    EXPECT_EQ(p.marginX, 4);
    EXPECT_EQ(p.coarseCandidates, 1);
    EXPECT_TRUE(p.twoBit);
  }
  EXPECT_EQ(d.numScales, 7);
  EXPECT_EQ(d.numCoarsePatches, 8);
  d.initLfa(8, false, 5.0f);
  EXPECT_FLOAT_EQ(d.patches[0].textureWeight, 5.0f);
  d.initLfa(8, false, 0.0f);
  EXPECT_FLOAT_EQ(d.patches[0].textureWeight, 0.0f);
}

TEST(FeatureDescriptionTest, PairsMirrorAboutTheMidline) {
  CFeatureDescription d;
  d.clear();
  CPatchDescription p(rctest::patchSettings(16, 16, 4, 4, 1));
  p.eyeDistanceLimit = 30;
  p.offsetX = 2;
  d.addPatchPair(p);
  p.offsetX = -8;
  d.addPatchPair(p);
  ASSERT_EQ(d.numPatches(), 4);
  EXPECT_EQ(d.patches[1].offsetX, -18);
  EXPECT_EQ(d.patches[3].offsetX, -8);
  EXPECT_EQ(d.patches[1].cutter->owner, &d.patches[1]);
}

TEST(TransformStepsTest, EqualisationStretchAndRamp) {
  BImage<float> flat(8, 6);
  flat.fill(40.0f);
  stretchTo(flat, 255.0f);
  EXPECT_EQ(*std::max_element(flat.data(), flat.data() + flat.count()), 0.0f);
  equalizeHistogram(flat, nullptr);
  for (int i = 0; i < flat.count(); ++i) EXPECT_EQ(flat.data()[i], 255.0f);

  // No pixel of positive weight: 0 everywhere, not 255 / 0.
  BImage<float> image = rctest::randomImage(8, 6, 2), none(8, 6);
  none.fill(0.0f);
  equalizeHistogram(image, &none);
  for (int i = 0; i < image.count(); ++i) EXPECT_EQ(image.data()[i], 0.0f);

  // A linear rise (even width) is flattened by the horizontal ramp removal.
  BImage<float> rise(10, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) rise.set(x, y, 10.0f + 3.0f * x);
  removeRamp(rise, 1, nullptr);
  for (int i = 1; i < rise.count(); ++i) EXPECT_NEAR(rise.data()[i], rise.data()[0], 1e-4);
  BImage<float> column(4, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 4; ++x) column.set(x, y, 2.0f * y);
  removeRamp(column, 2, nullptr);
  for (int i = 1; i < column.count(); ++i) EXPECT_NEAR(column.data()[i], column.data()[0], 1e-4);

  // Equalised values are the cumulative share of the pixel's bin.
  BImage<float> steps(4, 1);
  const float v[] = {0, 10, 10, 30};
  std::copy(v, v + 4, steps.data());
  equalizeHistogram(steps, nullptr);
  EXPECT_FLOAT_EQ(steps.at(0, 0), 255.0f / 4);
  EXPECT_FLOAT_EQ(steps.at(1, 0), 255.0f * 3 / 4);
  EXPECT_FLOAT_EQ(steps.at(3, 0), 255.0f);
}

TEST(TransformStepsTest, DominantSpreadingIsRepeatable) {
  BImage<float> image = rctest::randomImage(16, 16, 3);
  for (int i = 0; i < 40; ++i) image.data()[i] = 0.0f;  // 15 % share one value
  BImage<float> again = image;
  again.data();
  EXPECT_TRUE(spreadDominantValue(image));
  EXPECT_TRUE(spreadDominantValue(again));
  EXPECT_TRUE(std::equal(image.data(), image.data() + image.count(), again.data()));
  BImage<float> spread = rctest::randomImage(16, 16, 4);
  EXPECT_FALSE(spreadDominantValue(spread));
  BImage<float> tiny(3, 3);  // every pixel 11 %: single pixels are not spread
  for (int i = 0; i < 9; ++i) tiny.data()[i] = static_cast<float>(i);
  EXPECT_FALSE(spreadDominantValue(tiny));
}

TEST(TransformStepsTest, FaceMaskExtents) {
  const BImage<uchar>& m = faceMask();
  ASSERT_EQ(m.width(), 96);
  ASSERT_EQ(m.height(), 120);
  int top = 999, bottom = -1, left = 999, right = -1;
  std::set<int> values;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 96; ++x) {
      values.insert(m.at(x, y));
      if (m.at(x, y)) {
        top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
      }
    }
  EXPECT_EQ(std::vector<int>({top, bottom, left, right}), std::vector<int>({37, 113, 16, 79}));
  EXPECT_EQ(values.size(), 30u);
  auto row = [&](int y) {
    int first = -1, last = -1, full = 0;
    for (int x = 0; x < 96; ++x) {
      if (m.at(x, y) && first < 0) first = x;
      if (m.at(x, y)) last = x;
      full += m.at(x, y) == 255;
    }
    return std::vector<int>{first, last, full};
  };
  EXPECT_EQ(row(60), std::vector<int>({16, 79, 58}));
  EXPECT_EQ(row(100), std::vector<int>({28, 67, 36}));
}

TEST(FeatureTransformatorTest, OutputsSizesAndDeterminism) {
  CFeatureDescription d;
  d.initLfa(8, false, 0.0f);
  CFeatureTransformator& t = *d.patches[0].transformator;
  const BImage<float> block = rctest::randomImage(24, 24, 5);
  std::vector<BImage<float>> out, again;
  t.transform(out, block, 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].width(), 24);
  EXPECT_EQ(out[1].height(), 24);
  t.transform(again, block, 1);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(std::equal(out[k].data(), out[k].data() + out[k].count(), again[k].data()));
    const auto [lo, hi] = std::minmax_element(out[k].data(), out[k].data() + out[k].count());
    EXPECT_GE(*lo, 0.0f);
    EXPECT_LE(*hi, 255.0f);
  }
  const BImage<float> big = rctest::randomImage(48, 48, 6);
  t.transform(out, big, 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].width(), 24);
  EXPECT_EQ(out[0].height(), 24);

  // The masked transformator of the default layout (T1) at its block size.
  CFeatureDescription def;
  CFeatureTransformator& masked = *def.patches[0].transformator;
  const BImage<float> lowBlock = rctest::randomImage(30, 30, 7);
  masked.transform(out, lowBlock, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].width(), 30);
}
