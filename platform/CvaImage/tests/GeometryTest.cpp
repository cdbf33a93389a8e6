/*
 * Checks pixel geometry and layout on small synthetic images whose right answers can be worked out
 * by hand. Most tests build an image with numbered or single, run one operation, then read samples
 * through data(x, y, c) or compare raw storage through bytesOf. Operations on Image return a new
 * image that the test takes into a unique_ptr, whereas kqipp::IppImage wraps the caller's image,
 * and its rotate and backgroundSuppression change that image in place. Raw comparisons depend on
 * data order, so tests that switch an image to planar convert it back, or use data(), before
 * comparing it with pixel-order bytes. The last test covers facial points and landmark lists,
 * which hold coordinates and no pixels.
 */
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IppImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace wtimg;

namespace {

// Pixel (x, y), channel c holds 16 y + 4 x + c (distinct for small images).
ByteImage numbered(unsigned widthA, unsigned heightA, unsigned channelsA) {
  // The cast comes first so that the whole product is computed in std::size_t, not in unsigned.
  std::vector<std::uint8_t> pixels(std::size_t(widthA) * heightA * channelsA);
  for (unsigned y = 0; y < heightA; ++y)
    for (unsigned x = 0; x < widthA; ++x)
      for (unsigned c = 0; c < channelsA; ++c)
        pixels[(y * widthA + x) * channelsA + c] = static_cast<std::uint8_t>(16 * y + 4 * x + c);
  // The id 7 and the 500 per inch are checked by later tests as properties that conversions and
  // crops carry over.
  return ByteImage(widthA, heightA, channelsA, channelsA == 1 ? channelSequenceGray : channelSequenceRgb, 7,
                   pixels.data(), unitPerInch, 500, 500);
}

// Copies the storage as it lies in memory, so two images with the same pixels but different data
// orders give different vectors.
std::vector<std::uint8_t> bytesOf(const Image& imageA) {
  return {imageA.pixelPtr(), imageA.pixelPtr() + imageA.byteCount()};
}

ByteImage single(unsigned widthA, unsigned heightA, Point2DT<int> atA, std::uint8_t valueA) {
  // No pixel data is passed, and the tests rely on the other samples then being 0: brightest would
  // otherwise find the wrong place.
  ByteImage image(widthA, heightA, channelSequenceGray, 0, nullptr, unitNone, 0, 0);
  *image.data(unsigned(atA.x), unsigned(atA.y), 0) = valueA;
  return image;
}

// The comparison is strict, so the first of several equal maxima in row order wins, and an image
// of zeros gives the default point.
Point2DT<int> brightest(const Image& imageA) {
  Point2DT<int> at;
  std::uint8_t best = 0;
  for (unsigned y = 0; y < imageA.height(); ++y)
    for (unsigned x = 0; x < imageA.width(); ++x)
      if (*imageA.data(x, y, 0) > best) best = *imageA.data(x, y, 0), at = {int(x), int(y)};
  return at;
}

}  // namespace

