// Scaled resampling with margins of byte, float and two-band images against
// scipy.ndimage.map_coordinates at ((k - marginX) / sx, (r - marginY) / sy);
// margins, derived factors, the method choice, and the block-map and
// orientation-field front ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ResamplingTestSupport.h"
#include "ToolkitTestSupport.h"
#include "imaging-toolkit/ScaledResampling.h"

namespace {

using namespace Nuvx;
using resampling_testing::randomImage;
using Bands = TPixBands<float, 2>;

// Margins and output size of one case. A negative margin leaves no border, so it counts as 0 here:
// with mx = 3 and width 20 the computed columns are 3 to 16, with mx = -3 they are 0 to 19. An
// empty output has no computed pixel.
struct Frame {
  int mx, my, width, height;
  bool computed(int kA, int rA) const {
    return kA >= std::max(mx, 0) && kA < width - std::max(mx, 0) && rA >= std::max(my, 0) && rA < height - std::max(my, 0);
  }
};

// Copies the pixels the resampler reads, row by row, into a bare float image whose (0, 0) is the
// region's corner, since the reference knows nothing of ROIs. Sets wA and hA to the region's size,
// or to the whole image's when no ROI is in force.
std::vector<float> roiPixels(const ImageT<uchar>& imageA, int& wA, int& hA) {
  const bool roi = imageA.roiInForce();
  const int x0 = roi ? imageA.roiX0() : 0, y0 = roi ? imageA.roiY0() : 0;
  wA = roi ? imageA.roiWidth() : imageA.width();
  hA = roi ? imageA.roiHeight() : imageA.height();
  std::vector<float> pixels;
  for (int y = 0; y < hA; ++y)
    for (int x = 0; x < wA; ++x) pixels.push_back(*imageA.pixelAddress(x0 + x, y0 + y));
  return pixels;
}

// Each of the 60 cases writes two grids to the reference, first the byte one and then the float
// one, so the results of case k stand at 2k and 2k + 1. The modes cycle through 1 linear, 2 cubic
// and 3 nearest.
TEST(ScaledResampling, SamplesAgreeWithScipyInsideTheMargins) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(28123);
  const float factors[] = {0.15f, 0.6f, 1.0f, 1.7f, 2.0f, 3.5f, 6.0f};
  const char* methods[] = {"lin", "cub", "near"};
  std::ostringstream input;
  std::vector<ImageT<uchar>> bytes(60);
  std::vector<ImageT<float>> floats(60);
  std::vector<Frame> frames;
  std::vector<std::string> byteMethods;
  for (int k = 0; k < 60; ++k) {
    auto source = randomImage(rng, 1 + int(rng() % 25), 1 + int(rng() % 25), k % 2 == 0);
    const float sx = factors[rng() % 7], sy = factors[rng() % 7];
    const int mx = int(rng() % 7) - 3, my = int(rng() % 7) - 3;
    const int mode = 1 + k % 3;
    Coord3D<float> scale(sx, sy, 1.0f);
    const bool made = resampleScaled(*source, bytes[k], 0, 0, scale, mx, my, mode);
    // A case that makes no image still writes its two grids, with no pixels to compare. Skipping
    // it would shift the reference index of the cases after it.
    if (!made) bytes[k].freeBuffer();
    int w = 0, h = 0;
    const std::vector<float> pixels = roiPixels(*source, w, h);
    // The frame takes its size from the byte output but also indexes the float output below, so
    // both calls must give the same size for the same factors and margins.
    frames.push_back({mx, my, bytes[k].width(), bytes[k].height()});
    byteMethods.push_back(mode == 2 ? "cub" : mode == 1 ? "lin" : "near");
    resampling_testing::writeGridCase(input, methods[mode - 1], sx, sy, mx, my, bytes[k].width(), bytes[k].height(),
                                      pixels, w, h);
    // The float resampler on the same ROI as floats with a fraction.
    ImageT<float> floatSource(source->width(), source->height());
    // 0.25 is exact in a float, so adding it here and to the reference pixels gives equal inputs,
    // and a resampler that rounded to whole numbers would show.
    for (int i = 0; i < source->count(); ++i) floatSource.data()[i] = float(source->data()[i]) + 0.25f;
    source->copyRoiSettings(floatSource);
    Coord3D<float> floatScale(sx, sy, 1.0f);
    // The fill of -1 cannot be mistaken for a sample: the source values are 0.25 or more, and
    // linear and B-spline weights are not negative.
    if (!resampleScaled(floatSource, floats[k], 0, 0, floatScale, mx, my, -1.0f)) floats[k].freeBuffer();
    std::vector<float> shifted = pixels;
    for (float& v : shifted) v += 0.25f;
    // The float call takes no mode; the mean of the two factors decides. Factors 6 and 3.5 average
    // 4.75 and go linear, 6 and 6 go cubic, and so do 0.15 and 0.15.
    const float mean = (sx + sy) / 2;
    resampling_testing::writeGridCase(input, mean >= 0.2f && mean <= 5.0f ? "lin" : "cub", sx, sy, mx, my,
                                      floats[k].width(), floats[k].height(), shifted, w, h);
  }
  const auto expected = resampling_testing::runReference(input.str());
  ASSERT_EQ(expected.size(), 120u);
  resampling_testing::SamplerAgreement agreement;
  double floatWorst = 0.0;
  int margins = 0;
  for (int k = 0; k < 60; ++k) {
    const Frame& f = frames[std::size_t(k)];
    resampling_testing::Agreement& byteAgreement = agreement.of(byteMethods[std::size_t(k)]);
    const auto& byteReference = expected[std::size_t(2 * k)];
    const auto& floatReference = expected[std::size_t(2 * k + 1)];
    ASSERT_EQ(byteReference.size(), std::size_t(bytes[k].count()));
    ASSERT_EQ(floatReference.size(), std::size_t(floats[k].count()));
    for (int r = 0; r < f.height; ++r)
      for (int c = 0; c < f.width; ++c) {
        const int i = r * f.width + c;
        if (f.computed(c, r)) {
          byteAgreement.take(bytes[k].data()[i], byteReference[std::size_t(i)], "case " + std::to_string(k), i);
          floatWorst = std::max(floatWorst, std::fabs(double(floats[k].data()[i]) - floatReference[std::size_t(i)]));
        } else {
          ++margins;
          ASSERT_EQ(bytes[k].data()[i], 255) << "case " << k;
          ASSERT_EQ(floats[k].data()[i], -1.0f) << "case " << k;
        }
      }
  }
  agreement.expectAll("scaled byte resampler", 5000);
  std::printf("scaled float resampler: largest difference %g\n", floatWorst);
  EXPECT_LT(floatWorst, 2e-3);
  // Guards the margin checks above against passing because hardly any border pixel came up.
  EXPECT_GT(margins, 100);
}

