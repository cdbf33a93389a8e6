// Connected components: labels against scipy.ndimage.label (4- and
// 8-connected) on random masks, ROI rectangles and awkward shapes; the
// component table; the mask score; the stand-alone labelling routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/ConnectedComponents.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/LabellingRoutines.h"

namespace {

using namespace Nuvx;

// Per case "w h connectivity | pixels": prints the labels in row-major order.
const char* const labelReferenceC = R"(
import sys
import numpy as np
from scipy import ndimage
for line in sys.stdin:
    head, pixels = line.split("|")
    w, h, conn = (int(v) for v in head.split())
    m = np.array(pixels.split(), dtype=np.int32).reshape(h, w) != 0
    labels, _ = ndimage.label(m, structure=ndimage.generate_binary_structure(2, 1 if conn == 4 else 2))
    print(" ".join(str(v) for v in labels.ravel()))
)";

// '#' set, anything else 0.
std::unique_ptr<ImageT<uchar>> maskFrom(const std::vector<std::string>& rowsA) {
  // The first row sets the width for the whole mask, so rowsA must not be empty and no row may be
  // shorter than the first.
  const int w = int(rowsA[0].size()), h = int(rowsA.size());
  auto mask = std::make_unique<ImageT<uchar>>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *mask->pixel(x, y) = rowsA[y][x] == '#' ? 1 : 0;
  return mask;
}

// Binds a fresh labeller to both images, so no buffer carries over from an earlier call. The
// result counts the background as well: 1 means no component, 3 means two, and -1 means the
// labelling failed.
template <int Connectivity>
int labelInto(ImageT<uchar>& maskA, ImageT<short>& labelsA) {
  ConnectCompScanRuns<short, uchar, Connectivity> labeller;
  labeller.mask = &maskA;
  labeller.labelImage = &labelsA;
  return labeller.label();
}

// U, spiral, comb (teeth joined at the bottom only), corner-touching pixels.
const std::vector<std::vector<std::string>> shapesC = {
    {"#...#", "#...#", "#...#", "#####"},
    {"#######", "......#", "####..#", "#..#..#", "#.##..#", "#.....#", "#######"},
    {"#.#.#.#.#", "#.#.#.#.#", "#.#.#.#.#", "#########"},
    {"#.#..#", ".#..#.", "#.##..", "....#."},
    {".#.#.#.#", "##.##.##", "#.#.#.#.", "########"},
};

// Owns its mask through a unique_ptr, so a Case can be moved but not copied. The lists below are
// built from temporaries for that reason.
struct Case {
  std::unique_ptr<ImageT<uchar>> mask;
  int connectivity;
};

// scipy's labels of every case's mask (its ROI rectangle's pixels only),
// one case after the other.
std::vector<double> scipyLabels(const std::vector<Case>& casesA) {
  // One text line per case, in the form the Python script splits at '|'. All cases go through a
  // single Python run.
  std::ostringstream input;
  for (const Case& holder : casesA) {
    const ImageT<uchar>& c_mask = *holder.mask;
    input << c_mask.width() << ' ' << c_mask.height() << ' ' << holder.connectivity << " |";
    for (int y = 0; y < c_mask.height(); ++y)
      for (int x = 0; x < c_mask.width(); ++x) {
        // The corners are inclusive and are read without asking whether the ROI flag is set.
        // Pixels outside are sent as 0 rather than left out, so scipy's label positions still
        // match the full image's pixel index.
        const bool inside = x >= c_mask.roiX0() && x <= c_mask.roiX1() && y >= c_mask.roiY0() && y <= c_mask.roiY1();
        input << ' ' << (inside && *c_mask.pixelAddress(x, y) != 0 ? 1 : 0);
      }
    input << '\n';
  }
  // The labels come back as one flat list without marks between cases. Callers walk it with a
  // running index that advances by each mask's pixel count.
  return toolkit_testing::runPython(labelReferenceC, input.str());
}

