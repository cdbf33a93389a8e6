// Regions of interest, scans, copies and statistics of ImageT, as tables.
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/ImageT.h"

namespace {

using namespace Nuvx;

// Corners are inclusive: {0, 0, 639, 479} covers a whole 640 x 480 image, and the width is x1 - x0
// + 1. The defaulted comparison lets EXPECT_EQ take whole rectangles.
struct Roi {
  int x0, y0, x1, y1;
  bool operator==(const Roi&) const = default;
};

// Reads the stored corners whether or not the ROI flag is set, so tests can see corners that are
// currently not in force.
template <class T>
Roi roiOf(const ImageT<T>& imageA) {
  return {imageA.roiX0(), imageA.roiY0(), imageA.roiX1(), imageA.roiY1()};
}

// A w x h image whose pixel (x, y) holds y * w + x (in T).
template <class T>
void numbered(ImageT<T>& imageA, int widthA, int heightA) {
  // Creates the image first, so any earlier size is replaced. The largest image numbered here has
  // 200 pixels, so its values fit a uchar; above 256 pixels they would wrap.
  imageA.create(widthA, heightA);
  for (int i = 0; i < imageA.count(); ++i) imageA.data()[i] = T(i);
}

TEST(ImageRoi, SettersClampAsTold) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*apply)(ImageT<uchar>&);
    Roi expected;
  };
  // For setRoiClamped, an end corner of 0 or less means the last column or row, and a start of 700
  // is lowered to 639. setRoiCorner moves the start to (0, 0) and stores the end as given, even
  // outside the image.
  const Case cases[] = {
      {"setRoi beyond the image", [](ImageT<uchar>& i) { i.setRoi(-5, -5, 1000, 1000); }, {0, 0, 639, 479}},
      {"setRoiClamped end corners <= 0", [](ImageT<uchar>& i) { i.setRoiClamped(700, 10, 0, 0); }, {639, 10, 639, 479}},
      {"setRoiClamped inside", [](ImageT<uchar>& i) { i.setRoiClamped(5, 6, 70, 80); }, {5, 6, 70, 80}},
      {"setRoiCorner unclamped", [](ImageT<uchar>& i) { i.setRoiCorner(700, 500); }, {0, 0, 700, 500}},
      {"inflateRoi clamps",
       [](ImageT<uchar>& i) {
         // 1 - 2 and 638 + 2 both leave the image and are pulled back to 0 and 639.
         i.setRoi(1, 1, 638, 478);
         i.inflateRoi(2, 2);
       },
       {0, 0, 639, 479}},
      {"inflateRoi inside",
       [](ImageT<uchar>& i) {
         // The amounts are per axis and may be negative: x grows to 10 - 3 and 30 + 3, y shrinks
         // to 20 + 2 and 40 - 2.
         i.setRoi(10, 20, 30, 40);
         i.inflateRoi(3, -2);
       },
       {7, 22, 33, 38}},
      {"shrinkRoi may invert",
       [](ImageT<uchar>& i) {
         // 0 + 3 and 4 - 3 cross over, leaving the start at 3 beyond the end at 1; shrinkRoi does
         // not stop at an empty region.
         i.setRoi(0, 0, 4, 4);
         i.shrinkRoi(3, 3);
       },
       {3, 3, 1, 1}},
      {"resetRoi", [](ImageT<uchar>& i) { i.resetRoi(); }, {0, 0, 639, 479}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageT<uchar> image(640, 480);
    // Starts from a ROI that no case expects, so a setter that did nothing would fail.
    image.setRoi(100, 100, 200, 200);
    c.apply(image);
    EXPECT_EQ(roiOf(image), c.expected);
    EXPECT_TRUE(image.roiActive());
  }
  ImageT<uchar> tiny(10, 10);
  tiny.setRoi(1, 1, 8, 8);
  tiny.inflateRoi(2, 2);
  EXPECT_EQ(roiOf(tiny), (Roi{0, 0, 9, 9}));
  ImageT<uchar> empty;
  empty.inflateRoi(3, 3);  // an empty image keeps an empty ROI
  EXPECT_LE(empty.roiWidth(), 0);
  // On an image without pixels there is no last column for the 0 to stand for, so the ROI must
  // come out empty.
  empty.setRoiClamped(5, 5, 0, 0);
  EXPECT_LE(empty.roiWidth(), 0);
  EXPECT_LE(empty.roiHeight(), 0);
}

