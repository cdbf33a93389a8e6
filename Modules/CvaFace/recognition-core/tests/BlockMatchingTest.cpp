#include "RecognitionTestSupport.h"
#include "recognition/CoreMatcher.h"
#include "recognition/PatchDescription.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace RD;
using rctest::randomBytes;

namespace {

// Packs 2-bit values four to a byte, leftmost in the top bits.
std::vector<uint8_t> pack2(const std::vector<uint8_t>& values) {
  std::vector<uint8_t> out(values.size() / 4);
  for (size_t j = 0; j < out.size(); ++j)
    out[j] = static_cast<uint8_t>(values[4 * j] << 6 | values[4 * j + 1] << 4 | values[4 * j + 2] << 2 | values[4 * j + 3]);
  return out;
}

}  // namespace

TEST(CoreMatcherTest, TwoBitTableCases) {
  const uint8_t* table = twoBitDistanceTable();
  EXPECT_EQ(table[0xFF * 256 + 0x00], 12);
  EXPECT_EQ(table[0x00 * 256 + 0xFF], 12);
  EXPECT_EQ(table[0xE4 * 256 + 0x1B], 8);
  EXPECT_EQ(table[0x55 * 256 + 0x55], 0);
  EXPECT_EQ(twoBitDistanceTable(), table);  // one table for the process
}

TEST(CoreMatcherTest, PackedKernelsEqualPlainPathAtEveryWidth) {
  // Odd strides and offsets so the kernels meet unaligned rows.
  for (int w : {4, 8, 10, 12, 16, 20, 24, 32, 40, 48}) {
    for (int rows : {1, 7, 24}) {
      const int strideA = w + 13, strideB = w + 3;
      const auto a = randomBytes(static_cast<size_t>(strideA) * rows + 1, 11u + w);
      const auto b = randomBytes(static_cast<size_t>(strideB) * rows + 1, 97u + w);
      EXPECT_EQ(blockSumAbsDiff(a.data() + 1, strideA, b.data() + 1, strideB, w, rows),
                plainSumAbsDiff(a.data() + 1, strideA, b.data() + 1, strideB, w, rows))
          << "width " << w << " rows " << rows;
    }
  }
}

TEST(CoreMatcherTest, ExtremeRegions) {
  const std::vector<uint8_t> zeros(32 * 5, 0), full(32 * 5, 255);
  for (int w : {8, 12, 16, 20, 24, 32}) {
    CPatchDescription patch(rctest::patchSettings(w, 5, 2, 2, 1));
    EXPECT_EQ(patch.coreMatcher->sumAbsDiff(zeros.data(), zeros.data(), 32, w, 5), 0);
    EXPECT_EQ(patch.coreMatcher->sumAbsDiff(zeros.data(), full.data(), 32, w, 5), 255 * w * 5) << w;
  }
}

TEST(CoreMatcherTest, SlidingTwoBitEqualsUnpackedComparison) {
  for (int w : {8, 12, 16, 24}) {
    const int margin = 4, probeWidth = w + 2 * margin, rows = 6;
    CPatchSettings s = rctest::patchSettings(w, rows, margin, 1, 1);
    s.twoBit = true;
    CPatchDescription patch(s);
    const auto probeValues = randomBytes(static_cast<size_t>(probeWidth) * rows, 5u + w, 3);
    const auto galleryValues = randomBytes(static_cast<size_t>(w) * rows, 6u + w, 3);
    CBlockImage probe(probeWidth, rows);
    std::copy(probeValues.begin(), probeValues.end(), probe.data());
    probe.toSliding2bit();
    const auto gallery = pack2(galleryValues);
    for (int x = 0; x <= 2 * margin; ++x) {
      int expected = 0;
      for (int y = 0; y < rows; ++y)
        for (int i = 0; i < w; ++i) expected += std::abs(probeValues[y * probeWidth + x + i] - galleryValues[y * w + i]);
      EXPECT_EQ(patch.coreMatcher->sumAbsDiff(probe.data() + x, gallery.data(), probeWidth, 999, rows), expected)
          << "width " << w << " shift " << x;
    }
    EXPECT_EQ(patch.coreMatcher->sumAbsDiff(probe.data(), gallery.data(), probeWidth, 0, 0), 0);
  }
}