TEST(ImageLayout, DataOrderAndChannelSequences) {
  ByteImage image = numbered(3, 2, 3);
  const std::vector<std::uint8_t> pixelOrder = bytesOf(image);
  image.convertDataOrder(dataOrderPlanar);
  EXPECT_EQ(image.dataOrder(), dataOrderPlanar);
  // A 3x2 image has 6 samples a plane, so index 1 is still red, 4 * 1 = 4, and index 6 opens the
  // green plane with 0 + 0 + 1.
  EXPECT_EQ(image.pixelPtr()[1], 4);  // red of pixel (1, 0)
  EXPECT_EQ(image.pixelPtr()[6], 1);  // green of pixel (0, 0)
  EXPECT_EQ(*image.data(2, 1, 2), 16 + 8 + 2);
  image.convertDataOrder(dataOrderPixel);
  EXPECT_EQ(bytesOf(image), pixelOrder);

  // Changes the label without moving a byte, so until the label is set back data() would address
  // the wrong samples.
  image.setDataOrder(dataOrderPlanar);  // declares only
  EXPECT_EQ(bytesOf(image), pixelOrder);
  EXPECT_THROW(image.setDataOrder(static_cast<DataOrder>(2)), std::invalid_argument);
  // The label must match the bytes again before convertColor, which has to find the channels of a
  // pixel.
  image.setDataOrder(dataOrderPixel);

  image.convertColor(channelSequenceBgr);
  EXPECT_EQ(image.channelSequence(), channelSequenceBgr);
  // Pixel (1, 0) was red 4, green 5, blue 6. In BGR order channel 0 is blue, 6, and channel 2 is
  // red, 4.
  EXPECT_EQ(*image.data(1, 0, 0), 4 + 2);
  EXPECT_EQ(*image.data(1, 0, 2), 4);
  // Going from colour to grey needs weights, so convertColor refuses it and convertToGray does
  // that work.
  EXPECT_THROW(image.convertColor(channelSequenceGray), std::invalid_argument);

  ByteImage grey = numbered(2, 2, 1);
  // Grey to RGB is allowed and repeats each value three times: 0, 4, 16, 20 become twelve samples.
  // The id stays.
  grey.convertColor(channelSequenceRgb);
  EXPECT_EQ(grey.channelsPerPixel(), 3u);
  EXPECT_EQ(bytesOf(grey), (std::vector<std::uint8_t>{0, 0, 0, 4, 4, 4, 16, 16, 16, 20, 20, 20}));
  EXPECT_EQ(grey.bitsPerChannel(), 8u);
  EXPECT_EQ(grey.id(), 7u);
}

TEST(ImageLayout, GreyConversionWeighsEachChannel) {
  // The same five colours stand in both arrays with red and blue exchanged. Equal results show
  // that a weight follows its colour and not the position of the channel.
  const std::uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30};
  const std::uint8_t bgr[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 30, 20, 10};
  // round(0.212671 * 255), round(0.71516 * 255), round(0.072169 * 255), 255, round(2.127 + 14.303 + 2.165)
  const std::vector<std::uint8_t> expected = {54, 182, 18, 255, 19};
  for (const auto& [bytes, sequence] : {std::pair{rgb, channelSequenceRgb}, std::pair{bgr, channelSequenceBgr}}) {
    for (const bool planar : {false, true}) {
      ByteImage colour(5, 1, 3u, sequence, 3, bytes, unitPerMeter, 100, 100);
      if (planar) colour.convertDataOrder(dataOrderPlanar);
      std::unique_ptr<Image> grey(colour.convertToGray(0.212671f, 0.71516f, 0.072169f));
      EXPECT_EQ(grey->channelSequence(), channelSequenceGray);
      EXPECT_EQ(bytesOf(*grey), expected) << sequence << " planar " << planar;
      EXPECT_EQ(grey->id(), 3u);
      EXPECT_EQ(grey->xResolution(), 100u);
    }
  }
  // Weights that push values outside the byte range, or are not numbers, clamp as before.
  const std::uint8_t one[] = {100, 100, 100};
  ByteImage pixel(1, 1, 3u, channelSequenceRgb, 3, one, unitPerMeter, 100, 100);
  // With 100 in each channel, weight -1 sums to -300 and gives 0, weight 1 sums to 300 and gives
  // 255, and a NaN weight gives 0.
  for (const auto& [weight, value] : {std::pair{-1.0f, 0}, std::pair{1.0f, 255}, std::pair{std::nanf(""), 0}}) {
    std::unique_ptr<Image> grey(pixel.convertToGray(weight, weight, weight));
    EXPECT_EQ(*grey->data(0, 0, 0), value) << weight;
  }
  ByteImage grey = numbered(2, 2, 1);
  // A grey source is copied and the weights are ignored. Applied as a sum they would triple each
  // value, turning 4 into 12.
  std::unique_ptr<Image> copy(grey.convertToGray(1, 1, 1));
  EXPECT_EQ(bytesOf(*copy), bytesOf(grey));
  // Into a given image, which takes the result's layout.
  ByteImage colour(5, 1, 3u, channelSequenceRgb, 3, rgb, unitPerMeter, 100, 100);
  // The target starts larger and with three channels, so the checks below fail if any of its old
  // layout survives.
  ByteImage target = numbered(7, 7, 3);
  colour.convertToGray(target, 0.212671f, 0.71516f, 0.072169f);
  EXPECT_EQ(target.width(), 5u);
  EXPECT_EQ(target.channelsPerPixel(), 1u);
  EXPECT_EQ(bytesOf(target), expected);
}