TEST(ScaledResampling, SizesMarginsAndFactors) {
  std::mt19937 rng(3);
  auto source = randomImage(rng, 14, 9, false);
  source->setRoi(2, 1, 11, 6);  // 10 x 6
  ImageT<uchar> out;
  Coord3D<float> two(2.0f, 2.0f, 2.0f);
  ASSERT_TRUE(resampleScaled(*source, out, 0, 0, two, 0, 0, 0));
  EXPECT_EQ(out.width(), 20);
  EXPECT_EQ(out.height(), 12);
  EXPECT_EQ(*out.pixelAddress(0, 0), *source->pixelAddress(2, 1));
  // Output (4, 2) at factor 2 falls on ROI pixel (2, 1), which is source (4, 2). At whole
  // positions linear sampling returns the source value itself, so equality can be asked for.
  EXPECT_EQ(*out.pixelAddress(4, 2), *source->pixelAddress(4, 2));

  ASSERT_TRUE(resampleScaled(*source, out, 0, 0, two, 3, 2, 3));
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 20; ++c)
      if (c < 3 || c >= 17 || r < 2 || r >= 10) {
        ASSERT_EQ(*out.pixelAddress(c, r), 255) << c << "," << r;
      }
  // The margin is taken off before dividing: (5, 4) gives ((5 - 3) / 2, (4 - 2) / 2) = ROI (1, 1),
  // which is source (3, 2).
  EXPECT_EQ(*out.pixelAddress(3, 2), *source->pixelAddress(2, 1));
  EXPECT_EQ(*out.pixelAddress(5, 4), *source->pixelAddress(3, 2));
  // A negative margin slides the frame inwards: pixel (0, 0) samples ROI (2, 1).
  ASSERT_TRUE(resampleScaled(*source, out, 0, 0, two, -4, -2, 3));
  EXPECT_EQ(*out.pixelAddress(0, 0), *source->pixelAddress(4, 2));
  // Row 1 falls at (1 + 2) / 2 = 1.5 and still reads ROI row 1; below, column 1 falls at 2.5 and
  // reads ROI column 2. A tie in the nearest method goes to the lower pixel.
  EXPECT_EQ(*out.pixelAddress(0, 1), *source->pixelAddress(4, 2));
  EXPECT_EQ(*out.pixelAddress(1, 2), *source->pixelAddress(4, 3));

  // A factor of 0 is worked out from the given width, 30 / 10 = 3, and written back to the
  // caller's scale. The height is given as 0, so it follows from its factor: 6 x 2 = 12.
  Coord3D<float> derived(0.0f, 2.0f, 1.0f);
  ImageT<float> floatSource(10, 6, 1.0f), floatOut;
  ASSERT_TRUE(resampleScaled(floatSource, floatOut, 30, 0, derived, 0, 0, 0.0f));
  EXPECT_EQ(derived.x, 3.0f);
  EXPECT_EQ(floatOut.width(), 30);
  EXPECT_EQ(floatOut.height(), 12);

  // Margin 6 and fill 0: the first computed pixel (6, 6) samples (0, 0).
  for (int i = 0; i < floatSource.count(); ++i) floatSource.data()[i] = float(i);
  Coord3D<float> twelve(12.0f, 12.0f, 12.0f);
  ASSERT_TRUE(resampleScaled(floatSource, floatOut, 0, 0, twelve, 6, 6, 0.0f));
  EXPECT_EQ(*floatOut.pixelAddress(5, 6), 0.0f);
  // B-spline at (0, 0) with clamped reads: x and y each average to 1/6 (weights 1/6, 2/3, 1/6 over 0, 0, 1).
  EXPECT_NEAR(*floatOut.pixelAddress(6, 6), 11.0f / 6.0f, 1e-5f);
  // A mode that samples nothing keeps the output; a new buffer is zero.
  ImageT<uchar> kept(20, 12, uchar(9));
  ASSERT_TRUE(resampleScaled(*source, kept, 0, 0, two, 0, 0, 9));
  EXPECT_EQ(kept.data()[17], 9);
  ImageT<uchar> fresh;
  ASSERT_TRUE(resampleScaled(*source, fresh, 0, 0, two, 0, 0, 9));
  EXPECT_EQ(fresh.data()[17], 0);
}