TEST(CoreMatcherTest, FactoryChoosesByWidthAndFlags) {
  struct Case {
    int width;
    bool halfWidth, twoBit;
    const std::type_info& type;
    int stdWidth;  // CoreMatcher_Std's width, else 0
  };
  const Case cases[] = {
      {8, false, false, typeid(CoreMatcher_8), 0},       {12, false, false, typeid(CoreMatcher_12), 0},
      {20, false, false, typeid(CoreMatcher_20), 0},     {32, false, false, typeid(CoreMatcher_32), 0},
      {40, false, false, typeid(CoreMatcher_Std), 40},   {16, true, false, typeid(CoreMatcher_8), 0},
      {24, true, true, typeid(CoreMatcher_12), 0},       {32, true, false, typeid(CoreMatcher_16), 0},
      {40, true, false, typeid(CoreMatcher_Std), 20},    {8, false, true, typeid(CoreMatcher_8_2bit), 0},
      {12, false, true, typeid(CoreMatcher_12_2bit), 0}, {16, false, true, typeid(CoreMatcher_16_2bit), 0},
      {20, false, true, typeid(CoreMatcher_24_2bit), 0}, {24, false, true, typeid(CoreMatcher_24_2bit), 0},
  };
  for (const Case& c : cases) {
    CPatchSettings s = rctest::patchSettings(c.width, 4, 1, 1, 1);
    s.halfWidth = c.halfWidth;
    s.twoBit = c.twoBit;
    CPatchDescription patch(s);
    const CoreMatcher& m = *patch.coreMatcher;
    EXPECT_EQ(typeid(m), c.type) << c.width << " " << c.halfWidth << c.twoBit;
    if (c.stdWidth) {
      EXPECT_EQ(dynamic_cast<const CoreMatcher_Std&>(m).width, c.stdWidth);
    }
  }
}

TEST(CoreMatcherTest, HalfWidthComparesTheLeftHalfWithFullStride) {
  CPatchSettings s = rctest::patchSettings(16, 3, 1, 1, 1);
  s.halfWidth = true;
  CPatchDescription patch(s);
  std::vector<uint8_t> probe(16 * 3, 0), gallery(16 * 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 8; x < 16; ++x) gallery[y * 16 + x] = 200;  // right half differs only
  gallery[16] = 7;                                           // row 1, column 0: reached through the 16-byte stride
  EXPECT_EQ(patch.coreMatcher->sumAbsDiff(probe.data(), gallery.data(), 16, 16, 3), 7);
}

TEST(FeatureComparatorTest, ScoresAndPaths) {
  struct Case {
    int width;
    int difference;
    float score;
  };
  const Case cases[] = {{16, 0, 1.0f}, {16, 1, 1.0f - 1.0f / 256}, {10, 1, 1.0f - 1.0f / 256},
                        {48, 255, 1.0f / 256}, {10, 255, 1.0f / 256}, {24, 3, 1.0f - 3.0f / 256}};
  for (const Case& c : cases) {
    CPatchDescription patch(rctest::patchSettings(c.width, 5, 2, 2, 0));
    std::vector<CBlockImage> probe(2), gallery(2);
    probe[0] = CBlockImage(c.width + 4, 9);
    gallery[0] = CBlockImage(c.width, 5);
    std::fill_n(probe[0].data(), probe[0].count(), 0);
    std::fill_n(gallery[0].data(), gallery[0].count(), static_cast<uint8_t>(c.difference));
    probe[1] = CBlockImage(1, 1);  // further blocks are ignored
    probe[1].at(0, 0) = 99;
    gallery[1] = CBlockImage(1, 1);
    gallery[1].at(0, 0) = 0;
    EXPECT_FLOAT_EQ(patch.comparator->compare(probe, {2, 3}, gallery, {0, 0}), c.score) << c.width;
  }
}