// Compares label numbers exactly, not just the partition. The labeller must therefore number
// components as scipy does, by the row-major position of their first pixel.
TEST(ConnectedComponents, LabelsAgreeWithScipy) {
  SKIP_WITHOUT_NUMPY();
  std::vector<Case> cases;
  for (const auto& rows : shapesC)
    for (int connectivity : {4, 8}) cases.push_back({maskFrom(rows), connectivity});
  std::mt19937 rng(4711);
  for (int round = 0; round < 60; ++round) {
    const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 40);
    // Density runs from 0.2 to just under 0.8, which covers masks of scattered blobs as well as
    // nearly filled ones.
    const double density = 0.2 + 0.6 * double(rng() % 1000) / 1000.0;
    auto maskHolder = std::make_unique<ImageT<uchar>>(w, h);
    ImageT<uchar>& mask = *maskHolder;
    // Set pixels get any value from 1 to 255, so a labeller that tests for 1 instead of for
    // nonzero would fail here.
    for (int i = 0; i < mask.count(); ++i) mask.data()[i] = double(rng() % 1000) < density * 1000.0 ? uchar(1 + rng() % 255) : 0;
    if (round % 3 == 0) {
      // The stored rectangle, flag cleared, corners partly outside the image.
      mask.setRoiActive(false);
      // The first corner is drawn from -2 up to w - 1 and the second from -1 up to w + 1, likewise
      // in y. They are drawn independently, so the second can also lie before the first.
      mask.setRoiCornersUnclamped(int(rng() % (w + 2)) - 2, int(rng() % (h + 2)) - 2, int(rng() % (w + 3)) - 1,
                                  int(rng() % (h + 3)) - 1);
    }
    // Parity picks the connectivity and every third round has a rectangle, so rectangles occur
    // with both 4 and 8: round 0 is 4-connected, round 3 is 8-connected.
    cases.push_back({std::move(maskHolder), round % 2 == 0 ? 4 : 8});
  }

  const std::vector<double> expected = scipyLabels(cases);
  std::size_t at = 0, compared = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    ImageT<uchar>& mask = *cases[k].mask;
    // Starts without a size. The labeller has to give it the mask's dimensions before the loop
    // below reads it.
    ImageT<short> labels;
    const int result = cases[k].connectivity == 4 ? labelInto<4>(mask, labels) : labelInto<8>(mask, labels);
    // Stops the test before expected is read past its end, should Python have returned fewer
    // numbers than there are pixels.
    ASSERT_LE(at + std::size_t(mask.count()), expected.size());
    int largest = 0;
    for (int i = 0; i < mask.count(); ++i, ++at) {
      ASSERT_EQ(labels.data()[i], int(expected[at])) << "case " << k << " pixel " << i;
      largest = std::max(largest, int(expected[at]));
      ++compared;
    }
    // The labeller returns one more than the largest label because the background, label 0, is
    // counted too.
    EXPECT_EQ(result, largest + 1) << "case " << k;
  }
  // Leftover values would mean that the two sides disagree about the size of some case.
  EXPECT_EQ(at, expected.size());
  // Guards against a run that passes because hardly anything was compared. A random mask averages
  // about 420 pixels, so 60 of them come to roughly 25000.
  EXPECT_GT(compared, 20000u);
}

TEST(ConnectedComponents, ToldLabellings) {
  ImageT<short> labels;
  // label() needs both pointers. It reports -1 while either the mask or the label image is unset,
  // which the next lines try with neither bound and then with the label image alone.
  ConnectCompScanRuns<short, uchar> unbound;
  EXPECT_EQ(unbound.label(), -1);
  unbound.labelImage = &labels;
  EXPECT_EQ(unbound.label(), -1);

  ImageT<uchar> empty(6, 4, uchar(0));
  // Only the background is left, hence 1 and not 0. The label image is still resized to 6 x 4 and
  // cleared.
  EXPECT_EQ(labelInto<4>(empty, labels), 1);
  ASSERT_EQ(labels.count(), 24);
  for (int i = 0; i < labels.count(); ++i) EXPECT_EQ(labels.data()[i], 0);

  // Corner-touching pixels: two components 4-connected, one 8-connected.
  auto cornerHolder = maskFrom({"#.", ".#"});
  ImageT<uchar>& corner = *cornerHolder;
  EXPECT_EQ(labelInto<4>(corner, labels), 3);
  // Pixel (1, 1) comes after (0, 0) in row-major order, so it holds the second label.
  EXPECT_EQ(*labels.pixel(1, 1), 2);
  EXPECT_EQ(labelInto<8>(corner, labels), 2);

  // U: arms labelled apart in the first row, joined at the bottom.
  auto uHolder = maskFrom({"#..#", "#..#", "####"});
  ImageT<uchar>& u = *uHolder;
  EXPECT_EQ(labelInto<4>(u, labels), 2);
  // The right arm starts out apart from the left one. After the bottom row joins them it must
  // carry the final label 1, not a provisional one.
  EXPECT_EQ(*labels.pixel(3, 0), 1);

  // Row-major order of first pixels: equal top rows, the left one first.
  auto blobsHolder = maskFrom({"....#", ".#..#", ".#..."});
  ImageT<uchar>& blobs = *blobsHolder;
  EXPECT_EQ(labelInto<4>(blobs, labels), 3);
  // The right blob begins in row 0 and the left one in row 1, so the right blob is numbered first
  // although it lies further along x.
  EXPECT_EQ(*labels.pixel(4, 0), 1);
  EXPECT_EQ(*labels.pixel(1, 2), 2);

  // Buffers follow the mask's size between labellings.
  ConnectCompScanRuns<short, uchar> labeller;
  // The same labeller goes from a 5 x 3 mask to a 4 x 3 one. Its capacity must then be 12, the new
  // pixel count, and not stay at 15.
  labeller.labelImage = &labels;
  labeller.mask = &blobs;
  EXPECT_EQ(labeller.label(), 3);
  labeller.mask = &u;
  EXPECT_EQ(labeller.label(), 2);
  EXPECT_EQ(labeller.capacity(), 12);
  EXPECT_EQ(labels.width(), 4);
  // After release() the capacity is 0, which shows that the working buffers are given up before
  // the labeller itself is destroyed.
  labeller.release();
  EXPECT_EQ(labeller.capacity(), 0);
}