// Mode 0 must give the same bytes as the method it should pick. The limit 5 itself is still
// linear, while 5.01 and 0.19 are already cubic.
TEST(ScaledResampling, MethodChoiceAndConstants) {
  std::mt19937 rng(4);
  auto bytes = randomImage(rng, 8, 8, false);
  ImageT<uchar> automatic, chosen;
  for (const auto& [factor, mode] : std::vector<std::pair<float, int>>{{5.0f, 1}, {5.01f, 2}, {8.0f, 2}, {0.19f, 2}, {1.5f, 1}}) {
    Coord3D<float> a(factor, factor, 1.0f), b(factor, factor, 1.0f);
    ASSERT_TRUE(resampleScaled(*bytes, automatic, 0, 0, a, 0, 0, 0));
    ASSERT_TRUE(resampleScaled(*bytes, chosen, 0, 0, b, 0, 0, mode));
    EXPECT_TRUE(std::equal(automatic.data(), automatic.end(), chosen.data())) << factor;
  }
  ImageT<float> constant(9, 7, 3.75f);
  ImageT<float> out;
  ImageT<uchar> byteConstant(9, 7, uchar(201)), byteOut;
  for (float factor : {0.19f, 0.5f, 1.0f, 4.0f, 5.0f, 8.0f})
    for (int margin : {-2, 0, 3}) {
      Coord3D<float> scale(factor, factor, 1.0f);
      // The weights sum to one, so a constant image must stay constant under each method. The fill
      // equals the constant, which lets the check below run over the margins too.
      ASSERT_TRUE(resampleScaled(constant, out, 0, 0, scale, margin, margin, 3.75f));
      for (int i = 0; i < out.count(); ++i) ASSERT_NEAR(out.data()[i], 3.75f, 1e-5f) << factor;  // a few units in the last place
      for (int mode : {0, 1, 2, 3}) {
        Coord3D<float> byteScale(factor, factor, 1.0f);
        ASSERT_TRUE(resampleScaled(byteConstant, byteOut, 0, 0, byteScale, margin, margin, mode));
        // The byte fill is 255 and not 201, so the margins are left out. At factor 0.19 and margin
        // 3 no pixel remains and the loop does nothing.
        for (int r = std::max(margin, 0); r < byteOut.height() - std::max(margin, 0); ++r)
          for (int c = std::max(margin, 0); c < byteOut.width() - std::max(margin, 0); ++c)
            ASSERT_EQ(*byteOut.pixelAddress(c, r), 201) << factor << " mode " << mode;
      }
    }
  // Two bands with the same weights.
  ImageT<Bands> bands(6, 5);
  // The second band is -2 times the first, a ratio that survives interpolation only if both bands
  // get the same weights.
  for (int i = 0; i < bands.count(); ++i) {
    bands.data()[i].bands[0] = float(i);
    bands.data()[i].bands[1] = float(-2 * i);
  }
  ImageT<Bands> bandsOut;
  Bands zero(0.0f);
  Coord3D<float> scale(2.5f, 1.5f, 1.0f);
  ASSERT_TRUE(resampleScaled(bands, bandsOut, 0, 0, scale, 0, 0, zero));
  for (int i = 0; i < bandsOut.count(); ++i)
    ASSERT_FLOAT_EQ(bandsOut.data()[i].bands[1], -2.0f * bandsOut.data()[i].bands[0]) << i;
}