TEST(ImageGeometry, CropAndMirrorMovePixelsExactly) {
  ByteImage image = numbered(5, 4, 3);
  std::unique_ptr<Image> cut(image.crop(1, 2, 3, 2));
  ASSERT_EQ(cut->width(), 3u);
  // Sample (0, 0) of the cut is (1, 2) in the source, 32 + 4 + 1 = 37, and sample (2, 1) is (3,
  // 3), 48 + 12 + 2 = 62.
  EXPECT_EQ(*cut->data(0, 0, 1), 16 * 2 + 4 + 1);
  EXPECT_EQ(*cut->data(2, 1, 2), 16 * 3 + 12 + 2);
  EXPECT_EQ(cut->xResolution(), 500u);
  image.convertDataOrder(dataOrderPlanar);  // a planar source gives the same pixels
  std::unique_ptr<Image> planarCut(image.crop(1, 2, 3, 2));
  EXPECT_EQ(bytesOf(*planarCut), bytesOf(*cut));
  image.convertDataOrder(dataOrderPixel);
  // The rectangles start left of or above the image, end one column or row past it, or are empty.
  // The last has 2 + 0xFFFFFFFF, which wraps to 1 in 32 bits and would look as if it fitted, so
  // the bounds check must not add in unsigned.
  for (auto [left, top, width, height] : {std::tuple{-1, 0, 2u, 2u}, {0, -1, 2u, 2u}, {4, 0, 2u, 1u}, {0, 3, 1u, 2u},
                                         {0, 0, 0u, 1u}, {2, 2, 0xFFFFFFFFu, 1u}}) {
    // The delete frees the result if a crop wrongly succeeds, so a failed expectation does not
    // leak the image.
    EXPECT_THROW(delete image.crop(left, top, width, height), std::out_of_range) << left << "," << top;
  }

  std::unique_ptr<Image> mirrored(image.mirror());
  // Mirroring sends column x to width - 1 - x, here 4 - x, and leaves rows and channels alone.
  EXPECT_EQ(*mirrored->data(0, 1, 0), *image.data(4, 1, 0));
  EXPECT_EQ(*mirrored->data(4, 3, 2), *image.data(0, 3, 2));
  std::unique_ptr<Image> twice(mirrored->mirror());
  EXPECT_EQ(bytesOf(*twice), bytesOf(image));
}

TEST(ImageGeometry, RotateTurnsAboutTheCentre) {
  // (x, y) goes to (cx + dy, cy - dx) for 90 degrees: right of the centre moves above it.
  ByteImage image = single(5, 5, {3, 2}, 200);
  // The bright pixel has dx = 1 and dy = 0 from the centre (2, 2), so it lands at (2 + 0, 2 - 1) =
  // (2, 1). A quarter turn about a pixel maps pixels onto pixels, which is why the value stays
  // exactly 200 and turning back restores the bytes.
  std::unique_ptr<Image> turned(image.rotate(2, 2, 90.0f));
  EXPECT_EQ(brightest(*turned), Point2DT<int>(2, 1));
  EXPECT_EQ(*turned->data(2, 1, 0), 200);
  std::unique_ptr<Image> back(turned->rotate(2, 2, -90.0f));
  EXPECT_EQ(bytesOf(*back), bytesOf(image));
  // Content from outside the image is 0.
  ByteImage bright(4, 4, channelSequenceGray, 0, std::vector<std::uint8_t>(16, 255).data(), unitNone, 0, 0);
  // Half a turn about (0, 0) takes (x, y) from (-x, -y). The corner itself is its own source and
  // stays 255, while (3, 3) would come from (-3, -3), outside.
  std::unique_ptr<Image> shifted(bright.rotate(0, 0, 180.0f));
  EXPECT_EQ(*shifted->data(0, 0, 0), 255);
  EXPECT_EQ(*shifted->data(3, 3, 0), 0);
}