// Isolated pixels on a grid of side n: n^2 components.
void drawDots(ImageT<uchar>& maskA, int nA) {
  // Dots sit on even coordinates with a gap of one pixel between them, so they do not touch even
  // at a corner. The count is n^2 for 4- and 8-connected labelling alike.
  maskA.create(2 * nA, 2 * nA, uchar(0));
  for (int y = 0; y < nA; ++y)
    for (int x = 0; x < nA; ++x) *maskA.pixel(2 * x, 2 * y) = 1;
}

// Labels are 16-bit with a largest value of 32767. 181^2 = 32761 still fits and 182^2 = 33124 does
// not, so the two grids lie on either side of the limit.
TEST(ConnectedComponents, MoreComponentsThanLabelsGivesMinusOne) {
  ImageT<short> labels;
  ImageT<uchar> most, tooMany;
  drawDots(most, 181);  // 32761 components
  EXPECT_EQ(labelInto<8>(most, labels), 32762);
  // The last dot is at 2 x 180 = 360 in both directions and must hold the last label.
  EXPECT_EQ(*labels.pixel(360, 360), 32761);
  drawDots(tooMany, 182);  // 33124
  EXPECT_EQ(labelInto<4>(tooMany, labels), -1);
  // On failure the label image is all zeros, so a caller that ignores the -1 sees background
  // instead of half-finished labels.
  for (int i = 0; i < labels.count(); ++i) ASSERT_EQ(labels.data()[i], 0);

  // The score calls the labelling itself. When that fails it returns 0 instead of measuring
  // components.
  ImageT<float> one(tooMany.width(), tooMany.height(), 1.0f), score;
  EXPECT_EQ(maskComponentScore(one, one, one, one, tooMany, score), 0.0f);
}

// Checks properties that hold for any mask, so it needs no Python and also runs where scipy is
// absent.
TEST(ConnectedComponents, RandomMasksAndRoisStayConsistent) {
  std::mt19937 rng(2718);
  // Both labellers live through all rounds, so their buffers have to follow sizes that grow,
  // shrink and reach zero.
  ConnectCompScanRuns<short, uchar, 4> four;
  ConnectCompScanRuns<short, uchar, 8> eight;
  ImageT<short> labels4, labels8;
  for (int round = 0; round < 200; ++round) {
    // Sides run from 0 to 24. Empty images are part of the test, and for them the labelling must
    // still return at least 1.
    const int w = int(rng() % 25), h = int(rng() % 25);
    ImageT<uchar> mask(w, h);
    for (int i = 0; i < mask.count(); ++i) mask.data()[i] = rng() % 3 == 0 ? 0 : 7;
    // The flag is switched at random, yet the checks below do not look at it: the stored rectangle
    // limits the labelling in both states.
    mask.setRoiActive(rng() % 2 == 0);
    mask.setRoiCornersUnclamped(int(rng() % 30) - 3, int(rng() % 30) - 3, int(rng() % 30) - 3, int(rng() % 30) - 3);
    // The mask is local to the round, so the pointers must be set again before label() is called
    // in the next one.
    four.mask = eight.mask = &mask;
    four.labelImage = &labels4;
    eight.labelImage = &labels8;
    const int n4 = four.label(), n8 = eight.label();
    ASSERT_GE(n8, 1);
    // Pixels that are 4-connected are also 8-connected, so allowing corner contacts can merge
    // components but not add any.
    ASSERT_LE(n8, n4);
    ASSERT_EQ(labels4.count(), mask.count());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= mask.roiX0() && x <= mask.roiX1() && y >= mask.roiY0() && y <= mask.roiY1();
        const bool set = inside && *mask.pixel(x, y) != 0;
        // A label is nonzero exactly where the mask is set inside the rectangle. No set pixel is
        // lost and nothing outside is labelled.
        ASSERT_EQ(*labels4.pixel(x, y) != 0, set) << "round " << round;
        ASSERT_EQ(*labels8.pixel(x, y) != 0, set) << "round " << round;
        ASSERT_LT(*labels4.pixel(x, y), n4);
      }
    ImageT<float> quality(w, h, 0.5f), orientation(w, h, 0.0f), score;
    for (int i = 0; i < orientation.count(); ++i) orientation.data()[i] = float(rng() % 100) * 0.05f;
    // This comes last in the round because scoring overwrites the mask with its marks. The range
    // check is one true condition, so a NaN fails it too.
    const float value = maskComponentScore(quality, orientation, quality, quality, mask, score);
    ASSERT_TRUE(value >= 0.0f && value <= 1.0f) << "round " << round << ": " << value;
  }
}