TEST(ScaledResampling, BlockMapAndOrientationFrontEnds) {
  BlockGrid grid;
  grid.step = 2;
  grid.nominalScale = 2;
  grid.margin = 0;
  grid.referenceWidth = 20;
  grid.referenceHeight = 12;
  ImageT<float> blockMap(10, 6, 4.0f), pixels;
  upsampleBlockMap(grid, blockMap, 20, 12, pixels);
  EXPECT_EQ(pixels.width(), 20);
  EXPECT_EQ(pixels.height(), 12);
  EXPECT_FLOAT_EQ(pixels.data()[100], 4.0f);
  // Another output size: step x size / reference size on each axis.
  upsampleBlockMap(grid, blockMap, 40, 6, pixels);
  // The factors are 2 x 40 / 20 = 4 across and 2 x 6 / 12 = 1 down, so the 10 x 6 map gives 40 x
  // 6.
  EXPECT_EQ(pixels.width(), 40);
  EXPECT_EQ(pixels.height(), 6);

  grid.step = 12;
  grid.margin = 6;
  grid.referenceWidth = 132;
  grid.referenceHeight = 84;
  // Ten blocks of 12 with 6 on either side make 132, and six make 84. The field is the block angle
  // turned by a right angle, so pi/2 becomes pi, the same orientation as 0.
  ImageT<float> orientations(10, 6, 1.5707963f), field;
  upsampleOrientationField(grid, orientations, 132, 84, field);
  ASSERT_EQ(field.width(), 132);
  ASSERT_EQ(field.height(), 84);
  for (int r = 0; r < 84; ++r)
    for (int c = 0; c < 132; ++c) {
      const float v = *field.pixelAddress(c, r);
      if (c < 6 || c >= 126 || r < 6 || r >= 78) {
        // Border pixels hold the fixed angle pi/8, about 0.39, which is far from both ends
        // accepted inside.
        ASSERT_NEAR(v, 3.1415926f / 8.0f, 1e-4f) << c << "," << r;
      } else {
        // Rounding may land the result just above 0 or just below pi, so both ends count as right.
        ASSERT_TRUE(v < 1e-3f || v > 3.1415926f - 1e-3f) << c << "," << r << ": " << v;
      }
    }
  // Orientations near 0 and near pi average through the doubled angle.
  for (int i = 0; i < orientations.count(); ++i) orientations.data()[i] = i % 2 == 0 ? 1.5707963f + 0.05f : 1.5707963f - 0.05f;
  // The map is 10 wide, so the angles alternate by column. Pixel 60 lies at (60 - 6) / 12 = 4.5,
  // midway between two columns; a plain mean of 0.05 and pi - 0.05 would give pi/2 there instead
  // of a value near 0 or pi.
  upsampleOrientationField(grid, orientations, 132, 84, field);
  EXPECT_TRUE(*field.pixelAddress(60, 40) < 0.06f || *field.pixelAddress(60, 40) > 3.1415926f - 0.06f);

  // An empty map leaves the output untouched.
  ImageT<float> empty, untouched(3, 3, 7.0f);
  upsampleBlockMap(grid, empty, 132, 84, untouched);
  upsampleOrientationField(grid, empty, 132, 84, untouched);
  EXPECT_EQ(untouched.width(), 3);
  EXPECT_EQ(untouched.data()[8], 7.0f);
}