TEST(FeatureComparatorTest, GeneralWidthMatchesKernelSums) {
  // Width 10 takes the general path; its score equals the SAD the kernels give.
  CPatchDescription patch(rctest::patchSettings(10, 6, 3, 3, 0));
  std::vector<CBlockImage> probe(1), gallery(1);
  probe[0] = CBlockImage(16, 12);
  gallery[0] = CBlockImage(10, 6);
  const auto p = randomBytes(16 * 12, 1), g = randomBytes(10 * 6, 2);
  std::copy(p.begin(), p.end(), probe[0].data());
  std::copy(g.begin(), g.end(), gallery[0].data());
  const int64_t sad = plainSumAbsDiff(probe[0].data() + 2 * 16 + 1, 16, gallery[0].data(), 10, 10, 6);
  EXPECT_FLOAT_EQ(patch.comparator->compare(probe, {1, 2}, gallery, {0, 0}),
                  static_cast<float>(1.0 - sad / (10.0 * 6 * 256)));
  EXPECT_NE(rctest::thrownText([&] { patch.comparator->compare(probe, {7, 0}, gallery, {0, 0}); }),
            "(nothing thrown)");
  EXPECT_NE(rctest::thrownText([&] { patch.comparator->compare({}, {0, 0}, gallery, {0, 0}); }), "(nothing thrown)");
}

TEST(FeatureCutterTest, ShiftLists) {
  struct Case {
    int marginX, marginY, coarse;
    bool fixedGrid;
    size_t count;
    BPoint first, last;
  };
  const Case cases[] = {
      {4, 4, 0, false, 81, {0, 0}, {8, 8}}, {4, 4, 2, false, 16, {1, 1}, {7, 7}},
      {4, 4, 0, true, 9, {2, 2}, {8, 8}},   {1, 3, 0, true, 9, {2, 2}, {8, 8}},
      {0, 4, 0, false, 1, {0, 0}, {0, 0}},  {4, 0, 2, true, 1, {0, 0}, {0, 0}},
      {2, 1, 0, false, 15, {0, 0}, {4, 2}},
  };
  for (const Case& c : cases) {
    CPatchSettings s = rctest::patchSettings(8, 8, c.marginX, c.marginY, c.coarse);
    s.fixedGrid = c.fixedGrid;
    CPatchDescription patch(s);
    const auto& shifts = patch.cutter->positions(true);
    ASSERT_EQ(shifts.size(), c.count) << c.marginX << "," << c.marginY << " " << c.coarse << c.fixedGrid;
    EXPECT_EQ(shifts.front(), c.first);
    EXPECT_EQ(shifts.back(), c.last);
    EXPECT_EQ(patch.cutter->positions(false), std::vector<BPoint>{BPoint(0, 0)});
    EXPECT_EQ(patch.cutter->origin(true), BPoint(0, 0));
  }
  CPatchSettings s = rctest::patchSettings(8, 8, 4, 4, 0);
  s.fixedGrid = true;
  CPatchDescription grid(s);
  const std::vector<BPoint> expected = {{2, 2}, {5, 2}, {8, 2}, {2, 5}, {5, 5}, {8, 5}, {2, 8}, {5, 8}, {8, 8}};
  EXPECT_EQ(grid.cutter->positions(true), expected);
}