TEST(ImageRoi, RoiPredicatesAndArea) {
  ImageT<float> image(10, 8, 0.0f);
  EXPECT_TRUE(image.roiIsWhole());
  image.setRoi(2, 2, 5, 5);
  EXPECT_FALSE(image.roiIsWhole());
  EXPECT_EQ(image.roiArea(), 16.0f);
  image.clearRoiFlag();
  EXPECT_TRUE(image.roiIsWhole());  // flag clear, whatever the corners
  EXPECT_EQ(roiOf(image), (Roi{2, 2, 5, 5}));
  // The 9s are markers that no corner of the ROI equals, so an unwanted write would be noticed.
  CoordPair<int> rect(9, 9, 9, 9);
  EXPECT_FALSE(image.getRoi(rect));
  EXPECT_EQ(rect.first.x, 9);  // not written while the flag is clear
  // Setting the flag again brings the stored corners back into force; clearing it had not erased
  // them.
  image.setRoiActive(true);
  EXPECT_TRUE(image.getRoi(rect));
  EXPECT_EQ(rect.second.y, 5);
  EXPECT_TRUE(image.isInsideRoi(5, 2));
  EXPECT_FALSE(image.isInsideRoi(6, 2));
  EXPECT_TRUE(image.isInside(9, 7));
  EXPECT_FALSE(image.isInside(10, 7));
  int x = 0, y = 0;
  // Offset 23 in rows of 10 is row 2, column 3.
  image.coordsOf(image.data() + 23, x, y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(image.pixelAddressClamped(-4, 100), image.pixelAddress(0, 7));
}

TEST(ImageRoi, ScansAsTold) {
  ImageT<uchar> image(10, 8);
  // A height of 0 takes the width, giving a 3 x 3 kernel. The scan runs over the kernel's top left
  // corner: the last start is 10 - 3 = 7 across and 8 - 3 = 5 down. skip (10 - 8) leads from the
  // end of one row of starts to the next, kernelSkip (10 - 3) does so inside the kernel.
  KernelScan scan = image.beginKernelScan(3, 0);
  EXPECT_EQ(scan.x0, 0);
  EXPECT_EQ(scan.x1, 7);
  EXPECT_EQ(scan.y0, 0);
  EXPECT_EQ(scan.y1, 5);
  EXPECT_EQ(scan.rowLength, 8);
  EXPECT_EQ(scan.skip, 2);
  EXPECT_EQ(scan.kernelSkip, 7);
  EXPECT_EQ(scan.halfWidth, 1);
  EXPECT_EQ(scan.halfHeight, 1);
  EXPECT_EQ(image.scanPos(), image.data());
  EXPECT_EQ(image.scanEnd(), image.pixelAddress(7, 5) + 1);

  image.setRoi(0, 2, 9, 4);  // touches the left and right edges
  // Starts are the ROI shifted by half a kernel, so that the kernel centre covers the ROI. For 5 x
  // 3, x would run from -2 to 7 and is limited to 0..5, while y becomes 2 - 1 and 4 - 1 without
  // being limited.
  scan = image.beginKernelScan(5, 3);
  EXPECT_EQ(scan.x0, 0);
  EXPECT_EQ(scan.x1, 5);  // 9 - 2, lowered to 10 - 5
  EXPECT_EQ(scan.y0, 1);
  EXPECT_EQ(scan.y1, 3);
  EXPECT_EQ(scan.rowLength, 6);
  EXPECT_EQ(scan.kernelSkip, 5);

  int skip = -1, rowLength = -1;
  image.setRoi(2, 3, 5, 6);
  // Columns 2..5 make 4 pixels, and 10 - 4 = 6 more lead to the next ROI row. The end lies one
  // past the last ROI pixel, so a loop has to compare before it adds skip beyond the final row.
  image.beginRoiScan(skip, rowLength);
  EXPECT_EQ(rowLength, 4);
  EXPECT_EQ(skip, 6);
  EXPECT_EQ(image.scanPos(), image.pixelAddress(2, 3));
  EXPECT_EQ(image.scanEnd(), image.pixelAddress(5, 6) + 1);
  image.resetRoi();
  image.beginRoiScan(skip, rowLength);
  EXPECT_EQ(rowLength, 10);
  // Over the whole image skip is 0, and the scan is one unbroken run up to end().
  EXPECT_EQ(skip, 0);
  EXPECT_EQ(image.scanEnd(), image.end());
}

TEST(ImageRoi, RegionCopies) {
  {  // fillOutsideRoi on 4 x 4 leaves exactly the middle four pixels
    ImageT<uchar> image;
    numbered(image, 4, 4);
    image.setRoi(1, 1, 2, 2);
    image.fillOutsideRoi(0);
    const std::array<uchar, 16> expected = {0, 0, 0, 0, 0, 5, 6, 0, 0, 9, 10, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.data()));
    image.resetRoi();
    image.fillOutsideRoi(99);  // ROI covers the image: nothing
    EXPECT_EQ(image.data()[0], 0);
  }
  {  // extendEdges copies the block's edges out to the ROI's border
    ImageT<float> image;
    numbered(image, 6, 5);
    image.setRoi(1, 0, 5, 4);
    // The arguments are not in the order x0, y0, x1, y1. The block holds 8 9 / 14 15; its edge
    // values spread to the ROI border, while column 0 lies outside the ROI and keeps 0, 6, 12, 18,
    // 24.
    image.extendEdges(3, 2, 1, 2);  // block x 2..3, y 1..2
    const float expected[5][6] = {{0, 8, 8, 9, 9, 9},
                                  {6, 8, 8, 9, 9, 9},
                                  {12, 14, 14, 15, 15, 15},
                                  {18, 14, 14, 15, 15, 15},
                                  {24, 14, 14, 15, 15, 15}};
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(*image.pixel(x, y), expected[y][x]) << x << "," << y;
  }
  {  // extendRoiToImage
    ImageT<uchar> image;
    numbered(image, 4, 4);
    image.setRoi(1, 1, 2, 2);
    // The ROI holds 5 6 / 9 10. Each outside pixel takes the nearest ROI pixel, so the corners of
    // the image repeat the corners of the ROI.
    image.extendRoiToImage();
    const std::array<uchar, 16> expected = {5, 5, 6, 6, 5, 5, 6, 6, 9, 9, 10, 10, 9, 9, 10, 10};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.data()));
  }
  {  // copyRoiInto: block of the smaller ROI sizes, corner to corner
    ImageT<uchar> source, target;
    numbered(source, 5, 5);
    source.setRoi(1, 1, 3, 3);
    source.copyRoiInto(target);  // empty target: sized like the source, ROI whole
    EXPECT_EQ(target.width(), 5);
    EXPECT_EQ(*target.pixel(0, 0), 6);
    EXPECT_EQ(*target.pixel(2, 2), 18);
    ImageT<uchar> small(4, 4);
    small.setRoi(2, 2, 3, 3);
    // The block is 2 x 2, the smaller of 3 x 3 and 2 x 2. Source (1, 1) = 6 lands on the target's
    // ROI corner (2, 2), and source (2, 2) = 12 on (3, 3).
    source.copyRoiInto(small);
    EXPECT_EQ(*small.pixel(2, 2), 6);
    EXPECT_EQ(*small.pixel(3, 3), 12);
    EXPECT_EQ(*small.pixel(1, 1), 0);
  }
  {  // cropRoiTo writes the ROI's rows one after another
    ImageT<uchar> source, target;
    numbered(source, 5, 4);
    source.setRoi(1, 1, 3, 2);
    source.cropRoiTo(target);
    ASSERT_EQ(target.count(), 6);
    const std::array<uchar, 6> expected = {6, 7, 8, 11, 12, 13};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), target.data()));
  }
  {  // copyRoiTo / convertRoiToInt / convertRoiToFloat
    ImageT<float> source(4, 3, -1.75f);
    ImageT<int> ints(4, 3);
    source.setRoi(1, 1, 2, 1);
    *source.pixel(2, 1) = 2.9f;
    // Conversion cuts toward zero, so -1.75 becomes -1 and 2.9 becomes 2. The destination also
    // takes over the ROI, and its pixels outside keep their 0.
    source.convertRoiToInt(ints);
    EXPECT_EQ(*ints.pixel(1, 1), -1);
    EXPECT_EQ(*ints.pixel(2, 1), 2);
    EXPECT_EQ(*ints.pixel(0, 0), 0);
    EXPECT_EQ(roiOf(ints), (Roi{1, 1, 2, 1}));
    ImageT<float> back(4, 3, 0.0f);
    ints.convertRoiToFloat(back);
    EXPECT_EQ(*back.pixel(2, 1), 2.0f);
  }
}

