// Edge cases of the pixel arithmetic, normalisation, statistics,
// equalisation, conversion and utility operations, as tables of what an
// operation gives next to what it must give.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/Allocation.h"
#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/PixelUtilities.h"
#include "imaging-toolkit/SegmentationRecords.h"

namespace {

using namespace Nuvx;

// Gives the image its size and fills it row by row. The values are written without a bounds check,
// so there must be no more than widthA x heightA of them, and each must fit T.
template <class T>
void setPixels(ImageT<T>& imageA, int widthA, int heightA, std::initializer_list<double> valuesA) {
  imageA.create(widthA, heightA);
  int i = 0;
  for (double v : valuesA) imageA.data()[i++] = T(v);
}

template <class T>
std::string pixels(const ImageT<T>& imageA) {
  // The whole buffer is printed whatever the ROI, so a row also shows which pixels an operation
  // left alone. Going through double makes bytes print as numbers instead of characters, and the
  // stream's default six significant digits decide how finely two results are told apart.
  std::ostringstream text;
  for (int i = 0; i < imageA.count(); ++i) text << (i ? " " : "") << double(imageA.data()[i]);
  return text.str();
}

// Uses the same format as pixels(), so results and expected texts can be compared as strings. A
// negative zero stays visible as "-0".
std::string numbers(std::initializer_list<double> valuesA) {
  std::ostringstream text;
  bool first = true;
  for (double v : valuesA) text << (first ? "" : " ") << v, first = false;
  return text.str();
}

// One table line. The operation is kept as a function and runs when check() reaches the row, while
// the expected text is built with the table.
struct Row {
  const char* what;
  std::function<std::string()> observed;
  std::string expected;
};

// EXPECT and not ASSERT, so one wrong row does not hide those after it; the row's text names it in
// the failure.
void check(const std::vector<Row>& rowsA) {
  for (const Row& row : rowsA) EXPECT_EQ(row.observed(), row.expected) << row.what;
}

// Grey levels 0..255 of the log stretch for a 4-pixel image about its mean.
std::string logStretch(float xA) {
  // A fresh image for each call, since the stretch works in place. The text holds the returned x,
  // a bar, then the four pixels.
  ImageT<uchar> image;
  setPixels(image, 4, 1, {40, 80, 120, 160});
  const float result = image.stretchContrastLog(xA);
  std::ostringstream text;
  text << result << " | " << pixels(image);
  return text.str();
}

TEST(ImageOpsEdges, ArithmeticAndGreyLevelTable) {
  // Mean 100; below 60, above 140: room (60 - 1) / 20 = 2.95, (255 - 140 - 1) / 20 = 5.7, so s = 5.7.
  const double s = 5.7;
  // Turns an exponent e into the x that the stretch returns, x = e / 2, printed as a float so that
  // it has the same digits as the observed text. The exponents in the table solve gain = s (10^e -
  // 1) / 9 for e: gain 1 gives log10(9 / 5.7 + 1) = 0.411, so x is about 0.206.
  auto half = [](double eA) {
    std::ostringstream text;
    text << float(0.5 * eA);
    return text.str();
  };
  // 5.7 x 99 / 9 = 62.7.
  const double gain1 = s * (std::pow(10.0, 2.0) - 1.0) / 9.0;  // x = 1: e = 2
  // The stretch turns about the mean, so 100 would stay 100. With gain 62.7, 80 goes to 5016 -
  // 6170 = -1154 and is clamped to 0, and 120 goes to 7524 - 6170 = 1354 and is clamped to 255.
  auto stretched = [&](double vA) { return std::trunc(std::clamp(vA * gain1 + (1.0 - gain1) * 100.0, 0.0, 255.0)); };
  check({
    {"stretchToRange on a constant image",
     [] {
       // Maximum and minimum are equal here, so a plain division by their difference would be 0 /
       // 0; the low end is expected instead.
       ImageT<float> f(3, 2, 7.0f);
       f.stretchToRange(0.0f, 255.0f);
       return pixels(f);
     },
     "0 0 0 0 0 0"},
    {"stretchToRange 10..20",
     [] {
       ImageT<float> f;
       setPixels(f, 3, 1, {10, 15, 20});
       f.stretchToRange(0.0f, 255.0f);
       return pixels(f);
     },
     "0 127.5 255"},
    {"stretchTo255 0..1000 truncates",
     [] {
       // 500 maps to 127.5, which an int image stores as 127; the float row above keeps the half.
       ImageT<int> g;
       setPixels(g, 3, 1, {0, 500, 1000});
       g.stretchTo255();
       return pixels(g);
     },
     "0 127 255"},
    {"addScalar: a whole-image ROI visits all, a smaller one only itself",
     [] {
       ImageT<float> f(3, 1, 1.0f);
       f.addScalar(2.0f);
       // The ROI is now the middle pixel alone: the first call made all three 3, the second lifts
       // this one to 13.
       f.setRoi(1, 0, 1, 0);
       f.addScalar(10.0f);
       return pixels(f);
     },
     "3 13 3"},
    {"addImage with itself doubles the working region",
     [] {
       ImageT<int> g;
       setPixels(g, 3, 1, {1, 2, 3});
       g.setRoi(0, 0, 1, 0);
       // Source and destination are the same buffer, so each pixel must be read before it is
       // overwritten. The third pixel lies outside the ROI and stays 3.
       g.addImage(g);
       return pixels(g);
     },
     "2 4 3"},
    {"divideByScalar truncates toward zero; a NaN or infinite quotient gives 0",
     [] {
       ImageT<int> g;
       setPixels(g, 2, 1, {-3, 7});
       g.divideByScalar(2.0f);
       const std::string halves = pixels(g);
       // -3 / 0 is minus infinity and 0 / 0 is NaN; neither has an int value, so both must be
       // caught before the conversion.
       setPixels(g, 2, 1, {-3, 0});
       g.divideByScalar(0.0f);
       return halves + " | " + pixels(g);
     },
     "-1 3 | 0 0"},
    {"contrastMeasure kind 2 (min 50, max 150), all zero, unknown kinds",
     [] {
       ImageT<int> g;
       setPixels(g, 3, 1, {50, 100, 150});
       ImageT<int> zeros(3, 1);
       ImageT<uchar> black(2, 2);
       // (150 - 50) / (150 + 50) = 0.5. On an all-zero image that quotient would be 0 / 0, so 0 is
       // expected there.
       return numbers({g.contrastMeasure(2), zeros.contrastMeasure(2), black.contrastMeasure(2), g.contrastMeasure(4),
                       g.contrastMeasure(-1)});
     },
     "0.5 0 0 0 0"},
    {"accumulateHistogram of 300 in 256 bins",
     [] {
       ImageT<int> g;
       setPixels(g, 2, 1, {300, 4});
       HistogramT<int> counts;
       // 300 has no bin: it is reported and left out of the total, which therefore counts the 4
       // alone. The null call after it must neither crash nor add anything.
       const auto printed = toolkit_testing::capture([&] { g.accumulateHistogram(&counts); });
       g.accumulateHistogram(nullptr);
       return printed.err + numbers({counts.total(), double(counts.counts()[4])});
     },
     "index = 300\n1 1"},
    {"stretchContrastLog x = 0: gain 0, every pixel the mean", [] { return logStretch(0.0f); }, "0 | 100 100 100 100"},
    {"stretchContrastLog x = -1.5: unchanged, the x of gain max(s / 4, 1)", [] { return logStretch(-1.5f); },
     half(std::log10(9.0 * (s * 0.25) / s + 1.0)) + " | 40 80 120 160"},
    {"stretchContrastLog x = -3: unchanged", [] { return logStretch(-3.0f); },
     half(std::log10(9.0 / s + 1.0)) + " | 40 80 120 160"},
    {"stretchContrastLog x = 1: gain s (10^2 - 1) / 9, clamped", [] { return logStretch(1.0f); },
     "1 | " + numbers({stretched(40), stretched(80), stretched(120), stretched(160)})},
    {"invertImage over the ROI",
     [] {
       ImageT<uchar> b;
       setPixels(b, 3, 1, {0, 10, 255});
       // Inverting the first pixel would give 255, so the leading 0 in the result shows that it
       // was left out.
       b.setRoi(1, 0, 2, 0);
       return pixels(b.invertImage());
     },
     "0 245 0"},
    {"equalizeGlobal ignores the ROI",
     [] {
       ImageT<uchar> b;
       setPixels(b, 4, 1, {0, 0, 9, 9});
       // The ROI is a single pixel, yet all four change: half of the pixels are 0, giving 127, and
       // all are at most 9, giving 255.
       b.setRoi(0, 0, 0, 0);
       b.equalizeGlobal();
       return pixels(b);
     },
     "127 127 255 255"},
  });
}

// Equalisation by tiles and by a sliding window, with what each leaves of the ROI. A constant tile
// maps to 255, because its one occupied bin holds the full share, so any pixel still at 5 was not
// processed.
TEST(ImageOpsEdges, TilesAndWindows) {
  // A 100-wide ROI with tile 30: tile columns at 0, 30 and 60; the last 10 columns stay.
  ImageT<uchar> b(100, 30, 5);
  b.equalizeTiles(30);
  for (int x = 0; x < 100; ++x) ASSERT_EQ(*b.pixel(x, 0), x < 90 ? 255 : 5) << x;
  // The tiles must not leave their own rectangle behind as the ROI: it is the whole width again
  // afterwards.
  EXPECT_TRUE(b.roiActive());
  EXPECT_EQ(b.roiX1(), 99);

  // Without an active ROI the whole image is tiled (the ROI ends whole and active).
  ImageT<uchar> free(4, 4, 5);
  free.clearRoiFlag();
  free.equalizeTiles(2);
  // Sixteen times "255" with fifteen spaces is 63 characters, so the replacement covers the whole
  // filler string and the literal is the expected text.
  EXPECT_EQ(pixels(free), std::string(4 * 16 - 1, ' ').replace(0, 63, "255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255"));
  EXPECT_TRUE(free.roiActive() && free.roiIsWhole());

  // A side below 1 processes nothing (and ends).
  ImageT<uchar> same(3, 3, 5);
  // A side of 0 would never advance from tile to tile, and a negative one would step backwards.
  same.equalizeTiles(0);
  same.equalizeTiles(-4);
  EXPECT_EQ(*same.pixel(1, 1), 5);

  // equalizeLocal keeps the pixels outside the ROI and the ROI itself.
  ImageT<uchar> local;
  setPixels(local, 4, 1, {7, 1, 2, 9});
  local.setRoi(1, 0, 2, 0);
  // Each result is the share of the window at or below the pixel: 1 is the lowest of three, 255 /
  // 3 = 85, and 2 is the second, 170. The windows reach outside the ROI to 7 and 9, and they read
  // the original pixels: had the 85 already replaced the 1, the 2 would be lowest in its window
  // and give 85.
  local.equalizeLocal(3);
  EXPECT_EQ(pixels(local), "7 85 170 9");  // windows {7, 1, 2} and {1, 2, 9}
  EXPECT_EQ(local.roiX0(), 1);
  EXPECT_EQ(local.roiX1(), 2);
}

// Conversions between pixel types, copies of regions, and the statistics over a mask or ROI. Many
// rows turn on whether an operation follows the ROI or the whole buffer.
TEST(ImageOpsEdges, ConversionsAndRegionCopies) {
  check({
    {"8-bit to int into an int image of the same count keeps its buffer",
     [] {
       ImageT<uchar> b(20, 10, 3);
       ImageT<int> g(10, 20);
       // Both shapes hold 200 pixels, so the conversion can change the dimensions and keep the
       // memory. Comparing the pointers shows that it did.
       const int* before = g.data();
       b.convertTo(g);
       return numbers({double(g.width()), double(g.height()), double(g.data() == before), double(g.data()[0])});
     },
     "20 10 1 3"},
    {"int to 8-bit keeps the low eight bits",
     [] {
       ImageT<int> g;
       // In eight bits -1 is 255, 256 is 0 and 300 is 300 - 256 = 44: the values wrap and are not
       // clamped.
       setPixels(g, 5, 1, {-1, 255, 256, 511, 300});
       ImageT<uchar> b;
       g.convertTo(b);
       return pixels(b);
     },
     "255 255 0 255 44"},
    {"float to GREY8: truncated, low eight bits; NaN and infinities 0",
     [] {
       ImageT<float> f;
       setPixels(f, 6, 1, {-1.5, 256.7, 300.7, NAN, INFINITY, -1e30});
       ImageT<GREY8> g;
       f.convertTo(g);
       // The member conversion and the free function must give the same bytes, including for
       // values that no int can hold.
       ImageT<uchar> b;
       convertFloatToByte(f, b);
       return pixels(g) + " | " + pixels(b);
     },
     "255 0 44 0 0 0 | 255 0 44 0 0 0"},
    {"float to int: NaN and infinities 0",
     [] {
       ImageT<float> f;
       // Truncation is toward zero, so -2.7 gives -2 and not -3.
       setPixels(f, 4, 1, {-2.7, NAN, -INFINITY, 3.9});
       ImageT<int> g;
       f.convertTo(g);
       return pixels(g);
     },
     "-2 0 0 3"},
    {"a region-only conversion into a new buffer starts at 0 outside the ROI",
     [] {
       ImageT<uchar> b(3, 2, 9);
       b.setRoi(1, 1, 2, 1);
       ImageT<float> f(5, 5, 4.0f);
       // The 5 x 5 target takes the source's 3 x 2 size, and its old 4s must not show through
       // outside the ROI. The ROI and its active flag come along with the pixels.
       b.convertTo(f);
       return pixels(f) + " | " + numbers({double(f.roiX0()), double(f.roiY0()), double(f.roiActive())});
     },
     "0 0 0 0 9 9 | 1 1 1"},
    {"subtract from itself zeroes the working region",
     [] {
       ImageT<float> f(3, 1, 4.0f);
       f.setRoi(0, 0, 1, 0);
       f.subtract(f);
       return pixels(f);
     },
     "0 0 4"},
    {"meanInMask of floats: whole buffer; no mask byte gives 0",
     [] {
       ImageT<float> f;
       setPixels(f, 3, 1, {1, 2, 6});
       // This ROI holds one pixel, which the mask excludes. The expected mean (2 + 6) / 2 = 4 can
       // therefore come only from the whole buffer.
       f.setRoi(0, 0, 0, 0);
       ImageT<uchar> mask;
       setPixels(mask, 3, 1, {0, 1, 1});
       ImageT<uchar> none(3, 1);
       return numbers({f.meanInMask(mask), f.meanInMask(none)});
     },
     "4 0"},
    {"normaliseRange: constant gives low; 0, 5, 10 give 1, 128, 255",
     [] {
       ImageT<float> c(2, 2, 3.0f);
       // The high end is the first argument and the low end the second. 5 is halfway, 1 + 0.5 x
       // 254 = 128.
       c.normaliseRange(255.0f, 1.0f);
       ImageT<float> f;
       setPixels(f, 3, 1, {0, 5, 10});
       f.normaliseRange(255.0f, 1.0f);
       return pixels(c) + " | " + pixels(f);
     },
     "1 1 1 1 | 1 128 255"},
    {"normaliseLogRange of 0 and e - 1",
     [] {
       ImageT<float> f;
       setPixels(f, 2, 1, {0, std::exp(1.0) - 1.0});
       // Again high before low. The two pixels are the minimum and the maximum, so they must land
       // on the ends of the range.
       f.normaliseLogRange(1.0f, 0.0f);
       return pixels(f);
     },
     "0 1"},
    {"divideBy 2, allocate width 0, assignCopy 3 x 2",
     [] {
       ImageT<float> f(2, 1, 3.0f);
       f.divideBy(2.0f);
       ImageT<uchar> empty(2, 2);
       // One zero side is enough to make the image empty, although the height asked for is 5.
       empty.allocate(0, 5);
       const uchar source[] = {1, 2, 3, 4, 5, 6};
       ImageT<uchar> copy;
       // assignCopy also sets the ROI to the whole new image and makes it active; its last corner
       // is inclusive, (2, 1) for 3 x 2.
       copy.assignCopy(3, 2, source);
       return pixels(f) + " | " + numbers({double(empty.count()), double(empty.width())}) + " | " + pixels(copy) +
              " | " +
              numbers({double(copy.roiX0()), double(copy.roiY0()), double(copy.roiX1()), double(copy.roiY1()),
                       double(copy.roiActive())});
     },
     "1.5 1.5 | 0 0 | 1 2 3 4 5 6 | 0 0 2 1 1"},
    {"assignCopy without memory throws -1 after the fatal text",
     [] {
       ImageT<uchar> copy;
       const uchar source[] = {1, 2};
       // Armed after the image and the source exist, so that the failure falls on the allocation
       // inside assignCopy.
       failAllocationAfter(1);
       const auto result = toolkit_testing::capture([&] { copy.assignCopy(2, 1, source); });
       // Switched off again at once, or the strings and images of later rows could run into it.
       // The image must be left with a count of 0.
       failAllocationAfter(0);
       return result.err + result.thrown + " " + std::to_string(copy.count());
     },
     "\n*** Fatal: unable to allocate 2 elements ***\nint -1 0"},
    {"sumScannedRegion of a 4 x 4 image of ones: ROI (1,1)-(2,2), then flag clear",
     [] {
       ImageT<float> f(4, 4, 1.0f);
       f.setRoi(1, 1, 2, 2);
       const float inRoi = f.sumScannedRegion();
       // Clearing the flag keeps the corners: sumScannedRegion goes over to all 16 pixels, while
       // sumInRoi still adds the four inside.
       f.clearRoiFlag();
       return numbers({inRoi, f.sumScannedRegion(), f.sumInRoi(), f.sum()});
     },
     "4 16 4 16"},
    {"mean with a flag set over the whole image uses all pixels",
     [] {
       ImageT<float> f;
       setPixels(f, 2, 1, {1, 4});
       return numbers({f.mean()});
     },
     "2.5"},
    {"byte variance of 0, 2, 4, 6 and of a constant; mean of an inverted ROI",
     [] {
       ImageT<uchar> b;
       setPixels(b, 4, 1, {0, 2, 4, 6});
       float mean = 0.0f;
       // The mean is 3 and the squared deviations 9, 1, 1 and 9 add up to 20; divided by 4 this is
       // 5.
       const float variance = b.varianceAndMean(mean);
       ImageT<uchar> c(3, 3, 7);
       float constantMean = 0.0f;
       const float constantVariance = c.varianceAndMean(constantMean);
       // The first corner lies beyond the last, so the region has no pixels and the mean must be
       // 0, not 0 / 0.
       c.setRoi(2, 2, 1, 1);
       return numbers({mean, variance, constantMean, constantVariance, c.meanInRoi()});
     },
     "3 5 7 0 0"},
    {"deviationAsymmetry of 0, 0, 0, 4",
     [] {
       ImageT<float> f;
       setPixels(f, 4, 1, {0, 0, 0, 4});
       return numbers({std::round(f.deviationAsymmetry() * 1000.0f) / 1000.0});
     },
     "0.333"},
    {"boundingBoxAbove: above every pixel, then around two",
     [] {
       ImageT<float> f;
       setPixels(f, 3, 3, {0, 0, 0, 0, 5, 0, 0, 0, 6});
       // With no pixel above the limit the ROI is left inverted, from (width, height) to (0, 0),
       // yet active. A caller must test for x0 > x1 before using it. The second call still
       // searches the whole image.
       f.boundingBoxAbove(9.0f);
       const std::string none = numbers({double(f.roiX0()), double(f.roiY0()), double(f.roiX1()),
                                         double(f.roiY1()), double(f.roiActive())});
       f.boundingBoxAbove(1.0f);
       return none + " | " + numbers({double(f.roiX0()), double(f.roiY0()), double(f.roiX1()), double(f.roiY1())});
     },
     "3 3 0 0 1 | 1 1 2 2"},
    {"copyOutsideRoi: ROI (2,2)-(5,5) on 10 x 10 copies 84 pixels; full-width rows 10..20",
     [] {
       ImageT<uchar> src(10, 10, 1), dst(10, 10, 0);
       src.setRoi(2, 2, 5, 5);
       src.copyOutsideRoi(dst);
       int copied = 0;
       // The source is all ones and the target all zeros, so the sum counts the copied pixels: 100
       // - 4 x 4 = 84.
       for (int i = 0; i < 100; ++i) copied += dst.data()[i];
       ImageT<uchar> tall(4, 30, 1), out(4, 30, 0);
       // A full-width ROI has nothing to its left or right, so whole rows are copied or skipped:
       // rows 10 to 20 are 11 rows, and 30 - 11 = 19 remain.
       tall.setRoi(0, 10, 3, 20);
       tall.copyOutsideRoi(out);
       int rows = 0;
       for (int y = 0; y < 30; ++y) rows += *out.pixel(0, y);
       return numbers({double(copied), double(out.width()), double(out.height()), double(rows)});
     },
     "84 4 30 19"},
    {"copyRoiFrom: the source ROI's block to the destination's ROI origin",
     [] {
       ImageT<uchar> src;
       setPixels(src, 3, 2, {1, 2, 3, 4, 5, 6});
       src.setRoi(1, 0, 2, 1);
       ImageT<uchar> dst(3, 3);
       dst.setRoi(0, 1, 2, 2);
       // The block copied is the source's 2 x 2 region, 2 3 over 5 6. The destination's ROI is 3
       // wide but gives only the origin, so its last column stays 0. Both scan positions are then
       // expected on the first pixel of their ROI.
       dst.copyRoiFrom(src);
       return pixels(dst) + " | " +
              numbers({double(src.scanPos() == src.pixel(1, 0)), double(dst.scanPos() == dst.pixel(0, 1))});
     },
     "0 0 0 2 3 0 5 6 0 | 1 1"},
    {"matchSize keeps an equal size, zeroes another",
     [] {
       ImageT<float> f(2, 2, 3.0f);
       ImageT<uchar> same(2, 2), other(1, 3);
       f.matchSize(same);
       const std::string kept = pixels(f);
       // A different shape gives a fresh zeroed buffer: the 3s must not survive in the three
       // pixels of the 1 x 3 image.
       f.matchSize(other);
       return kept + " | " + pixels(f);
     },
     "3 3 3 3 | 0 0 0"},
  });
}

// Float values used as bin numbers, sums under a mask, and the small helpers for colours,
// rounding, coordinates, buffers and ROIs.
TEST(ImageOpsEdges, HistogramsMasksAndUtilities) {
  check({
    {"float equalize: 7.9 everywhere gives 255",
     [] {
       ImageT<float> f(3, 2, 7.9f);
       // 7.9 is truncated to bin 7, which then holds the full share of 1.
       f.equalize();
       return pixels(f);
     },
     "255 255 255 255 255 255"},
    {"float equalize: -1.5 prints both messages and becomes 0; -0.5 counts in bin 0",
     [] {
       ImageT<float> f;
       setPixels(f, 2, 1, {-1.5, -0.5});
       // -1.5 truncates to -1, which has no bin, and is reported once when counted and once when
       // looked up. -0.5 truncates to 0; it is the only sample counted, so its share is 1 and it
       // becomes 255.
       const auto printed = toolkit_testing::capture([&] { f.equalize(); });
       return printed.err + " | " + pixels(f);
     },
     "index = -1\nWrong index in HISTOGRAM::Get_CDF | 0 255"},
    {"float addImage of -1.0, 0.5 and 255.9",
     [] {
       ImageT<float> f;
       setPixels(f, 3, 1, {-1.0, 0.5, 255.9});
       HistogramT<int> counts;
       const auto printed = toolkit_testing::capture([&] { counts.addImage(f); });
       return printed.err + numbers({double(counts.counts()[0]), double(counts.counts()[255]), counts.total()});
     },
     "index = -1\n1 1 2"},
    {"suppressBelowPercentile 0: below the top occupied bin 0, above 255 255",
     [] {
       ImageT<float> f;
       setPixels(f, 4, 1, {3, 10, 10.5, 300});
       // 300 does not count as an occupied bin, so the top one is bin 10, and 10.5 falls into it
       // too. The 3 below it becomes 0, both values in it stay as they are, and 300 is cut to 255.
       f.suppressBelowPercentile(0.0f);
       return pixels(f);
     },
     "0 10 10.5 255"},
    {"maskedCountInRoi: a 3 x 2 ROI over a full mask; maskedMeanVariance without mask bytes",
     [] {
       ImageT<uchar> image(9, 5, 4), mask(9, 5, 1), none(9, 5);
       image.setRoi(2, 1, 4, 2);
       // Starts at -1 so that the 0 in the result shows the mean was written even with no pixel
       // under the mask.
       float mean = -1.0f;
       const float variance = image.maskedMeanVariance(none, mean);
       float maskedMean = 0.0f;
       const float deviation = image.maskedStdDevInRoi(mask, maskedMean);
       return numbers({double(image.maskedCountInRoi(mask)), variance, mean, deviation, maskedMean});
     },
     "6 0 0 0 4"},
    {"nonZeroCentroid of a region without non-zero pixels is its centre",
     [] {
       ImageT<uchar> b(6, 6);
       b.setRoi(1, 2, 4, 3);
       float x = 0.0f, y = 0.0f;
       // No non-zero pixel yet, so the answer is the middle of the inclusive corners: (1 + 4) / 2
       // and (2 + 3) / 2. Once one pixel is set, its own position must replace it.
       b.nonZeroCentroid(x, y);
       *b.pixel(4, 3) = 1;
       float x2 = 0.0f, y2 = 0.0f;
       b.nonZeroCentroid(x2, y2);
       return numbers({x, y, x2, y2});
     },
     "2.5 2.5 4 3"},
    {"float contrast: kind 3 with reference 0 gives the plain sum; unknown kinds 0",
     [] {
       ImageT<float> f;
       setPixels(f, 2, 1, {1, -3});
       // 4 is |1| + |-3|; a signed sum would be -2. Kind 2, which the int image above does
       // measure, gives 0 for floats.
       return numbers({f.contrastMeasure(3, 0.0f), f.contrastMeasure(9, 1.0f), f.contrastMeasure(2)});
     },
     "4 0 0"},
    {"labelToColour",
     [] {
       std::string text;
       for (std::uint32_t label : {1u, 2u, 4u, 7u, 8u, 9u, 1u << 24}) {
         // The channels start at 1, so one that labelToColour failed to write would show up as a
         // 1.
         ColorRGB<GREY8> colour(GREY8(1), GREY8(1), GREY8(1));
         // The lowest three bits of the label put 128 into red, green and blue in turn, and the
         // next bit adds 64 to red: 8 gives 64 and 9 = 8 + 1 gives 192. Bit 24 comes round to the
         // same red as bit 0.
         labelToColour(label, colour);
         text += numbers({double(colour.red), double(colour.green), double(colour.blue)}) + ";";
       }
       return text;
     },
     "128 0 0;0 128 0;0 0 128;128 128 128;64 0 0;192 0 0;128 0 0;"},
    {"setGrey, clear, roundHalfAway, compareFloats, clampWindow",
     [] {
       ColorRGB<GREY8> colour;
       // 300.7 is truncated to 300 and keeps its low eight bits, 300 - 256 = 44. It is saved
       // before clear() sets the channels to 0.
       colour.setGrey(300.7);
       const double grey = colour.green;
       colour.clear();
       int small = 1, large = 40;
       float smallScale = 0.0f, largeScale = 0.0f;
       // A window of 1 is raised to 2 and one of 40 is cut to 20. In both cases the scale comes
       // out as a quarter of the window, 0.5 and 5.
       clampWindow(small, smallScale, 31, 20);
       clampWindow(large, largeScale, 31, 20);
       // -0.4 rounds to a negative zero, hence the "-0" in the expected text. A NaN compares as
       // equal, giving 0.
       return numbers({grey, double(colour.blue), roundHalfAway(2.5f), roundHalfAway(-2.5f), roundHalfAway(-0.4f),
                       double(compareFloats(1, 2)), double(compareFloats(NAN, 1)), double(small), smallScale,
                       double(large), largeScale});
     },
     "44 0 3 -3 -0 -1 0 2 0.5 20 5"},
    {"copyImageOut reuses a buffer of the right size and replaces another",
     [] {
       ImageT<uchar> b(2, 2, 9);
       uchar* buffer = new uchar[4];
       // Kept for comparing addresses; it is not read through, since the buffer may have been
       // replaced.
       uchar* const first = buffer;
       int w = 2, h = 2;
       copyImageOut(b, buffer, w, h);
       const bool reused = buffer == first;
       // The buffer still has four bytes; the false width alone makes the sizes differ. The call
       // must then set the width back to 2 and point buffer at the new memory.
       w = 5;
       copyImageOut(b, buffer, w, h);
       const std::string result = numbers({double(reused), double(w), double(h), double(buffer[3])});
       // The caller owns whichever buffer came back and releases it with delete[].
       delete[] buffer;
       return result;
     },
     "1 2 2 9"},
    {"float coordinates: from int, +=, float + int",
     [] {
       Coord2D<float> a(Coord2D<int>(2, -3));
       // 2 + 0.5 and -3 + 0.25; adding the int point then gives a new value and leaves a as it is.
       a += Coord2D<float>(0.5f, 0.25f);
       const Coord2D<float> b = a + Coord2D<int>(1, 1);
       return numbers({a.x, a.y, b.x, b.y});
     },
     "2.5 -2.75 3.5 -1.75"},
    {"ROI helpers: setRoiFromTwo, rowSkip, scanFrom",
     [] {
       ImageT<uchar> b(10, 8);
       // The ROI starts at (2, 2) whatever the arguments, and its end is cut to the image: 20
       // becomes 9, while 5 fits.
       b.setRoiFromTwo(20, 5);
       // The position counts from the image's corner and not the ROI's: 1 x 10 + 3 = 13. The row
       // skip is what the ROI's 8 columns leave of a row of 10.
       const uchar* at = b.scanFrom(3, 1);
       return numbers({double(b.roiX0()), double(b.roiY0()), double(b.roiX1()), double(b.roiY1()),
                       double(b.rowSkip()), double(at - b.data())});
     },
     "2 2 9 5 2 13"},
  });
}

// A padded image may use memory that belongs to someone else. Assigning to it writes into that
// memory when the pixel count matches and otherwise moves to a buffer of its own.
TEST(ImageOpsEdges, PadAssignFromAByteImage) {
  // Borrowing a buffer of the same count: converted in place, still borrowed.
  std::vector<int> owner(6, -7);
  ImagePadT<int> pad;
  pad.borrow(owner.data(), 3, 2, 0.0f);
  // 2 x 3 has the same six elements as the borrowed 3 x 2, so just the shape changes.
  ImageT<uchar> bytes(2, 3, 200);
  pad.assignFrom(bytes);
  EXPECT_EQ(pad.data(), owner.data());
  EXPECT_EQ(pad.ownsBuffer(), 0);
  EXPECT_EQ(owner[5], 200);
  EXPECT_EQ(pad.width(), 2);
  // Another count: the borrowed buffer is let go untouched, a new one owned.
  ImagePadT<uchar> padded;
  padded.resize(4, 4, 2.5f);
  pad.assignFrom(padded);
  EXPECT_NE(pad.data(), owner.data());
  EXPECT_EQ(pad.ownsBuffer(), 1);
  // The pad value comes from the source image; the borrowed one was 0.
  EXPECT_EQ(pad.padValue(), 2.5f);
  EXPECT_EQ(pad.count(), 16);
  // The 200 is from the first assignment; the second must not have written here.
  EXPECT_EQ(owner[0], 200);
}

// Default values of the work records, and what resetRange() puts back.
TEST(ImageOpsEdges, WorkRecordsStartAsListed) {
  RidgeFilterRecord ridge;
  EXPECT_EQ(ridge.responseScale, 6.0f);
  EXPECT_EQ(ridge.outputHigh, 255);
  ImageT<float> source;
  ridge.setSource(&source, 1.5f);
  ridge.filterVariant = 1;
  ridge.outputHigh = 9;
  // Puts the variant and the output range back to their defaults but keeps the source image and
  // its scale, so a record can be used again on the same source.
  ridge.resetRange();
  EXPECT_EQ(ridge.sourceImage, &source);
  EXPECT_EQ(ridge.filterScale, 1.5f);
  EXPECT_EQ(ridge.filterVariant, 0);
  EXPECT_EQ(ridge.outputHigh, 255);
  EXPECT_EQ(ridge.outputLow, 0);
  DispatcherOptions options;
  EXPECT_EQ(numbers({options.high, options.fraction, options.offset, options.quarter, double(options.kind)}),
            "255 0.5 0 0.25 -1");
  DispatcherContext context;
  EXPECT_EQ(context.output.kind(), 1);
  EXPECT_TRUE(context.floatMaps[6].isEmpty());
  // No expectation follows: the lines show that the record can be filled, with pads it owns
  // through unique_ptr, and then destroyed at the end of the test.
  BlockFeatureRecord block;
  block.padded.push_back(std::make_unique<ImagePadT<int>>());
  block.padded.back()->resize(3, 3, 0.0f);
  block.maps[0].create(2, 2);
}

}  // namespace