TEST(ComponentTable, SelectionAndShapes) {
  CCTable<CComp> table(4);
  EXPECT_EQ(table.components.at(3)->id, 3);
  EXPECT_EQ(*table.valid.at(2), 1);
  // Entries 2 and 3 tie at 9, and entry 0 has area 0 as the background would in an empty table.
  const float areas[] = {0.0f, 5.0f, 9.0f, 9.0f};
  for (int i = 0; i < 4; ++i) table.components.at(i)->area = areas[i];
  table.clearSelection();
  std::vector<int> chosen;
  for (int round = 0; round < 4; ++round) {
    // Picks the largest entry not yet selected but does not mark it, so the caller sets the flag
    // below. Without that the same entry would come back in each round.
    table.selectLargest();
    if (table.bestArea < 0.0f) break;
    chosen.push_back(table.bestIndex);
    *table.selected.at(table.bestIndex) = 1;
  }
  // Of the tied entries the lower index wins. Entry 0 is not picked although its area 0 is greater
  // than -1, so the fourth call finds nothing.
  EXPECT_EQ(chosen, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(table.bestArea, -1.0f);
  // A call that finds nothing resets bestArea but leaves bestIndex at the previous pick. Callers
  // have to test bestArea first.
  EXPECT_EQ(table.bestIndex, 1);

  // A 3 x 2 box and a single pixel; with the ROI in force only its inside counts.
  auto maskHolder = maskFrom({"###...", "###...", ".....#", "#....."});
  ImageT<uchar>& mask = *maskHolder;
  ImageT<short> labels;
  // Labels in row-major order: 1 is the box, 2 the pixel (5, 2), 3 the pixel (0, 3). With the
  // background that makes four table entries.
  ASSERT_EQ(labelInto<4>(mask, labels), 4);
  ImageT<float> values(6, 4, 2.0f);
  CCTable<CComp> shapes(4);
  shapes.measure(labels, values);
  const CComp& box = *shapes.components.at(1);
  EXPECT_EQ(box.area, 6.0f);
  EXPECT_EQ(box.valueSum, 12.0f);
  EXPECT_EQ(box.fillRatio, 1.0f);
  // The aspect ratio is the short side over the long one, here 2 over 3, so it stays at or below 1
  // for wide and tall boxes.
  EXPECT_FLOAT_EQ(box.aspectRatio, 2.0f / 3.0f);
  // A single pixel is a 1 x 1 box. Extents must be counted inclusively, because max - min alone
  // would give 0 here.
  EXPECT_EQ(shapes.components.at(2)->fillRatio, 1.0f);
  EXPECT_EQ(shapes.components.at(2)->aspectRatio, 1.0f);
  // Label 0 is measured like the others: 24 pixels less 6 + 1 + 1 set ones.
  EXPECT_EQ(shapes.components.at(0)->area, 16.0f);

  // Cuts column 0 and row 3 away. The box keeps 2 x 2 = 4 pixels with xMin in image coordinates,
  // and the pixel at (0, 3) drops out entirely.
  labels.setRoi(1, 0, 5, 2);
  CCTable<CComp> inRoi(4);
  inRoi.measure(labels, values);
  EXPECT_EQ(inRoi.components.at(1)->area, 4.0f);
  EXPECT_EQ(inRoi.components.at(1)->xMin, 1.0f);
  EXPECT_EQ(inRoi.components.at(3)->area, 0.0f);
  // A label beyond the table is not counted.
  CCTable<CComp> small(2);
  // This table holds labels 0 and 1, while the region still contains label 2 at (5, 2). That pixel
  // must be skipped instead of written behind the table.
  small.measure(labels, values);
  EXPECT_EQ(small.components.at(1)->area, 4.0f);
}

TEST(MaskScore, ToldCases) {
  ImageT<float> one(10, 10, 1.0f), score;
  ImageT<uchar> empty(10, 10, uchar(0));
  EXPECT_EQ(maskComponentScore(one, one, one, one, empty, score), 0.0f);

  // Orientation spread 0.1 over the mask: 70 % uses the spread, 60 % measures.
  ImageT<float> orientation(10, 10, 0.0f);
  // Values lie 0.1 on either side of the mean 0.5. Even and odd pixels are equally many in the
  // masks below, so the deviation stays 0.1.
  for (int i = 0; i < 100; ++i) orientation.data()[i] = i % 2 == 0 ? 0.4f : 0.6f;
  ImageT<uchar> seventy(10, 10, uchar(0));
  for (int i = 0; i < 70; ++i) seventy.data()[i] = 1;
  EXPECT_NEAR(maskComponentScore(one, orientation, one, one, seventy, score), 0.00455f, 1e-5f);
  ImageT<uchar> sixty(10, 10, uchar(0));
  // The first 60 pixels fill rows 0 to 5. The inner root of 0.6 is about 0.775 and the outer one
  // about 0.880.
  for (int i = 0; i < 60; ++i) sixty.data()[i] = 1;
  // One 10 x 6 component: fill 1, aspect 0.6; P = 1.
  EXPECT_FLOAT_EQ(maskComponentScore(one, orientation, one, one, sixty, score), std::sqrt(std::sqrt(0.6f)));
  // The score marks measured components in the mask itself with 255, so pass a copy if the
  // original mask is still needed.
  EXPECT_EQ(sixty.data()[59], 255);
  EXPECT_EQ(sixty.data()[60], 0);
  EXPECT_FLOAT_EQ(score.data()[7], 1.0f);
}

// Labels 256 and above do not fit in eight bits. If that component were dropped or folded onto
// another label, its larger quality would go missing from the mean.
TEST(MaskScore, EveryLabelCountsInTheMean) {
  // 300 isolated pixels; the 256th component's quality is 8 instead of 1.
  ImageT<uchar> mask(40, 30, uchar(0));
  ImageT<float> a(40, 30, 1.0f), one(40, 30, 1.0f), orientation(40, 30, 0.0f), score;
  int labelled = 0;
  for (int y = 0; y < 30; y += 2)
    for (int x = 0; x < 40; x += 2) {
      *mask.pixel(x, y) = 1;
      *orientation.pixel(x, y) = float(labelled % 7);
      // The dots are drawn in the order in which they get labelled, so the 256th is also label
      // 256. It lies in the 13th dot row at (30, 24).
      if (++labelled == 256) *a.pixel(x, y) = 8.0f;
    }
  ASSERT_EQ(labelled, 300);
  // The exponent is a float widened to double, which is not the same number as the double 0.33.
  // The power is about 1.986, so the expected score is slightly above 1.
  const float p256 = float(std::pow(8.0, double(0.33f)));
  // Three single pixels: sqrt(fill x aspect) = 1 each.
  const float expected = std::sqrt((299.0f + p256) / 300.0f);
  EXPECT_FLOAT_EQ(maskComponentScore(a, orientation, one, one, mask, score), expected);
  int marked = 0;
  for (int i = 0; i < mask.count(); ++i) marked += mask.data()[i] == 255;
  EXPECT_EQ(marked, 300);
}

TEST(MaskedStatistics, SizesAndRoi) {
  ImageT<float> image(4, 3, 0.0f);
  // The values 0 to 11 have the mean 5.5 and the variance (12^2 - 1) / 12. The division is by the
  // full count, not by one less.
  for (int i = 0; i < 12; ++i) image.data()[i] = float(i);
  ImageT<uchar> mask(4, 3, uchar(1));
  float mean = -5.0f, count = -5.0f;
  EXPECT_FLOAT_EQ(image.maskedMeanStdDev(mask, mean, count), std::sqrt(143.0f / 12.0f));
  EXPECT_EQ(count, 12.0f);
  EXPECT_FLOAT_EQ(mean, 5.5f);
  EXPECT_FLOAT_EQ(image.maskedMean(mask), 5.5f);

  ImageT<uchar> wrong(3, 3, uchar(1));
  count = -5.0f;
  // A mask that matches neither the image nor its region gives -1 and leaves count as it was, so
  // the caller's -5 survives.
  EXPECT_EQ(image.maskedMeanStdDev(wrong, mean, count), -1.0f);
  EXPECT_EQ(count, -5.0f);

  // ROI (1, 1)-(2, 2) with a mask of the ROI's size, only its first row set.
  image.setRoi(1, 1, 2, 2);
  ImageT<uchar> roiMask(2, 2, uchar(0));
  // The mask's first row covers image pixels (1, 1) and (2, 1) with values 5 and 6: mean 5.5,
  // deviation 0.5.
  roiMask.data()[0] = roiMask.data()[1] = 1;
  EXPECT_EQ(image.maskedMeanStdDev(roiMask, mean, count), 0.5f);
  EXPECT_EQ(mean, 5.5f);
  EXPECT_EQ(image.maskedMean(roiMask), 5.5f);
  // A whole-size mask is read at the ROI's position.
  mask.data()[5] = 0;
  // Index 5 of the whole-size mask is pixel (1, 1). With that cleared, the region keeps the values
  // 6, 9 and 10.
  EXPECT_EQ(image.maskedMean(mask), float(6 + 9 + 10) / 3.0f);

  ImageT<uchar> none(4, 3, uchar(0));
  image.resetRoi();
  // An empty selection is no error: it gives 0 for deviation and mean without dividing by the zero
  // count. This separates it from the -1 of a wrong size.
  EXPECT_EQ(image.maskedMeanStdDev(none, mean, count), 0.0f);
  EXPECT_EQ(mean, 0.0f);
  EXPECT_EQ(image.maskedMean(none), 0.0f);
}

// ---------------------------------------------------------------- stand-alone routines

// Mask pixels with no set pixel among their eight neighbours become 0: the
// vector routine gives a pixel a run only through a link.
std::unique_ptr<ImageT<uchar>> withoutIsolated(const ImageT<uchar>& maskA) {
  auto out = std::make_unique<ImageT<uchar>>(maskA.width(), maskA.height());
  for (int y = 0; y < maskA.height(); ++y)
    for (int x = 0; x < maskA.width(); ++x) {
      // Neighbours are read from maskA and not from out, so removing one pixel does not change the
      // decision for the next. isInside is tested before the read, which keeps border pixels
      // within the image.
      bool neighbour = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          neighbour |= (dx != 0 || dy != 0) && maskA.isInside(x + dx, y + dy) && *maskA.pixelAddress(x + dx, y + dy);
      *out->pixel(x, y) = *maskA.pixelAddress(x, y) != 0 && neighbour ? 1 : 0;
    }
  return out;
}

// Vector planes of a mask: set pixels near (1, 0), others near (10, 0), so
// with closeness 2.5 and sum limit 50 exactly neighbouring set pixels link.
// The window starts at startRow; the rows above hold set pixels (they must
// not count), the row below the window background.
struct VectorPlanes {
  std::vector<int> a, b;
};

VectorPlanes planesOf(const ImageT<uchar>& maskA, int startRowA, std::mt19937& rngA) {
  const int w = maskA.width();
  // Besides the mask's rows there are startRowA rows above and one row below, because the vector
  // routine reads h + 1 rows from its start row.
  const std::size_t n = std::size_t(w) * std::size_t(maskA.height() + startRowA + 1);
  VectorPlanes planes{std::vector<int>(n, 10), std::vector<int>(n, 0)};
  // These rows look like set pixels. If the routine read them by mistake, they would link to the
  // mask's first row and change the labels.
  for (std::size_t i = 0; i < std::size_t(w) * std::size_t(startRowA); ++i) planes.a[i] = 1;
  for (int i = 0; i < maskA.count(); ++i) {
    const std::size_t at = std::size_t(startRowA) * std::size_t(w) + std::size_t(i);
    const bool set = maskA.data()[i] != 0;
    // Set pixels differ by at most 1 in each plane and their sum is at most (4, 2), |sum|^2 = 20,
    // so neighbours link. Background pixels are just as close, but their sum is at least (20, 0),
    // |sum|^2 = 400, above the limit of 50. A set and a background pixel are at least 8 apart.
    planes.a[at] = (set ? 1 : 10) + int(rngA() % 2);
    planes.b[at] = set ? int(rngA() % 2) : 0;
  }
  return planes;
}

TEST(LabellingRoutines, AgreeWithScipy) {
  SKIP_WITHOUT_NUMPY();
  // connectComp: 4-connected; connectCompVector: 8-connected, isolated pixels dropped.
  std::vector<Case> cases;
  std::vector<std::unique_ptr<ImageT<uchar>>> masks;
  for (const auto& rows : shapesC) masks.push_back(maskFrom(rows));
  std::mt19937 rng(1618);
  for (int round = 0; round < 50; ++round) {
    const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 40);
    const unsigned density = 200 + rng() % 600;
    auto mask = std::make_unique<ImageT<uchar>>(w, h);
    for (int i = 0; i < mask->count(); ++i) mask->data()[i] = rng() % 1000 < density ? uchar(1 + rng() % 255) : 0;
    masks.push_back(std::move(mask));
  }
  // Each mask gives two cases in a fixed order: even indices are 4-connected, odd ones 8-connected
  // without isolated pixels. The choices by k below rely on this.
  for (const auto& mask : masks) {
    cases.push_back({std::make_unique<ImageT<uchar>>(mask->width(), mask->height()), 4});
    std::copy(mask->data(), mask->end(), cases.back().mask->data());
    cases.push_back({withoutIsolated(*mask), 8});
  }
  const std::vector<double> expected = scipyLabels(cases);

  std::size_t at = 0, compared = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const ImageT<uchar>& mask = *cases[k].mask;
    const int w = mask.width(), h = mask.height();
    // Every other case labels into a supplied array, whose background stays.
    const bool supplied = k % 4 < 2;
    // The fill value -7 is not a label, so it shows whether the routine wrote to background pixels
    // of a supplied array.
    std::vector<short> own(std::size_t(w) * std::size_t(h), short(-7));
    // A null pointer asks the routine to allocate the array, otherwise it labels into the one
    // given. Taking k in pairs puts both routines through both modes.
    short* area = supplied ? own.data() : nullptr;
    int result;
    if (cases[k].connectivity == 4) {
      result = connectComp(mask.data(), &area, w, h);
    } else {
      const int startRow = int(k % 3);
      const VectorPlanes planes = planesOf(mask, startRow, rng);
      // The start row must match the one planesOf used. The labels themselves begin at index 0 of
      // the array, whatever the start row is.
      result = connectCompVector(planes.a.data(), &area, planes.b.data(), w, h, 2.5, 50.0, 0, startRow);
    }
    ASSERT_NE(area, nullptr);
    int largest = 0;
    for (int i = 0; i < mask.count(); ++i, ++at, ++compared) {
      const int want = int(expected[at]);
      ASSERT_EQ(area[i], want == 0 && supplied ? -7 : want) << "case " << k << " pixel " << i;
      largest = std::max(largest, want);
    }
    // These routines return the number of components itself, without the extra one for the
    // background that the labeller class adds.
    EXPECT_EQ(result, largest) << "case " << k;
    // An allocated array belongs to the caller and is released with free. A supplied one belongs
    // to the vector.
    if (!supplied) std::free(area);
  }
  EXPECT_EQ(at, expected.size());
  EXPECT_GT(compared, 40000u);
}