TEST(ImageRoi, ReshapeAndResize) {
  ImageT<uchar> image;
  numbered(image, 10, 20);
  uchar* buffer = image.data();
  image.setRoi(2, 3, 8, 15);
  // The pixels are not rearranged: only the row length changes, so byte 57 stays at index 57 but
  // moves from (7, 5) to (17, 2).
  image.resize(20, 10);  // same count: same buffer and bytes; the ROI fits
  EXPECT_EQ(image.data(), buffer);
  EXPECT_EQ(image.lineBytes(), 20);
  EXPECT_EQ(image.data()[57], 57);
  // Rows 3..15 do not exist in a 20 x 10 image: the ROI became the whole image.
  EXPECT_EQ(roiOf(image), (Roi{0, 0, 19, 9}));
  image.setRoi(1, 1, 5, 5);
  image.resize(50, 4);  // ROI (1..5, 1..5) no longer fits 4 rows
  EXPECT_EQ(roiOf(image), (Roi{0, 0, 49, 3}));
  image.setRoi(1, 1, 3, 2);
  image.resize(40, 5);  // still fits: kept
  EXPECT_EQ(roiOf(image), (Roi{1, 1, 3, 2}));

  image.reshape(5, 5);  // smaller: buffer kept
  EXPECT_EQ(image.data(), buffer);
  EXPECT_EQ(image.count(), 25);
  EXPECT_EQ(image.totalBytes(), 25);
  EXPECT_EQ(roiOf(image), (Roi{1, 1, 3, 2}));
  // Fills the 5 x 5 image exactly, so that the next reshape, with the same 25 pixels in one row,
  // cannot keep it.
  image.setRoi(0, 0, 4, 4);
  image.reshape(25, 1);  // the old ROI's rows are gone: whole image
  EXPECT_EQ(roiOf(image), (Roi{0, 0, 24, 0}));
  image.reshape(30, 30);  // more than the count: a new buffer
  EXPECT_EQ(image.count(), 900);
  EXPECT_EQ(roiOf(image), (Roi{0, 0, 29, 29}));

  // With a two-band pixel type, lineBytes and totalBytes must count bytes and not pixels, and
  // shrinking must keep the buffer here too.
  ImageT<TPixBands<float, 2>> bands(100, 100, TPixBands<float, 2>(1.0f));
  TPixBands<float, 2>* bandBuffer = bands.data();
  bands.reshape(50, 50);
  EXPECT_EQ(bands.data(), bandBuffer);
  EXPECT_EQ(bands.count(), 2500);
  EXPECT_EQ(bands.lineBytes(), 50 * int(sizeof(TPixBands<float, 2>)));
  EXPECT_EQ(bands.totalBytes(), 2500 * int(sizeof(TPixBands<float, 2>)));
}