TEST(ImageGeometry, ResizeAveragesWhenShrinkingAndInterpolatesWhenGrowing) {
  const std::uint8_t pixels[] = {0, 4, 100, 100, 8, 12, 100, 100, 50, 50, 7, 7, 50, 50, 9, 9};
  ByteImage image(4, 4, channelSequenceGray, 0, pixels, unitPerInch, 400, 400);
  // Each output pixel is the mean of a 2x2 block: (0 + 4 + 8 + 12) / 4 = 6, then 100, 50 and (7 +
  // 7 + 9 + 9) / 4 = 8. The resolution falls with the size, 400 * 2 / 4 = 200, so the physical
  // size is kept.
  std::unique_ptr<Image> half(image.ippResize(2, 2));
  EXPECT_EQ(bytesOf(*half), (std::vector<std::uint8_t>{6, 100, 50, 8}));
  EXPECT_EQ(half->xResolution(), 200u);
  // One axis grows while the other shrinks, so the two directions must be handled independently.
  std::unique_ptr<Image> wide(image.ippResize(8, 2));
  EXPECT_EQ(wide->width(), 8u);
  EXPECT_EQ(wide->height(), 2u);
  // A flat image must stay flat when enlarged. A filter whose weights do not sum to one, or that
  // mixes in zeros at the border, would change some 77.
  ByteImage flat(3, 3, channelSequenceRgb, 0, std::vector<std::uint8_t>(27, 77).data(), unitNone, 0, 0);
  std::unique_ptr<Image> grown(flat.ippResize(7, 5));
  EXPECT_EQ(bytesOf(*grown), std::vector<std::uint8_t>(7 * 5 * 3, 77));
  EXPECT_THROW(delete image.ippResize(0, 3), std::invalid_argument);
  EXPECT_THROW(delete image.ippResize(3, 0), std::invalid_argument);
}

TEST(ImageGeometry, AffineTransformCutsTheQuadrilateral) {
  ByteImage image = numbered(8, 8, 1);
  // An axis-aligned rectangle is a plain crop.
  std::unique_ptr<Image> cut(image.affineTransform(4, 3, {2, 1}, {5, 1}, {5, 3}, {2, 3}));
  // Corners name the pixels at the corners of the output, inclusive, so 4 columns from 2 end at 5
  // and 3 rows from 1 end at 3. The order is top left, top right, bottom right, bottom left.
  std::unique_ptr<Image> crop(image.crop(2, 1, 4, 3));
  EXPECT_EQ(bytesOf(*cut), bytesOf(*crop));
  // Corners given right to left mirror the cut.
  std::unique_ptr<Image> flipped(image.affineTransform(4, 3, {5, 1}, {2, 1}, {2, 3}, {5, 3}));
  std::unique_ptr<Image> mirrored(crop->mirror());
  EXPECT_EQ(bytesOf(*flipped), bytesOf(*mirrored));
  // A rectangle twice the output size halves it; nothing lies outside.
  std::unique_ptr<Image> scaled(image.affineTransform(4, 4, {0, 0}, {6, 0}, {6, 6}, {0, 6}));
  // Four output pixels span 0 to 6, a step of 6 / 3 = 2, so output (3, 3) falls exactly on source
  // (6, 6).
  EXPECT_EQ(*scaled->data(3, 3, 0), *image.data(6, 6, 0));
  // Four corners on one line enclose no area and are refused, as is an output with a zero side.
  EXPECT_THROW(delete image.affineTransform(4, 4, {0, 0}, {1, 1}, {2, 2}, {3, 3}), std::invalid_argument);
  EXPECT_THROW(delete image.affineTransform(0, 4, {0, 0}, {1, 0}, {1, 1}, {0, 1}), std::invalid_argument);
}

