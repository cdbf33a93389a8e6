// Byte-image resampling to a new resolution: samples against
// scipy.ndimage.map_coordinates and numpy at the sampling positions
// (j / scale.x, i / scale.y) on seeded random images and ROIs; the
// automatic choice, the sizes, the mode without samples and bad factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ResamplingTestSupport.h"
#include "ToolkitTestSupport.h"
#include "imaging-toolkit/ImageResampling.h"

namespace {

using namespace Nuvx;
using resampling_testing::randomImage;

// Works in three passes: draw the cases, resample each while appending it to one text input, then
// run the Python reference once and compare by case index. The order of cases, results and
// reference grids must therefore stay the same.
TEST(ImageResampling, SamplesAgreeWithScipyAndNumpy) {
  SKIP_WITHOUT_NUMPY();
  struct Case {
    std::string method;  // reference method
    int mode;            // -1: resampleImage (automatic, clamped whole image)
    float sx, sy;
    std::unique_ptr<ImageT<uchar>> source;
    std::vector<float> crop;  // what the reference samples
    int cropW, cropH;
  };
  // The fixed seed makes failures repeatable, but each draw depends on those before it: an added
  // or moved rng() call changes the later cases.
  std::mt19937 rng(1441);
  std::vector<Case> cases;
  // The draws below take rng() % 9, which must match the length of this table; round % 7 is tied
  // to the modes table in the same way. 70 rounds give each mode 10 cases.
  const float factors[] = {0.15f, 0.5f, 0.73f, 1.0f, 1.6f, 2.0f, 3.3f, 5.5f, 7.0f};
  const std::pair<int, const char*> modes[] = {{-1, ""}, {1, "lin"}, {2, "cub"}, {3, "near"}, {4, "min"}, {5, "med"}, {7, "max"}};
  for (int round = 0; round < 70; ++round) {
    Case c;
    c.mode = modes[round % 7].first;
    c.sx = factors[rng() % 9];
    c.sy = round % 5 == 0 ? c.sx : factors[rng() % 9];
    c.source = randomImage(rng, 1 + int(rng() % 30), 1 + int(rng() % 30), round % 3 != 0);
    const ImageT<uchar>& s = *c.source;
    // resampleImage samples from the image origin even when a ROI is in force, so its reference
    // gets the whole image. The padded form sees the ROI alone, and its reference gets just that
    // crop.
    const int x0 = c.mode < 0 ? 0 : (s.roiInForce() ? s.roiX0() : 0), y0 = c.mode < 0 ? 0 : (s.roiInForce() ? s.roiY0() : 0);
    c.cropW = c.mode < 0 || !s.roiInForce() ? s.width() : s.roiWidth();
    c.cropH = c.mode < 0 || !s.roiInForce() ? s.height() : s.roiHeight();
    for (int y = 0; y < c.cropH; ++y)
      for (int x = 0; x < c.cropW; ++x) c.crop.push_back(*s.pixelAddress(x0 + x, y0 + y));
    if (c.mode < 0) {
      // The automatic rule on the mean factor: (7.0, 3.3) has mean 5.15 and is cubic, (7.0, 2.0)
      // has 4.5 and is linear. At the low end only 0.15 with 0.15 falls below 0.2.
      const float mean = (c.sx + c.sy) / 2;
      c.method = mean > 5 || mean < 0.2f ? "cub" : "lin";
    } else {
      c.method = modes[round % 7].second;
    }
    // Case owns its image through a unique_ptr and so cannot be copied; it has to be moved in.
    cases.push_back(std::move(c));
  }
  std::ostringstream input;
  std::vector<ImageT<uchar>> results(cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    Case& c = cases[k];
    Coord3D<float> scale(c.sx, c.sy, 1.0f);
    // The two zeros leave the output size to be worked out from the scale.
    const bool made = c.mode < 0 ? resampleImage(0, *c.source, results[k], 0, scale)
                                 : resampleImagePadded(results[k], *c.source, scale, c.mode);
    if (!made) {
      // A side below 1: nothing is made; the reference gets an empty grid.
      results[k].freeBuffer();
    }
    resampling_testing::writeGridCase(input, c.method, c.sx, c.sy, 0, 0, results[k].width(), results[k].height(),
                                      c.crop, c.cropW, c.cropH);
  }
  const std::vector<std::vector<double>> expected = resampling_testing::runReference(input.str());
  // Guards the indexing below: a reference run that returned too few grids would otherwise be read
  // past its end.
  ASSERT_EQ(expected.size(), cases.size());
  resampling_testing::SamplerAgreement agreement;
  for (std::size_t k = 0; k < cases.size(); ++k)
    agreement.of(cases[k].method).compare(results[k], expected[k], "case " + std::to_string(k));
  agreement.expectAll("resolution resamplers", 20000);
}

TEST(ImageResampling, AutomaticChoiceAndSizes) {
  std::mt19937 rng(5);
  auto source = randomImage(rng, 9, 7, false);
  ImageT<uchar> automatic, chosen;
  // Both limits belong to bilinear (1): 5.0 and 0.2 still select it, while 5.01 and 0.19 select
  // cubic (2).
  for (const auto& [factor, method] : std::vector<std::pair<float, int>>{{5.0f, 1}, {5.01f, 2}, {0.2f, 1}, {0.19f, 2}}) {
    const Coord3D<float> scale(factor, factor, factor);
    ASSERT_TRUE(resampleImagePadded(automatic, *source, scale, resampleAutomatic));
    ASSERT_TRUE(resampleImagePadded(chosen, *source, scale, method));
    ASSERT_EQ(automatic.count(), chosen.count());
    EXPECT_TRUE(std::equal(automatic.data(), automatic.end(), chosen.data())) << factor;
    // 3 - method swaps 1 and 2. The other method must give different pixels, or the equality above
    // would prove nothing about the choice.
    ASSERT_TRUE(resampleImagePadded(chosen, *source, scale, 3 - method));
    EXPECT_FALSE(std::equal(automatic.data(), automatic.end(), chosen.data())) << factor;
  }

  // Sizes follow the ROI; a factor of 0 is derived from the given size and written back.
  source->setRoi(1, 2, 6, 5);  // 6 x 4
  ImageT<uchar> out;
  Coord3D<float> half(0.5f, 0.5f, 1.0f);
  ASSERT_TRUE(resampleImage(0, *source, out, 0, half));
  EXPECT_EQ(out.width(), 3);
  EXPECT_EQ(out.height(), 2);
  EXPECT_TRUE(out.roiActive());
  EXPECT_EQ(out.roiX1(), 2);
  Coord3D<float> derived(0.0f, -1.0f, 1.0f);
  // The height comes first and the width fourth. Both factors are not positive, so they are
  // derived from the 6 x 4 ROI, not the 9 x 7 image: 15 / 6 and 10 / 4 are both 2.5.
  ASSERT_TRUE(resampleImage(10, *source, out, 15, derived));
  EXPECT_EQ(out.width(), 15);
  EXPECT_EQ(out.height(), 10);
  EXPECT_FLOAT_EQ(derived.x, 2.5f);
  EXPECT_FLOAT_EQ(derived.y, 2.5f);
  ASSERT_TRUE(resampleImagePadded(out, *source, Coord3D<float>(1.5f, 2.0f, 1.0f), resampleNearest));
  EXPECT_EQ(out.width(), 9);
  EXPECT_EQ(out.height(), 8);
  // resampleImage reads from the image origin, the padded form from the ROI's.
  ASSERT_TRUE(resampleImage(0, *source, out, 0, half));
  // The first output pixel samples position (0, 0) exactly, with no blending, so it shows which
  // origin was used.
  EXPECT_EQ(*out.pixelAddress(0, 0), *source->pixelAddress(0, 0));
  ASSERT_TRUE(resampleImagePadded(out, *source, half, resampleNearest));
  EXPECT_EQ(*out.pixelAddress(0, 0), *source->pixelAddress(1, 2));
}

TEST(ImageResampling, MinimumSpreadsADarkPixelAndConstantsStayConstant) {
  ImageT<uchar> bright(8, 8, uchar(200));
  *bright.pixelAddress(4, 3) = 10;
  ImageT<uchar> out;
  ASSERT_TRUE(resampleImagePadded(out, bright, Coord3D<float>(2.0f, 2.0f, 1.0f), resampleMinimum));
  // Output (j, i) sees source columns floor(j / 2) .. + 1, rows floor(i / 2) .. + 1.
  for (int i = 0; i < out.height(); ++i)
    for (int j = 0; j < out.width(); ++j) {
      // The dark pixel is at (4, 3). Column 4 is reached from j / 2 = 4, or from j / 2 = 3 through
      // the + 1 neighbour, so j runs over 6..9 and, by the same rule, i over 4..7.
      const bool sees = (j / 2 == 3 || j / 2 == 4) && (i / 2 == 2 || i / 2 == 3);
      EXPECT_EQ(*out.pixelAddress(j, i), sees ? 10 : 200) << j << "," << i;
    }

  // On a constant image the weights must sum to 1, also where the kernel reaches past the ROI; a
  // zero border mixed in would pull values below 77.
  ImageT<uchar> constant(13, 11, uchar(77));
  constant.setRoi(2, 1, 10, 9);
  for (float factor : {0.15f, 0.5f, 1.0f, 2.5f, 5.01f, 9.0f})
    for (int mode : {0, 1, 2, 3, 4, 5, 7}) {
      // Different factors per axis. The smallest still leaves a pixel: the ROI is 9 x 9, and 9 *
      // 0.15 is 1.35.
      const Coord3D<float> scale(factor, factor * 1.3f, 1.0f);
      ASSERT_TRUE(resampleImagePadded(out, constant, scale, mode));
      for (int i = 0; i < out.count(); ++i) ASSERT_EQ(out.data()[i], 77) << factor << " mode " << mode;
    }
  Coord3D<float> scale(3.0f, 0.4f, 1.0f);
  ASSERT_TRUE(resampleImage(0, constant, out, 0, scale));
  for (int i = 0; i < out.count(); ++i) ASSERT_EQ(out.data()[i], 77);
}

TEST(ImageResampling, ModeWithoutSamplesLeavesZeros) {
  std::mt19937 rng(6);
  auto source = randomImage(rng, 12, 12, false);
  for (int mode : {6, 8, -3}) {
    ImageT<uchar> fresh;
    ASSERT_TRUE(resampleImagePadded(fresh, *source, Coord3D<float>(2.0f, 2.0f, 1.0f), mode));
    // The reused image starts larger than the 24 x 24 result and full of 99, so a buffer that was
    // kept but not cleared would show up.
    ImageT<uchar> reused(30, 30, uchar(99));
    ASSERT_TRUE(resampleImagePadded(reused, *source, Coord3D<float>(2.0f, 2.0f, 1.0f), mode));
    for (const ImageT<uchar>* image : {&fresh, &reused}) {
      ASSERT_EQ(image->width(), 24);
      for (int i = 0; i < image->count(); ++i) ASSERT_EQ(image->data()[i], 0) << "mode " << mode;
    }
  }
}

TEST(ImageResampling, BadFactorsMakeNoImage) {
  std::mt19937 rng(7);
  auto source = randomImage(rng, 600, 600, false);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // On a 600-pixel side 1e-4 gives 0.06, less than one pixel, while 27.4 gives 16440, above the
  // 16385 that is refused further down.
  for (float factor : {0.0f, -2.0f, nan, inf, -inf, 1e-4f, 1e4f, 27.4f}) {
    ImageT<uchar> out(3, 2, uchar(5));
    // A refused call must leave the destination as it was: same buffer, same size, same bytes.
    const uchar* buffer = out.data();
    Coord3D<float> scale(factor, 1.0f, 1.0f);
    EXPECT_FALSE(resampleImage(0, *source, out, 0, scale)) << factor;
    EXPECT_FALSE(resampleImagePadded(out, *source, scale, resampleBilinear)) << factor;
    Coord3D<float> tall(1.0f, factor, 1.0f);
    EXPECT_FALSE(resampleImagePadded(out, *source, tall, resampleBilinear)) << factor;
    EXPECT_EQ(out.data(), buffer);
    EXPECT_EQ(out.width(), 3);
    EXPECT_EQ(out.data()[5], 5);
    // NaN is unequal even to itself, so the check that the scale was not rewritten has to skip it.
    if (!std::isnan(factor)) {
      EXPECT_EQ(scale.x, factor);
    }
  }
  // A factor that is not positive is derived only from a given size.
  Coord3D<float> nanWithSize(nan, 1.0f, 1.0f);
  ImageT<uchar> out;
  // A width of 40 would replace a factor of 0 by 40 / 600, but NaN is refused even with a size
  // given.
  EXPECT_FALSE(resampleImage(0, *source, out, 40, nanWithSize));
  Coord3D<float> tooWide(0.0f, 1.0f, 1.0f);
  EXPECT_FALSE(resampleImage(0, *source, out, 16385, tooWide));
  EXPECT_TRUE(out.isEmpty());
  ImageT<uchar> empty;
  Coord3D<float> one(1.0f, 1.0f, 1.0f);
  EXPECT_FALSE(resampleImage(0, empty, out, 0, one));
  EXPECT_FALSE(resampleImagePadded(out, empty, one, resampleBilinear));
}

TEST(ImageResampling, DestinationMayBeTheSource) {
  std::mt19937 rng(8);
  auto source = randomImage(rng, 10, 8, false);
  // The separate result has to be made first, since the in-place call overwrites its own input.
  // Doubling turns 80 pixels into 320, so the old pixels must stay readable until sampling is
  // done.
  ImageT<uchar> separate;
  Coord3D<float> scale(2.0f, 2.0f, 1.0f);
  ASSERT_TRUE(resampleImage(0, *source, separate, 0, scale));
  ASSERT_TRUE(resampleImage(0, *source, *source, 0, scale));
  ASSERT_EQ(source->count(), separate.count());
  EXPECT_TRUE(std::equal(separate.data(), separate.end(), source->data()));
}

}  // namespace