TEST(ImageRoi, StatisticsOverTheRoi) {
  ImageT<float> image;
  numbered(image, 6, 4);
  *image.pixel(5, 3) = 1000.0f;  // outside the ROI below
  image.setRoi(1, 1, 3, 2);
  *image.pixel(2, 1) = 50.0f;
  *image.pixel(3, 2) = 50.0f;  // equal maximum later in row order
  Coord2D<int> location;
  // Of equal maxima the first in row order wins: (2, 1) comes before (3, 2).
  image.argMaxInRoi(location);
  EXPECT_EQ(location.x, 2);
  EXPECT_EQ(location.y, 1);
  EXPECT_EQ(image.maxInRoi(), 50.0f);
  // ROI: 7 50 9 / 13 14 50
  EXPECT_FLOAT_EQ(image.meanInRoi(), (7 + 50 + 9 + 13 + 14 + 50) / 6.0f);
  // With the flag clear the statistics cover the whole image, so the 1000 at (5, 3) now counts.
  image.clearRoiFlag();
  image.argMaxInRoi(location);
  EXPECT_EQ(location.x, 5);
  EXPECT_EQ(location.y, 3);

  ImageT<uchar> bytes(2, 2);
  const uchar values[] = {0, 2, 4, 6};
  std::copy(values, values + 4, bytes.data());
  float mean = 0.0f;
  // The mean is returned through the argument. The squared deviations 9 + 1 + 1 + 9 are divided by
  // the count 4, not by 3, which gives 5 under the root.
  EXPECT_FLOAT_EQ(bytes.stdDevInRoi(mean), std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(mean, 3.0f);
  // The distances from 3 are 3, 1, 1 and 3, and 8 / 4 is 2.
  EXPECT_FLOAT_EQ(bytes.meanAbsDeviationInRoi(mean), 2.0f);
  EXPECT_FLOAT_EQ(bytes.deviationAsymmetry(), 1.0f);
  ImageT<uchar> mask(2, 2);
  mask.data()[1] = mask.data()[3] = 1;
  // The mask selects the values 2 and 6, whose mean is 4.
  EXPECT_FLOAT_EQ(bytes.meanInMask(mask), 4.0f);
  ImageT<uchar> constant(3, 3);
  constant.fill(7);
  EXPECT_EQ(constant.stdDevInRoi(mean), 0.0f);
  // setRoi may leave an inverted ROI whose origin lies outside the image:
  // nothing is read or written through it.
  ImageT<uchar> inverted(6, 4);
  inverted.fill(1);
  // The end is lowered to (5, 3) but the start stays at 30, so the width is negative. The
  // statistics must treat this as empty: maxInRoi gives 0 although the pixels hold 1, and
  // argMaxInRoi leaves its argument alone.
  inverted.setRoi(30, 30, 35, 35);
  EXPECT_EQ(roiOf(inverted), (Roi{30, 30, 5, 3}));
  EXPECT_EQ(inverted.maxInRoi(), 0);
  Coord2D<int> unchanged(-1, -1);
  inverted.argMaxInRoi(unchanged);
  EXPECT_EQ(unchanged.x, -1);
  inverted.extendRoiToImage();
  EXPECT_EQ(inverted.data()[23], 1);

  // The middle pixel keeps its initial 0. A minimum search has to go below it to -4, and a maximum
  // search above it to 9.
  ImageT<int> ints(3, 1);
  ints.data()[0] = -4;
  ints.data()[2] = 9;
  EXPECT_EQ(ints.minInRoi(), -4);
  EXPECT_EQ(ints.maxInRoi(), 9);
}

TEST(ImageRoi, ArithmeticOverTheRoi) {
  ImageT<float> image(3, 3, 2.0f);
  image.setRoi(1, 1, 2, 2);
  // The image is its own operand, so each pixel must be read before it is written: 2 + 2 = 4, then
  // 4 * 4 = 16, then halved to 8.
  image.add(image);  // doubles the ROI
  EXPECT_EQ(*image.pixel(1, 1), 4.0f);
  EXPECT_EQ(*image.pixel(0, 0), 2.0f);
  image.multiply(image);  // squares it
  EXPECT_EQ(*image.pixel(2, 2), 16.0f);
  image.scaleBy(0.5f);
  EXPECT_EQ(*image.pixel(2, 2), 8.0f);
  // The ROI is still set, yet (0, 0) outside it rises from 2 to 3, while 8 inside is cut to 5.
  image.clamp(3.0f, 5.0f);  // whole image
  EXPECT_EQ(*image.pixel(0, 0), 3.0f);
  EXPECT_EQ(*image.pixel(2, 2), 5.0f);
  image.resetRoi();
  // The new maximum comes first, then the new minimum. The image now spans 3..5, which maps to
  // 0..10.
  image.rescaleRange(10.0f, 0.0f);
  EXPECT_EQ(*image.pixel(0, 0), 0.0f);
  EXPECT_EQ(*image.pixel(2, 2), 10.0f);
}

TEST(ImageRoi, CreateAndCopy) {
  ImageT<float> image(3, 2, 7.5f);
  EXPECT_EQ(image.count(), 6);
  EXPECT_EQ(image.lineBytes(), 12);
  EXPECT_EQ(image.totalBytes(), 24);
  EXPECT_EQ(roiOf(image), (Roi{0, 0, 2, 1}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(image.data()[i], 7.5f);

  ImageT<uchar> source;
  numbered(source, 4, 3);
  // Copying an image onto itself must return it unharmed rather than release the pixels it is
  // about to read.
  EXPECT_EQ(&source.copyTo(source), &source);
  ImageT<uchar> target(6, 2);  // same count, another shape: buffer reused
  target.fill(200);
  uchar* targetBuffer = target.data();
  source.setRoi(1, 1, 2, 2);
  // The target takes the source's shape and ROI, but only pixels inside the ROI are copied. The
  // 200s show what was left alone.
  source.copyTo(target);
  EXPECT_EQ(target.data(), targetBuffer);
  EXPECT_EQ(target.width(), 4);
  EXPECT_EQ(target.height(), 3);
  EXPECT_EQ(roiOf(target), (Roi{1, 1, 2, 2}));
  EXPECT_EQ(*target.pixel(1, 1), 5);
  EXPECT_EQ(*target.pixel(2, 2), 10);
  EXPECT_EQ(*target.pixel(0, 0), 200);  // outside the ROI: untouched
  source.clearRoiFlag();
  ImageT<uchar> whole;
  source.copyTo(whole);
  EXPECT_TRUE(std::equal(source.data(), source.end(), whole.data()));

  ImageT<float> floats;
  source.convertTo(floats);
  EXPECT_EQ(floats.data()[11], 11.0f);
  ImageT<float> wide(2, 1, 0.0f);
  wide.data()[0] = 259.7f;
  wide.data()[1] = -1.5f;
  ImageT<uchar> narrowed;
  wide.convertTo(narrowed);
  EXPECT_EQ(narrowed.data()[0], 3);    // 259 keeps its low eight bits
  EXPECT_EQ(narrowed.data()[1], 255);  // -1 likewise

  ImageT<float> allocated;
  allocated.allocate(4, 5);
  EXPECT_EQ(allocated.count(), 20);
  EXPECT_EQ(roiOf(allocated), (Roi{0, 0, 3, 4}));
  // Leaves a valid ROI behind, so the empty allocation below has something to clear.
  allocated.setRoi(1, 1, 2, 2);
  const auto printed = toolkit_testing::capture([&] { allocated.allocate(0, 5); });
  EXPECT_EQ(printed.err, "");  // no warning; empty, and no ROI left over no buffer
  EXPECT_EQ(allocated.data(), nullptr);
  EXPECT_LE(allocated.roiWidth(), 0);

  ImageT<uchar> sized(3, 3);
  // Only the size 4 x 3 is taken over, not the pixels: index 5 holds 5 in floats but 0 here.
  sized.matchSize(floats);
  EXPECT_EQ(sized.width(), 4);
  EXPECT_EQ(sized.data()[5], 0);
}

}  // namespace