TEST(IppImageTest, CroppedImageScalesTheRegionAndFillsOutside) {
  ByteImage image = numbered(6, 5, 3);
  kqipp::IppImage ipp(image);
  // Starts with values that no call here returns, so the check shows that placed was really
  // written. It receives the part of the region that lies inside the image.
  Roi placed(9, 9, 9, 9);
  std::unique_ptr<Image> same(ipp.createCroppedImage(Roi(1, 1, 4, 3), 4, 3, &placed, 128));
  std::unique_ptr<Image> crop(image.crop(1, 1, 4, 3));
  EXPECT_EQ(bytesOf(*same), bytesOf(*crop));
  EXPECT_EQ(placed, Roi(1, 1, 4, 3));

  // The region covers columns -2 to 1 and rows 3 to 6 of a 6x5 image, of which columns 0 to 1 and
  // rows 3 to 4 exist. Output (2, 0) is therefore source (0, 3), output (3, 1) is source (1, 4),
  // and output (3, 2) would be row 5.
  std::unique_ptr<Image> outside(ipp.createCroppedImage(Roi(-2, 3, 4, 4), 4, 4, &placed, 128));
  EXPECT_EQ(placed, Roi(0, 3, 2, 2));
  EXPECT_EQ(*outside->data(0, 0, 0), 128);            // left of the image
  EXPECT_EQ(*outside->data(2, 0, 1), *image.data(0, 3, 1));
  EXPECT_EQ(*outside->data(3, 1, 2), *image.data(1, 4, 2));
  EXPECT_EQ(*outside->data(3, 2, 0), 128);            // below it

  // Shrinking averages every covered pixel, the fill included.
  std::vector<std::uint8_t> ridges(12);
  // The pattern 0, 0, 0, 255 repeats every four pixels, so a method that samples single pixels
  // gives 0 or 255 and not the mean.
  for (std::size_t x = 0; x < ridges.size(); ++x) ridges[x] = x % 4 == 3 ? 255 : 0;
  ByteImage striped(12, 1, channelSequenceGray, 0, ridges.data(), unitNone, 0, 0);
  // Sixteen columns from -4 shrink to four. The first output pixel covers only fill, 100, and the
  // others average to 255 / 4 = 63.75, rounded to 64.
  std::unique_ptr<Image> quarter(kqipp::IppImage(striped).createCroppedImage(Roi(-4, 0, 16, 1), 4, 1, &placed, 100));
  EXPECT_EQ(bytesOf(*quarter), (std::vector<std::uint8_t>{100, 64, 64, 64}));
  EXPECT_EQ(placed, Roi(0, 0, 12, 1));

  // A region that misses the image is no error: the output is all fill, 3 * 3 * 3 = 27 samples of
  // 9, and placed becomes the empty Roi.
  std::unique_ptr<Image> none(ipp.createCroppedImage(Roi(100, 100, 2, 2), 3, 3, &placed, 9));
  EXPECT_EQ(bytesOf(*none), std::vector<std::uint8_t>(27, 9));
  EXPECT_EQ(placed, Roi());
  // The pointer for the placed region may be null. An empty region or an output with a zero side
  // throws.
  EXPECT_THROW(delete ipp.createCroppedImage(Roi(0, 0, 0, 2), 3, 3, nullptr, 0), std::invalid_argument);
  EXPECT_THROW(delete ipp.createCroppedImage(Roi(0, 0, 2, 2), 3, 0, nullptr, 0), std::invalid_argument);
}