TEST(LabellingRoutines, ToldCases) {
  // An empty mask: no component, an allocated array of zeros.
  const std::vector<uchar> empty(15, 0);
  short* area = nullptr;
  EXPECT_EQ(connectComp(empty.data(), &area, 5, 3), 0);
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(std::all_of(area, area + 15, [](short v) { return v == 0; }));
  std::free(area);
  // The pointer must be null again before the next call, which would otherwise take the freed
  // array for a supplied one.
  area = nullptr;

  // Corner-touching pixels: two components.
  const uchar corner[] = {1, 0, 0, 9};
  short labels[4] = {};
  EXPECT_EQ(connectComp(corner, &area, 2, 2), 2);
  EXPECT_EQ(area[3], 2);
  std::free(area);
  area = nullptr;
  // The routine wants the address of a pointer, which the array labels cannot give, so a separate
  // pointer variable stands in.
  short* supplied = labels;
  EXPECT_EQ(connectComp(corner, &supplied, 2, 2), 2);
  EXPECT_EQ(labels[0], 1);

  // Vector routine: runs of neighbouring rows that touch only at a corner
  // join although their pixels are not linked ((1, 0) and (0, 1) differ by
  // 2 > closeness 1.5).
  const int a[] = {1, 1, 9, 9, 9, 9, 0, 0, 9, 9, 9, 9};
  const int b[] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
  short field[8] = {};
  supplied = field;
  EXPECT_EQ(connectCompVector(a, &supplied, b, 4, 2, 1.5, 50.0, 0, 0), 1);
  // Row 0 has its run in columns 0 and 1, row 1 in columns 2 and 3. They meet only at the corner
  // and still share label 1.
  EXPECT_EQ(std::vector<short>(field, field + 8), (std::vector<short>{1, 1, 0, 0, 0, 0, 1, 1}));

  // Limits are strict: (3, 4) twice has |sum|^2 = 100.
  const int a3[] = {3, 3, 9, 9}, b4[] = {4, 4, 0, 0};
  short pair[2] = {};
  supplied = pair;
  // At a limit of exactly 100 the pair does not link and no component results. The slightly higher
  // limit in the next call lets it through.
  EXPECT_EQ(connectCompVector(a3, &supplied, b4, 2, 1, 1.0, 100.0, 0, 0), 0);
  EXPECT_EQ(connectCompVector(a3, &supplied, b4, 2, 1, 1.0, 100.0001, 0, 0), 1);
  EXPECT_EQ(pair[1], 1);

  // One column: a linked column is one component, read within h + 1 rows.
  const std::vector<int> column = {1, 1, 1, 9}, zeros(4, 0);
  // With a width of 1 there is no right-hand neighbour, so the links come from the rows below. The
  // fourth value is the extra row the routine may read.
  EXPECT_EQ(connectCompVector(column.data(), &area, zeros.data(), 1, 3, 0.5, 50.0, 0, 0), 1);
  EXPECT_EQ(std::vector<short>(area, area + 3), (std::vector<short>{1, 1, 1}));
  std::free(area);
}