TEST(FeatureCutterTest, CutPlacementEdgesScaleAndMirror) {
  const BImage<float> image = rctest::randomImage(40, 30, 3);
  CPatchSettings s = rctest::patchSettings(8, 6, 2, 1, 0);
  s.offsetX = 10;  // x0 = 8 + 20 = 28, x1 = 28 + 12 = 40: ends at the right edge
  s.offsetY = 2;   // y0 = 1 + 15 = 16, y1 = 16 + 8 = 24
  CPatchDescription patch(s);
  BImage<float> out;
  BPoint lt, rb;
  patch.cutter->cut(out, image, false, lt, rb, 1, 0, 0.0f);
  EXPECT_EQ(lt, BPoint(28, 16));
  EXPECT_EQ(rb, BPoint(40, 24));
  ASSERT_EQ(out.width(), 12);
  ASSERT_EQ(out.height(), 8);
  EXPECT_EQ(out.at(0, 0), image.at(28, 16));
  EXPECT_EQ(out.at(11, 7), image.at(39, 23));

  // Mirrored probe: taken at the mirrored place and flipped.
  patch.setCutter(true);
  BImage<float> mirrored;
  patch.cutter->cut(mirrored, image, true, lt, rb, 1, 0, 0.0f);
  EXPECT_EQ(lt, BPoint(0, 16));
  EXPECT_EQ(mirrored.at(0, 0), image.at(11, 16));
  BImage<float> gallery;
  patch.cutter->cut(gallery, image, false, lt, rb, 1, 0, 0.0f);  // gallery ignores mirror
  EXPECT_EQ(gallery.at(0, 0), image.at(28, 16));

  // One pixel further fails and leaves everything unchanged.
  CPatchSettings wider = s;
  wider.offsetX = 11;
  patch.applySettings(wider);
  BPoint keepLt(-5, -5), keepRb(-6, -6);
  EXPECT_EQ(rctest::thrownText([&] { patch.cutter->cut(out, image, false, keepLt, keepRb, 1, 0, 0.0f); }),
            "Wrong dimension in featurecutter\n");
  EXPECT_EQ(keepLt, BPoint(-5, -5));
  EXPECT_EQ(out.width(), 12);

  // Scale 2: twice the size, twice as far from the centre.
  CPatchSettings small = rctest::patchSettings(4, 4, 1, 1, 0);
  small.offsetX = -3;
  small.offsetY = -2;
  patch.applySettings(small);
  patch.cutter->cut(out, image, false, lt, rb, 2, 0, 0.0f);
  EXPECT_EQ(lt, BPoint(20 - 8, 15 - 6));
  EXPECT_EQ(out.width(), 12);
  EXPECT_EQ(out.height(), 12);
}

TEST(PatchDescriptionTest, CopiesOwnTheirPipeline) {
  CPatchDescription first(rctest::patchSettings(16, 16, 4, 4, 0));
  EXPECT_EQ(first.transformator, nullptr);
  CPatchDescription copy(first);
  EXPECT_EQ(copy.cutter->owner, &copy);
  EXPECT_EQ(copy.comparator->owner, &copy);
  copy.applySettings(rctest::patchSettings(24, 16, 2, 2, 2));
  EXPECT_EQ(first.cutter->positions(true).size(), 81u);
  EXPECT_EQ(typeid(*first.coreMatcher), typeid(CoreMatcher_16));
  EXPECT_EQ(copy.cutter->positions(true).size(), 4u);
  EXPECT_EQ(typeid(*copy.coreMatcher), typeid(CoreMatcher_24));
  first = copy;
  EXPECT_EQ(first.cutter->owner, &first);
  EXPECT_EQ(first.width, 24);
  EXPECT_EQ(first.cutter->positions(true).size(), 4u);
}

TEST(PatchDescriptionTest, BlockGeometry) {
  struct Case {
    int width, marginX, bits;
    bool twoBit, probe;
    int storedWidth, storedHeight, pixelWidth;
  };
  const Case cases[] = {
      {24, 4, 8, false, false, 24, 10, 32}, {24, 4, 8, false, true, 32, 18, 32}, {16, 4, 8, true, false, 4, 10, 24},
      {16, 4, 8, true, true, 6, 18, 24},    {24, 0, 4, false, true, 12, 18, 24}, {10, 0, 1, false, false, 2, 10, 10},
      {16, 0, 1, false, false, 2, 10, 16},
  };
  for (const Case& c : cases) {
    CPatchSettings s = rctest::patchSettings(c.width, 10, c.marginX, 4, 1);
    s.bits = c.bits;
    s.twoBit = c.twoBit;
    CPatchDescription patch(s);
    int sw = 0, sh = 0, pw = 0;
    patch.blockGeometry(sw, sh, pw, c.probe);
    EXPECT_EQ(sw, c.storedWidth) << c.width << " " << c.bits << c.twoBit << c.probe;
    EXPECT_EQ(sh, c.storedHeight);
    EXPECT_EQ(pw, c.pixelWidth);
  }
}
