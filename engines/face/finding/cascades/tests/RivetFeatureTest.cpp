/*
 * Tests how features turn a window into a table bin. A feature weighs sums of adjacent rectangles
 * read from an integral image, multiplies the result by the window's norm, shifts it, applies the
 * area factor and maps it to one of 32 bins. Small hand-computed pictures pin down single steps
 * such as weights, rounding, clamping and scaling. The last test compares thousands of seeded
 * features with a reference that adds up the pixels directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "face/cascades/RivetFeature.h"
#include "face/finding/IntegralImages.h"

namespace Calder {
namespace {

// An 8-bit image with its inclusive integral image.
struct Picture {
  // Pixels and sums are both stored row after row with no padding, so the width is also the row
  // stride.
  int32_t width;
  int32_t height;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> sums;

  Picture(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h), sums(pixels.size()) {}
  uint8_t& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
  // Has to run after the pixels are set and again after any change, because the sums do not follow
  // the pixels by themselves.
  void Integrate() {
    std::vector<uint32_t> squares(pixels.size());
    IntegralImages(pixels.data(), width, height, sums.data(), squares.data());
  }
  // The window points into this picture's sums, so the picture must outlive it. The parameters put
  // the norm before the position, while FeatureWindow holds it last.
  FeatureWindow Window(int32_t scale, int32_t areaFactor, int32_t norm, int32_t x = 0, int32_t y = 0) const {
    return FeatureWindow{sums.data(), width, scale, areaFactor, x, y, norm};
  }
  // Sum of columns x0..x1 and rows y0..y1, inclusive, from the pixels.
  int64_t Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    int64_t s = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) s += pixels[static_cast<size_t>(y) * width + x];
    return s;
  }
};

// The 4 x 4 example: column 1 holds 10, 20, 30, 40 from the top.
Picture ColumnExample() {
  Picture p(4, 4);
  for (int32_t y = 0; y < 4; ++y) p.at(1, y) = static_cast<uint8_t>(10 * (y + 1));
  p.Integrate();
  return p;
}

// Table rows whose entry at bin b of row j is 100 j + b, so a lookup shows
// both the row and the bin it read.
std::array<int16_t, 96> RowTable() {
  std::array<int16_t, 96> t{};
  for (int j = 0; j < 3; ++j)
    for (int b = 0; b < 32; ++b) t[32 * j + b] = static_cast<int16_t>(100 * j + b);
  return t;
}

// Numbers for the vertical feature: rows 1..2 sum to 50 and row 3 to 40, so D = 1 x 50 - 2 x 40 =
// -30. Times the norm, -1920, shifted by 3 gives -240, the area factor leaves it unchanged, and
// -240 >> 6 = -4 puts it in bin 16 - 4 = 12.
TEST(RivetFeatureTest, WorkedExampleOnTheColumnImage) {
  const Picture p = ColumnExample();
  const FeatureWindow w = p.Window(1024, 1024, 64);
  const std::array<int16_t, 96> table = RowTable();

  RivetFeatureVertical2Adjacent vertical(1, 2, 1, 2, 1, table.data(), 1);
  EXPECT_EQ(vertical.WeightA(), 1);
  EXPECT_EQ(vertical.WeightAB(), 3);
  EXPECT_EQ(vertical.WeightB(), 2);
  EXPECT_EQ(vertical.NormShift(), 3);
  EXPECT_EQ(vertical.ComputeBin(w), 12);

  RivetFeatureHorizontal2Adjacent horizontal(1, 2, 1, 2, 1, table.data(), 1);
  EXPECT_EQ(horizontal.WeightA(), 1);
  EXPECT_EQ(horizontal.WeightAB(), 2);
  EXPECT_EQ(horizontal.WeightB(), 1);
  EXPECT_EQ(horizontal.NormShift(), 3);
  // Column 1 minus column 2 over rows 1..2 is 50 - 0. Then 50 x 64 >> 3 = 400, and 400 >> 6 = 6
  // gives bin 22.
  EXPECT_EQ(horizontal.ComputeBin(w), 22);
  RivetFeatureHorizontal2AdjacentMrr horizontalMirror(1, 2, 1, 2, 1, table.data(), 1);
  // With the sign turned, -400 >> 6 rounds down to -7, so the bin is 9 and not 16 - 6 = 10.
  EXPECT_EQ(horizontalMirror.ComputeBin(w), 9);

  RivetFeature4Adjacent checker(1, 2, 1, 1, table.data(), 1);
  EXPECT_EQ(checker.NormShift(), 3);
  // The diagonal fields hold 30 and 0, the other two 0 and 40, so D = -10. That becomes -640 >> 3
  // = -80, then -2 after the last shift, and bin 14. The mirror gets +80 and bin 17.
  EXPECT_EQ(checker.ComputeBin(w), 14);
  RivetFeature4AdjacentMrr checkerMirror(1, 2, 1, 1, table.data(), 1);
  EXPECT_EQ(checkerMirror.ComputeBin(w), 17);
}

TEST(RivetFeatureTest, NamesAndSizes) {
  const std::array<int16_t, 96> t = RowTable();
  const RivetFeatureVertical2Adjacent v2(1, 1, 1, 1, 2, t.data(), 1);
  const RivetFeatureVertical3Adjacent v3(1, 1, 1, 1, 2, 4, t.data(), 1);
  const RivetFeatureHorizontal2Adjacent h2(1, 1, 1, 1, 2, t.data(), 1);
  const RivetFeatureHorizontal3Adjacent h3(1, 1, 1, 1, 2, 4, t.data(), 1);
  const RivetFeature4Adjacent c(1, 1, 1, 1, t.data(), 1);
  const RivetFeatureHorizontal2AdjacentMrr h2m(1, 1, 1, 1, 2, t.data(), 1);
  const RivetFeature4AdjacentMrr cm(1, 1, 1, 1, t.data(), 1);
  struct Row {
    const RivetFeature* feature;
    const char* name;
    int32_t size2, size3;
  };
  // The mirrored classes report the name of the plain class, so the name alone cannot tell them
  // apart. A size the class does not have reads as 0.
  const Row rows[] = {{&v2, "RivetFeatureVertical2Adjacent", 2, 0},
                      {&v3, "RivetFeatureVertical3Adjacent", 2, 4},
                      {&h2, "RivetFeatureHorizontal2Adjacent", 2, 0},
                      {&h3, "RivetFeatureHorizontal3Adjacent", 2, 4},
                      {&c, "RivetFeature4Adjacent", 0, 0},
                      {&h2m, "RivetFeatureHorizontal2Adjacent", 2, 0},
                      {&cm, "RivetFeature4Adjacent", 0, 0}};
  for (const Row& r : rows) {
    EXPECT_STREQ(r.feature->GetName(), r.name);
    EXPECT_EQ(r.feature->GetSize2(), r.size2) << r.name;
    EXPECT_EQ(r.feature->GetSize3(), r.size3) << r.name;
  }
}

TEST(RivetFeatureTest, TwoRectangleWeights) {
  struct Case {
    int32_t s1, s2, a, ab, b, unit, units1, units2;
  };
  // Weights even out the two sizes: 3 and 6 get 2 and 1, as 3 x 2 = 6 x 1. Halving is an integer
  // division, so 1 and 3 pass as half and whole since 3 / 2 = 1. A ratio of 4 has no weights and
  // yields zeros. The unit is the smaller size, and the other two columns count how many units fit
  // into each size.
  const Case cases[] = {{3, 6, 2, 3, 1, 3, 1, 2}, {1, 3, 2, 3, 1, 1, 1, 3}, {4, 1, 0, 0, 0, 1, 4, 1},
                        {6, 3, 1, 3, 2, 3, 2, 1}, {4, 4, 1, 2, 1, 4, 1, 1}, {2, 8, 0, 0, 0, 2, 1, 4}};
  const std::array<int16_t, 96> t = RowTable();
  for (const Case& c : cases) {
    // Vertical: first split is the height; horizontal: the width.
    const RivetFeatureVertical2Adjacent v(2, 8, 1, c.s1, c.s2, t.data(), 1);
    const RivetFeatureHorizontal2Adjacent h(8, 2, c.s1, 1, c.s2, t.data(), 1);
    for (const RivetFeatureTwoAdjacent* f : {static_cast<const RivetFeatureTwoAdjacent*>(&v),
                                             static_cast<const RivetFeatureTwoAdjacent*>(&h)}) {
      SCOPED_TRACE(testing::Message() << f->GetName() << " s1 " << c.s1 << " s2 " << c.s2);
      EXPECT_EQ(f->WeightA(), c.a);
      EXPECT_EQ(f->WeightAB(), c.ab);
      EXPECT_EQ(f->WeightB(), c.b);
      EXPECT_EQ(f->UnitSize(), c.unit);
      EXPECT_EQ(f->Units1(), c.units1);
      EXPECT_EQ(f->Units2(), c.units2);
    }
  }
}

TEST(RivetFeatureTest, ThreeRectangleWeightsBalance) {
  const std::array<int16_t, 96> t = RowTable();
  int nonZero = 0;
  for (int32_t s1 : {1, 2, 4, 8})
    for (int32_t s2 : {1, 2, 4, 8, 16})
      for (int32_t s3 : {1, 2, 4, 8, 16}) {
        const RivetFeatureHorizontal3Adjacent f(8, 2, s1, 1, s2, s3, t.data(), 1);
        // The accessors give the outer weights and the two sums at the shared edges. The middle
        // weight follows from WeightAB, and WeightBC has to agree with it.
        const int32_t m1 = f.WeightA(), m2 = f.WeightAB() - m1, m3 = f.WeightC();
        EXPECT_EQ(f.WeightBC(), m2 + m3);
        // The outer rectangles count positive and the middle one negative, so equal pixels cancel.
        // For sizes outside the table all three weights are 0 and the equation holds as well,
        // which is why the others are counted separately.
        EXPECT_EQ(m1 * s1 - m2 * s2 + m3 * s3, 0) << s1 << " " << s2 << " " << s3;
        if (m1 != 0) ++nonZero;
      }
  // Here the weights are 2, 8 and 1, and 2 x 2 - 8 x 1 + 1 x 4 = 0.
  const RivetFeatureVertical3Adjacent a(2, 8, 1, 2, 1, 4, t.data(), 1);  // s1 = 2 s2, s1 = s3 / 2
  EXPECT_EQ(a.WeightA(), 2);
  EXPECT_EQ(a.WeightAB(), 10);
  EXPECT_EQ(a.WeightBC(), 9);
  EXPECT_EQ(a.WeightC(), 1);
  // Weights 2, 2 and 4: 2 x 2 - 2 x 4 + 4 x 1 = 0.
  const RivetFeatureVertical3Adjacent b(2, 8, 1, 2, 4, 1, t.data(), 1);  // s1 = s2 / 2, s1 = 2 s3
  EXPECT_EQ(b.WeightA(), 2);
  EXPECT_EQ(b.WeightAB(), 4);
  EXPECT_EQ(b.WeightBC(), 6);
  EXPECT_EQ(b.WeightC(), 4);
  EXPECT_EQ(b.NormShift(), 2 + 3);  // FloorLog2(1 x 4) + 3
  // For s1 = 1 the list has no half size, leaving 2 x 2 combinations. For 2, 4 and 8 both other
  // sizes can be half, equal or double, which makes 3 x 3 each and 31 in all.
  EXPECT_EQ(nonZero, 4 + 3 * 9);  // every half, equal and double size in the list
  // Halving truncates: 1 = 3 / 2, so sizes 1, 3, 3 take row three, column
  // two, (2, 2, 1), although that does not balance.
  const RivetFeatureHorizontal3Adjacent c(8, 2, 1, 1, 3, 3, t.data(), 1);
  EXPECT_EQ(c.WeightA(), 2);
  EXPECT_EQ(c.WeightAB(), 4);
  EXPECT_EQ(c.WeightBC(), 3);
  EXPECT_EQ(c.WeightC(), 1);
}

TEST(RivetFeatureTest, ResponseBins) {
  // The response is limited to -1024..1023, divided by 64 rounding down, and moved up by 16. So 63
  // stays in bin 16, 64 moves to 17, -1 already falls in 15, and -960 gives -15 + 16 = 1. The two
  // extreme values show that the limit is applied before the number is narrowed.
  const std::pair<int64_t, int32_t> cases[] = {{-1024, 0}, {-2000, 0}, {-1025, 0}, {-1023, 0}, {-960, 1},
                                               {1023, 31}, {5000, 31}, {0, 16},   {-1, 15},    {63, 16},
                                               {64, 17},   {INT64_MIN / 2, 0},   {INT64_MAX / 2, 31}};
  for (const auto& [r, bin] : cases) EXPECT_EQ(ResponseBin(r), bin) << r;
}

TEST(RivetFeatureTest, UnbalancedSizesAndUniformWindowsGiveTheMiddleBin) {
  Picture p(40, 40);
  std::mt19937 rng(7);
  for (uint8_t& v : p.pixels) v = static_cast<uint8_t>(rng());
  p.Integrate();
  const std::array<int16_t, 96> t = RowTable();
  // Widths 4 and 1 have no weights, so the pixels cancel out whatever the norm or the position.
  const RivetFeatureHorizontal2Adjacent unbalanced(8, 4, 4, 2, 1, t.data(), 1);
  EXPECT_EQ(unbalanced.WeightAB(), 0);
  for (int32_t n : {1, 64, 128, 1024})
    for (int32_t x : {0, 5, 11}) EXPECT_EQ(unbalanced.ComputeBin(p.Window(1024, 1024, n, x, x)), 16);

  Picture flat(40, 40);
  for (uint8_t& v : flat.pixels) v = 200;
  flat.Integrate();
  const FeatureWindow w = flat.Window(1024, 1024, 128, 3, 3);
  // Upper rectangle 4 x 8 = 32 pixels with weight 1, lower one 4 x 4 = 16 with weight 2: on equal
  // pixels both sides come to the same sum.
  EXPECT_EQ(RivetFeatureVertical2Adjacent(4, 8, 4, 8, 4, t.data(), 1).ComputeBin(w), 16);
  EXPECT_EQ(RivetFeatureHorizontal3Adjacent(4, 4, 4, 2, 8, 4, t.data(), 1).ComputeBin(w), 16);
  EXPECT_EQ(RivetFeature4Adjacent(8, 8, 4, 4, t.data(), 1).ComputeBin(w), 16);
  EXPECT_EQ(RivetFeature4AdjacentMrr(8, 8, 4, 4, t.data(), 1).ComputeBin(w), 16);
}

TEST(RivetFeatureTest, MirroredClassesNegateBeforeTheShift) {
  // A horizontal pair with D = 5 and norm 1: normShift is 2 (1 x 1 sizes),
  // so the plain feature gives 5 >> 2 = 1 and the mirror -5 >> 2 = -2.
  Picture p(4, 2);
  p.at(1, 1) = 5;
  p.Integrate();
  const std::array<int16_t, 96> t = RowTable();
  const RivetFeatureHorizontal2Adjacent plain(1, 1, 1, 1, 1, t.data(), 1);
  const RivetFeatureHorizontal2AdjacentMrr mirror(1, 1, 1, 1, 1, t.data(), 1);
  ASSERT_EQ(plain.NormShift(), 2);
  // Area factor 65536 turns r into 64 x the shifted value: one bin per unit.
  const FeatureWindow w = p.Window(1024, 65536, 1);
  EXPECT_EQ(plain.ComputeBin(w), 16 + 1);
  // Negating after the shift would give -1 and bin 15. The order matters whenever the shift drops
  // bits.
  EXPECT_EQ(mirror.ComputeBin(w), 16 - 2);
}

TEST(RivetFeatureTest, LookupReadsTheRowsOfTheSharedTable) {
  const Picture p = ColumnExample();
  const FeatureWindow w = p.Window(1024, 1024, 64);
  std::array<int16_t, 96> t = RowTable();
  // Entry 12 belongs to the bin this feature hits on the column picture, so the changed value must
  // come back from row 0.
  t[12] = -300;  // sign-extended on the way out
  const RivetFeatureVertical2Adjacent f(1, 2, 1, 2, 1, t.data(), 3);
  // One slot more than the feature has outputs. The 7 in the last one shows whether LookupAll
  // writes too far.
  int32_t out[4] = {7, 7, 7, 7};
  EXPECT_EQ(f.LookupAll(w, out), 12);
  EXPECT_EQ(out[0], -300);
  // Rows follow each other at a distance of 32, so bin 12 of row 1 is entry 44, which holds 112.
  EXPECT_EQ(out[1], 112);
  EXPECT_EQ(out[2], 212);
  EXPECT_EQ(out[3], 7);
  EXPECT_EQ(f.Lookup(w), -300);
  const RivetFeatureVertical2Adjacent single(1, 2, 1, 2, 1, t.data(), 1);
  EXPECT_EQ(single.LookupAll(w, out), 12);
  // This feature has one output, so slot 1 still holds the value from the call before.
  EXPECT_EQ(out[1], 112);
}

TEST(RivetFeatureTest, ScaledUnitsKeepTheRatios) {
  // Sizes 2 and 1 at scale 1536: unit 1 (1536 >> 10), so the rectangles are
  // 2 and 1 rows. Rows 1..2 hold 100, row 3 holds 50, row 4 holds 255.
  Picture p(6, 8);
  for (int32_t x = 0; x < 6; ++x) {
    p.at(x, 1) = 100;
    p.at(x, 2) = 100;
    p.at(x, 3) = 50;
    p.at(x, 4) = 255;
  }
  p.Integrate();
  const std::array<int16_t, 96> t = RowTable();
  // Scaling the 2 rows directly would give 2 x 1536 >> 10 = 3 against 1, and weights chosen for a
  // ratio of 2 to 1 would no longer balance. Scaling the unit and multiplying afterwards keeps 2
  // against 1. The width has no partner and is scaled directly to 3.
  const RivetFeatureVertical2Adjacent f(2, 2, 2, 2, 1, t.data(), 1);
  // At scale 1536: anchor (3, 3), cross 3 columns, upper rows 2..3, lower row 4.
  const FeatureWindow w = p.Window(1536, 1024, 64);
  // Rows 2..3 hold 3 x 100 + 3 x 50 = 450, and row 4 holds 3 x 255 = 765, counted twice.
  const int64_t d = 1 * p.Rect(1, 2, 3, 3) - 2 * p.Rect(1, 4, 3, 4);
  ASSERT_EQ(d, 450 - 1530);
  const int64_t r = (((d * 64) >> f.NormShift()) * 1024) >> 10;
  EXPECT_EQ(f.ComputeBin(w), ResponseBin(r));
  // Bin 16 is also what a feature without weights answers, so the example has to land elsewhere to
  // prove anything.
  EXPECT_NE(ResponseBin(r), 16);
}

TEST(RivetFeatureTest, LargeProductsClampInsteadOfWrapping) {
  // D x norm above 2^31: left 32 x 32 block of 255 at scale 2048 with a
  // 16 x 16 horizontal pair, norm 16384. In 32 bits the product would wrap
  // negative and give bin 0; the response is far above 1023.
  Picture p(72, 40);
  for (int32_t y = 2; y <= 33; ++y)
    for (int32_t x = 2; x <= 33; ++x) p.at(x, y) = 255;
  p.Integrate();
  const std::array<int16_t, 96> t = RowTable();
  // Anchor (16, 16) at scale 2048 from (1, 1): column and row 33.
  const RivetFeatureHorizontal2Adjacent f(16, 16, 16, 16, 16, t.data(), 1);
  const RivetFeatureHorizontal2AdjacentMrr m(16, 16, 16, 16, 16, t.data(), 1);
  const FeatureWindow w = p.Window(2048, 256, 16384, 1, 1);
  EXPECT_GT(int64_t{255} * 32 * 32 * 16384, int64_t{INT32_MAX});
  EXPECT_EQ(f.ComputeBin(w), 31);
  EXPECT_EQ(m.ComputeBin(w), 0);
}

// Reference: each class's rectangles summed from the pixels, at any scale.
int32_t ReferenceBin(const Picture& p, const FeatureWindow& w, int kind, int32_t x, int32_t y, int32_t width,
                     int32_t height, int32_t s2, int32_t s3, int32_t m1, int32_t m2, int32_t m3, int32_t shift) {
  // The weights and the shift are passed in from the feature under test. This reference therefore
  // checks the geometry and the arithmetic, while the choice of weights is covered by the tests
  // above.
  const auto sc = [&](int32_t v) { return static_cast<int32_t>((int64_t{v} * w.scale) >> 10); };
  const int32_t ax = sc(x) + w.x, ay = sc(y) + w.y;
  int64_t d = 0;
  bool negate = false;
  // Kinds 0 and 1 are the vertical pair and triple, 2 and 3 the horizontal ones, 4 the
  // checkerboard, 5 and 6 the mirrored pair and checkerboard.
  if (kind == 4 || kind == 6) {  // checkerboard
    const int32_t cw = sc(width), ch = sc(height);
    d = p.Rect(ax - cw + 1, ay - ch + 1, ax, ay) + p.Rect(ax + 1, ay + 1, ax + cw, ay + ch) -
        p.Rect(ax + 1, ay - ch + 1, ax + cw, ay) - p.Rect(ax - cw + 1, ay + 1, ax, ay + ch);
    negate = kind == 6;
  } else {
    const bool vertical = kind == 0 || kind == 1;
    const int32_t s1 = vertical ? height : width;
    // The third size takes part for the triples. For a pair s1 stands in its place, which cannot
    // change the minimum.
    const int32_t unit = std::min({s1, s2, kind == 1 || kind == 3 ? s3 : s1});
    const int32_t u = sc(unit);
    const int32_t q1 = s1 / unit * u, q2 = s2 / unit * u, q3 = (kind == 1 || kind == 3) ? s3 / unit * u : 0;
    const int32_t c = sc(vertical ? width : height);
    // Along the split axis: [lo, hi] rectangles; across it: the cross range.
    const auto rect = [&](int32_t lo, int32_t hi) {
      return vertical ? p.Rect(ax - c + 1, lo, ax, hi) : p.Rect(lo, ay - c + 1, hi, ay);
    };
    // The anchor is the last row or column of the first rectangle, and the others follow directly
    // after it.
    const int32_t a = vertical ? ay : ax;
    d = m1 * rect(a - q1 + 1, a) - m2 * rect(a + 1, a + q2);
    if (q3 > 0) d += m3 * rect(a + q2 + 1, a + q2 + q3);
    negate = kind == 5;
  }
  int64_t e = d * w.norm;
  // The sign turns before the shift, as in the mirrored classes, because a right shift rounds down
  // and not toward zero.
  if (negate) e = -e;
  return ResponseBin(((e >> shift) * w.areaFactor) >> 10);
}

TEST(RivetFeatureTest, AgreesWithPixelSumsOnSeededFeatures) {
  Picture p(120, 120);
  std::mt19937 rng(91);
  for (uint8_t& v : p.pixels) v = static_cast<uint8_t>(rng() % 256);
  p.Integrate();
  const std::array<int16_t, 96> t = RowTable();
  const int32_t sizes[] = {1, 2, 4, 8};
  const auto pick = [&] { return sizes[rng() % 4]; };
  int checked = 0;
  for (int n = 0; n < 20000; ++n) {
    const int kind = static_cast<int>(rng() % 7);
    const int32_t width = pick(), height = pick(), s2 = pick(), s3 = pick();
    // Anchor far enough inside that every read at scale <= 2 stays inside.
    const int32_t x = 17 + static_cast<int32_t>(rng() % 6), y = 17 + static_cast<int32_t>(rng() % 6);
    // Scale runs from 1 to 2. In the worst case the anchor lies at 22 x 2 + 19 = 63 and two sizes
    // of 8 add 32, so reads end at 95 of 120.
    const int32_t scale = 1024 + static_cast<int32_t>(rng() % 1025);
    // The area factor undoes the growth of the rectangles: 1024 at scale 1024, and 256, a quarter,
    // at scale 2048, where each rectangle has four times the pixels.
    const FeatureWindow w = p.Window(scale, static_cast<int32_t>((1 << 30) / (int64_t{scale} * scale)),
                                     8 + static_cast<int32_t>(rng() % 121), static_cast<int32_t>(rng() % 20),
                                     static_cast<int32_t>(rng() % 20));
    std::unique_ptr<RivetFeature> f;
    int32_t m1 = 0, m2 = 0, m3 = 0, shift = 0;
    switch (kind) {
      case 0: case 2: case 5: {
        // The weight accessors belong to the derived type, so the feature is built through that
        // pointer. They must be read before the move, which leaves the pointer empty.
        std::unique_ptr<RivetFeatureTwoAdjacent> two;
        if (kind == 0) two = std::make_unique<RivetFeatureVertical2Adjacent>(x, y, width, height, s2, t.data(), 1);
        if (kind == 2) two = std::make_unique<RivetFeatureHorizontal2Adjacent>(x, y, width, height, s2, t.data(), 1);
        if (kind == 5)
          two = std::make_unique<RivetFeatureHorizontal2AdjacentMrr>(x, y, width, height, s2, t.data(), 1);
        m1 = two->WeightA(), m2 = two->WeightB(), shift = two->NormShift();
        f = std::move(two);
        break;
      }
      case 1: case 3: {
        std::unique_ptr<RivetFeatureThreeAdjacent> three;
        if (kind == 1)
          three = std::make_unique<RivetFeatureVertical3Adjacent>(x, y, width, height, s2, s3, t.data(), 1);
        else
          three = std::make_unique<RivetFeatureHorizontal3Adjacent>(x, y, width, height, s2, s3, t.data(), 1);
        // The triple has no accessor for the middle weight in use here, so it is taken as WeightAB
        // less the first weight.
        m1 = three->WeightA(), m2 = three->WeightAB() - m1, m3 = three->WeightC(), shift = three->NormShift();
        f = std::move(three);
        break;
      }
      default: {
        std::unique_ptr<RivetFeatureCheckerboard> c;
        if (kind == 4) c = std::make_unique<RivetFeature4Adjacent>(x, y, width, height, t.data(), 1);
        else c = std::make_unique<RivetFeature4AdjacentMrr>(x, y, width, height, t.data(), 1);
        shift = c->NormShift();
        f = std::move(c);
      }
    }
    const int32_t expected = ReferenceBin(p, w, kind, x, y, width, height, s2, s3, m1, m2, m3, shift);
    ASSERT_EQ(f->ComputeBin(w), expected) << "case " << n << " " << f->GetName();
    ++checked;
  }
  EXPECT_EQ(checked, 20000);
}

}  // namespace
}  // namespace Calder