TEST(ScaledResampling, BadFactorsMakeNoImage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The large side makes the extreme factors matter: 1e-4 leaves 0.06 of a pixel and 1e4 asks for
  // six million columns. Factor 0 comes without a size to derive it from.
  ImageT<float> source(600, 600, 1.0f);
  for (float factor : {-1.0f, 0.0f, nan, 1e-4f, 1e4f, std::numeric_limits<float>::infinity()}) {
    ImageT<float> out(2, 2, 5.0f);
    Coord3D<float> scale(factor, 1.0f, 1.0f);
    EXPECT_FALSE(resampleScaled(source, out, 0, 0, scale, 0, 0, 0.0f)) << factor;
    // A refused call must return before it touches the output, so the old size and pixels remain.
    EXPECT_EQ(out.width(), 2);
    EXPECT_EQ(out.data()[3], 5.0f);
  }
  // A given size with a factor that is not finite: no image either.
  ImageT<float> out;
  Coord3D<float> nanScale(nan, 1.0f, 1.0f);
  EXPECT_FALSE(resampleScaled(source, out, 40, 0, nanScale, 0, 0, 0.0f));
  EXPECT_TRUE(out.isEmpty());
  // The block grid before it is laid (reference 0) gives an infinite factor.
  BlockGrid unlaid;
  ImageT<float> map(4, 4, 1.0f);
  upsampleBlockMap(unlaid, map, 48, 48, out);
  EXPECT_TRUE(out.isEmpty());
}

}  // namespace