TEST(LabellingRoutines, FailuresSayWhat) {
  const uchar pixels[4] = {1, 0, 0, 1};
  const int plane[6] = {};
  short* area = nullptr;
  // The call is stored and not run at once, so that it can run inside capture() and its error text
  // be compared.
  struct Row {
    std::function<int()> call;
    std::string message;
  };
  // Both routines report under the same prefix. The texts are compared whole, including the line
  // break. Column 2 is rejected because a width of 2 has only columns 0 and 1.
  const std::vector<Row> rows = {
      {[&] { return connectComp(nullptr, &area, 2, 2); }, "connectComp:Null input image\n"},
      {[&] { return connectComp(pixels, nullptr, 2, 2); }, "connectComp:Null label array pointer\n"},
      {[&] { return connectComp(pixels, &area, -2, 2); }, "connectComp:Invalid image size [-2 x 2]\n"},
      {[&] { return connectCompVector(plane, &area, nullptr, 2, 2, 1, 1, 0, 0); }, "connectComp:Null input image\n"},
      {[&] { return connectCompVector(plane, &area, plane, 2, 2, 1, 1, 2, 0); },
       "connectComp:Invalid first column or start row [2, 0]\n"},
      {[&] { return connectCompVector(plane, &area, plane, 2, 1, 1, 1, 0, -1); },
       "connectComp:Invalid first column or start row [0, -1]\n"},
  };
  for (const Row& row : rows) {
    int result = 0;
    const auto seen = toolkit_testing::capture([&] { result = row.call(); });
    EXPECT_EQ(result, -1) << row.message;
    EXPECT_EQ(seen.err, row.message);
    // A failed call must not leave an allocated array behind, and the rows that follow need the
    // pointer to be null.
    EXPECT_EQ(area, nullptr);
  }

  // More components than 16-bit labels: -1, the supplied array untouched.
  ImageT<uchar> most, tooMany;
  drawDots(most, 181);
  EXPECT_EQ(connectComp(most.data(), &area, most.width(), most.height()), 32761);
  EXPECT_EQ(area[std::size_t(360) * std::size_t(most.width()) + 360], 32761);
  std::free(area);
  drawDots(tooMany, 182);
  // The prefilled value 5 has to survive everywhere, so the routine must find the overflow before
  // it writes its first label.
  std::vector<short> own(std::size_t(tooMany.count()), short(5));
  short* supplied = own.data();
  int result = 0;
  const auto seen = toolkit_testing::capture(
      [&] { result = connectComp(tooMany.data(), &supplied, tooMany.width(), tooMany.height()); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(seen.err, "connectComp:Too many components for 16-bit labels [33124]\n");
  EXPECT_TRUE(std::all_of(own.begin(), own.end(), [](short v) { return v == 5; }));
}

}  // namespace