TEST(IppImageTest, RotateInPlaceFillsUncoveredPixels) {
  ByteImage image = single(5, 5, {3, 2}, 200);
  kqipp::IppImage(image).rotate({2, 2}, 90, 4, 128);
  EXPECT_EQ(brightest(image), Point2DT<int>(2, 1));
  ByteImage wide = single(6, 2, {0, 0}, 1);
  // Pixel (5, 1) would come from (-1, 5) under this turn, outside the 6x2 image, so it takes the
  // fill.
  kqipp::IppImage(wide).rotate({0, 0}, 90, 2, 128);
  EXPECT_EQ(*wide.data(5, 1, 0), 128);
  const std::vector<std::uint8_t> before = bytesOf(wide);
  EXPECT_THROW(kqipp::IppImage(wide).rotate({0, 0}, 30, 8, 0), std::runtime_error);  // no supersampling rotation
  // Because the rotation works in place, an unsupported interpolation must be refused before the
  // first pixel is written.
  EXPECT_EQ(bytesOf(wide), before);
}

TEST(IppImageTest, RotatingARegionGivesTheWholeTurnsPixelsThereAndFillElsewhere) {
  std::vector<std::uint8_t> texture(97 * 61 * 3);
  // Keeps bits 24 to 31 of the product, giving 0, 158, 60, 218 and so on. Neighbouring samples
  // differ widely, so a result shifted by one pixel cannot pass unnoticed.
  for (std::size_t i = 0; i < texture.size(); ++i) texture[i] = std::uint8_t((i * 2654435761u) >> 24);
  const ByteImage original(97, 61, channelSequenceRgb, 0, texture.data(), unitNone, 0, 0);
  // Regions with every start column modulo the vector group, one reaching past the image, one outside it.
  const Roi regions[] = {{0, 0, 97, 61}, {1, 2, 40, 30}, {13, 5, 71, 50}, {30, 40, 90, 40}, {-5, -3, 20, 9},
                         {2, 0, 3, 1},   {3, 7, 17, 1},  {200, 0, 5, 5}};
  for (const int interpolation : {1, 2, 4}) {
    ByteImage whole(original);
    // The full turn is the reference. An angle of 7.3 degrees puts source positions between
    // pixels, so the interpolation itself is compared and not just copying.
    kqipp::IppImage(whole).rotate({40, 33}, 7.3, interpolation, 17);
    for (const Roi& region : regions) {
      ByteImage part(original);
      kqipp::IppImage(part).rotate({40, 33}, 7.3, interpolation, 17, region);
      for (unsigned y = 0; y < 61; ++y) {
        for (unsigned x = 0; x < 97; ++x) {
          // The comparison is done in int because a region may start at -5. As unsigned that start
          // would be above 4 billion, and no column would count as inside.
          const bool inside = int(x) >= region.left() && int(x) < region.left() + int(region.width()) &&
                              int(y) >= region.top() && int(y) < region.top() + int(region.height());
          for (unsigned c = 0; c < 3; ++c) {
            ASSERT_EQ(*part.data(x, y, c), inside ? *whole.data(x, y, c) : 17)
                << "interpolation " << interpolation << " region " << region.left() << "," << region.top() << " at "
                << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(IppImageTest, BackgroundSuppressionKeepsThePolygonAndBlendsItsBorder) {
  const std::vector<Point2DT<int>> square = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  const std::vector<std::uint8_t> white(40 * 30 * 3, 255);
  ByteImage image(40, 30, channelSequenceRgb, 0, white.data(), unitNone, 0, 0);
  image.convertDataOrder(dataOrderPlanar);
  // The arguments after the outline are the dilation, 2, the background value, 158, and the width
  // of the blend, 4. Right of the edge at x = 20, pixels up to 22 are kept, 22 to 26 fade, and
  // from 26 on the value is 158.
  kqipp::IppImage(image).backgroundSuppression(square, 2, 158, 4);
  EXPECT_EQ(*image.data(15, 15, 0), 255);  // inside
  EXPECT_EQ(*image.data(22, 15, 1), 255);  // within the dilation
  // At x = 24 the exact mean of 255 and 158 is 206.5. The integer division gives 97 / 2 = 48, so
  // 207 is expected.
  EXPECT_EQ(*image.data(24, 15, 2), 255 - (255 - 158) / 2);  // half way through the blend, rounded
  EXPECT_EQ(*image.data(26, 15, 0), 158);
  EXPECT_EQ(*image.data(0, 0, 2), 158);
  ByteImage untouched(40, 30, channelSequenceRgb, 0, white.data(), unitNone, 0, 0);
  // An empty outline means that no face is known, and the image is left as it is.
  kqipp::IppImage(untouched).backgroundSuppression({}, 17, 158, 15);
  EXPECT_EQ(bytesOf(untouched), white);
  // A segment stands for the face: beyond 17 + 15 pixels of it everything is background.
  kqipp::IppImage(untouched).backgroundSuppression({{1, 1}, {5, 5}}, 17, 158, 15);
  // Point (3, 3) lies on the segment. Point (39, 29) is about 41.6 pixels from its end (5, 5),
  // more than 17 + 15 = 32.
  EXPECT_EQ(*untouched.data(3, 3, 0), 255);
  EXPECT_EQ(*untouched.data(39, 29, 1), 158);
  // A face unlike the border stays even beyond the outline; the background around it goes.
  std::vector<std::uint8_t> grey(40 * 30, 250);
  for (unsigned y = 5; y < 25; ++y)
    for (unsigned x = 10; x < 30; ++x) grey[y * 40 + x] = 90;
  ByteImage face(40, 30, channelSequenceGray, 0, grey.data(), unitNone, 0, 0);
  // The outline is one point, without dilation or blend, so distance alone would keep almost
  // nothing. Pixel (11, 6) survives because it belongs to the block of 90, which differs from the
  // 250 along the border.
  kqipp::IppImage(face).backgroundSuppression({{20, 15}}, 0, 0, 0);
  EXPECT_EQ(*face.data(11, 6, 0), 90);
  EXPECT_EQ(*face.data(2, 2, 0), 0);
  EXPECT_EQ(*face.data(35, 27, 0), 0);
  // A negative dilation and a background value that does not fit a byte are both refused.
  EXPECT_THROW(kqipp::IppImage(untouched).backgroundSuppression(square, -1, 158, 15), std::invalid_argument);
  EXPECT_THROW(kqipp::IppImage(untouched).backgroundSuppression(square, 1, 256, 15), std::invalid_argument);
}

TEST(IppImageTest, TokenGeometryPlacesTheEyes) {
  // Level eyes 60 pixels apart, token width 240: no rotation, scale 1, the
  // crop region at (100 - 89, 200 - 144), 240 x 320.
  ByteImage image(400, 500, channelSequenceGray, 0, nullptr, unitNone, 0, 0);
  *image.data(100, 200, 0) = 250;
  *image.data(160, 200, 0) = 200;
  kqipp::IppImage ipp(image);
  // A turn by 0 degrees must leave the two marked pixels exactly as they are, since their values
  // are compared below.
  ipp.rotate({130, 200}, 0.0, 4, 128);
  std::unique_ptr<Image> token(ipp.createCroppedImage(Roi(11, 56, 240, 320), 240, 320, nullptr, 128));
  ASSERT_EQ(token->width(), 240u);
  ASSERT_EQ(token->height(), 320u);
  // The crop starts at (11, 56), so the eyes move to 100 - 11 = 89 and 160 - 11 = 149, both in row
  // 200 - 56 = 144.
  EXPECT_EQ(*token->data(89, 144, 0), 250);
  EXPECT_EQ(*token->data(149, 144, 0), 200);
}

TEST(Landmarks, FeaturePointsAndLists) {
  FacialFeaturePoints points;
  EXPECT_FALSE(points.isValid(FacialFeaturePoints::leftEyeCenterC));
  points.setPoint(FacialFeaturePoints::leftEyeCenterC, {100, 200});
  points.setPoint(FacialFeaturePoints::rightEyeCenterC, {160, 200});
  // The numeric values are fixed here because code below passes plain 1, 5 and 9 as point numbers.
  EXPECT_EQ(FacialFeaturePoints::leftEyeCenterC, 1);
  EXPECT_EQ(FacialFeaturePoints::rightEyeCenterC, 5);
  EXPECT_EQ(FacialFeaturePoints::getPointName(1), "leftEyeCenter");
  EXPECT_EQ(FacialFeaturePoints::getPointName(9), "mouthCenter");
  // A number in range without a name of its own yields "point" followed by the number.
  EXPECT_EQ(FacialFeaturePoints::getPointName(3), "point3");
  EXPECT_EQ(points.point(1), Point2DT<int>(100, 200));
  // A point never set reads as (0, 0), which is also a legal position, so callers must ask isValid
  // to tell them apart.
  EXPECT_EQ(points.point(2), Point2DT<int>(0, 0));
  EXPECT_THROW(points.point(14), std::out_of_range);
  EXPECT_THROW(points.setPoint(-1, {}), std::out_of_range);

  // The mouth lies one eye distance from the midpoint of the eyes, at right angles to their line.
  // The midpoint (130, 200) and the eye vector (60, 0) give (130, 200 + 60).
  points.estimateMouthCenterFromEyes();
  EXPECT_EQ(points.point(FacialFeaturePoints::mouthCenterC), Point2DT<int>(130, 260));
  FacialFeaturePoints tilted;  // the mouth stays at right angles to the eye line
  tilted.setPoint(1, {0, 0});
  tilted.setPoint(5, {60, 60});
  tilted.estimateMouthCenterFromEyes();
  // The midpoint is (30, 30) and the eye vector (60, 60) turned by a right angle is (-60, 60),
  // which gives (-30, 90).
  EXPECT_EQ(tilted.point(9), Point2DT<int>(-30, 90));

  LandmarkList fromPoints(points);
  // The mouth centre is set by now, yet the list has two entries: the conversion takes over the
  // eyes alone.
  ASSERT_EQ(fromPoints.size(), 2u);
  EXPECT_EQ(fromPoints.landmark(Landmark::leftEyeCenterC).position(), Point2DT<int>(100, 200));
  EXPECT_EQ(fromPoints.landmark(Landmark::rightEyeCenterC).position(), Point2DT<int>(160, 200));
  EXPECT_TRUE(fromPoints.landmark(193).isValid());
  // Asking for a landmark that the list lacks returns an invalid one and does not throw.
  EXPECT_FALSE(fromPoints.landmark(Landmark::irisC).isValid());

  points.reset();
  EXPECT_FALSE(points.isValid(5));
  // After reset no eyes are set, and an estimate without them throws instead of working from (0,
  // 0).
  EXPECT_THROW(points.estimateMouthCenterFromEyes(), std::logic_error);

  LandmarkList list({{1, 2}, {3, 4}}, Landmark::irisC);
  list.push_back(Landmark(Landmark::irisC, {5, 6}, 40));
  LandmarkList copy = list;
  list.clear();
  EXPECT_EQ(list.size(), 0u);
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[2].radius(), 40);
  // Three entries share this type, and the lookup returns the first of them. The copy also keeps
  // its entries after the source list is cleared.
  EXPECT_EQ(copy.landmark(Landmark::irisC).position(), Point2DT<int>(1, 2));
  EXPECT_FALSE(Landmark().isValid());
}
