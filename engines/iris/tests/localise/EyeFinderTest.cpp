// The eye finder's parts on small working images: circle finder, image
// preparation, polar circle fit and dark blobs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "CircleFinder.h"
#include "DarkBlobs.h"
#include "EyeFinder.h"
#include "EyeGeometry.h"
#include "FinderImages.h"
#include "PolarCircleFit.h"

namespace orlec {
namespace {

// Runs the eye finder and its parts on images drawn in memory, so the expected centres, radii and
// greys follow from the drawing parameters. The part tests mostly draw with Disc at 204 by 153
// pixels, while the RunEyeFinder and recentring tests use full frames of kPixelCount pixels.
// Buffers belong to the test and are passed as raw pointers, and several calls change image and
// mask in place. The last test chains the parts on seeded random input and checks bounds and
// finiteness only.
constexpr int kW = 204;
constexpr int kH = 153;

// A dark disc (grey inside) on a lighter ground, with mild noise.
std::vector<uint8_t> Disc(int cxA, int cyA, int rA, uint8_t insideA, uint8_t outsideA, unsigned seedA = 1) {
  std::mt19937 random(seedA);
  std::vector<uint8_t> image(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool in = std::hypot(x - cxA, y - cyA) <= rA;
      image[size_t(y) * kW + size_t(x)] = uint8_t((in ? insideA : outsideA) + int(random() % 5) - 2);
    }
  return image;
}

TEST(CircleFinder, FindsADarkDiscAndNothingInAFlatImage) {
  CHead2K finder;
  finder.autoRadius = 0;
  // The limits 10 and 40 bracket the drawn radius both in pixels (25) and in the finder's unit (25
  // / 1.6 = 15.6).
  finder.minRadius = 10;
  finder.maxRadius = 40;
  finder.autoReduce = 0;
  finder.reduce = 1;
  finder.autoLevels = 0;
  finder.levels = 16;
  finder.maxCandidates = 5;
  const auto image = Disc(90, 70, 25, 30, 160);
  // Asserted, because entry 0 is read next and means nothing without a candidate.
  ASSERT_GT(finder.Locate(image.data(), kW, kH), 0);
  const HoughCandidate& best = finder.resultCandidates[0];
  EXPECT_NEAR(best.imageColumn, 90, 3);
  EXPECT_NEAR(best.imageRow, 70, 3);
  // The tolerance of 4 pixels accepts finder radii from about 13.1 to 18.1.
  EXPECT_NEAR(best.radius * 1.6f, 25, 4);  // the finder's radius unit
  EXPECT_FLOAT_EQ(finder.resultScores[0], best.score * 100);
  const std::vector<uint8_t> flat(size_t(kW) * kH, 90);
  // The same finder object is used again after a success, so this also shows that earlier
  // candidates do not leak into the count.
  EXPECT_EQ(finder.Locate(flat.data(), kW, kH), 0);
  EXPECT_EQ(finder.Locate(flat.data(), 0, kH), 0);
}

TEST(EyeFinder, FlatImageFindsNoIrisAndWritesNothing) {
  const std::vector<uint8_t> image(kPixelCount, 128);
  // The filling with 7 makes a stray write to either buffer visible.
  std::vector<uint8_t> output(kPixelCount, 7), mask(kPixelCount, 7);
  EyeFinderResult result;
  // Set to 5 beforehand to show that the shift is reset even when no iris is found.
  result.shiftX = result.shiftY = 5;
  EXPECT_EQ(RunEyeFinder(image.data(), output.data(), mask.data(), EyeFinderRequest{}, result), 0);
  EXPECT_EQ(result.irisRadius, 0);
  EXPECT_EQ(result.shiftX, 0);
  EXPECT_EQ(output, std::vector<uint8_t>(kPixelCount, 7));
  EXPECT_EQ(mask, std::vector<uint8_t>(kPixelCount, 7));
}

TEST(EyeFinder, PlacesPupilAndIrisAndLimitsTheImageTo252) {
  std::vector<uint8_t> image(kPixelCount);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Three concentric zones: pupil below distance 40, iris ring up to 110, then the brighter
      // surround.
      const double d = std::hypot(x - 300, y - 250);
      image[size_t(y) * kWidth + size_t(x)] = uint8_t(d < 40 ? 15 : d < 110 ? 100 : 150);
    }
  // One pixel above the limit, far from the eye, so that it tests the clamp without disturbing the
  // search.
  image[0] = 255;
  std::vector<uint8_t> output(kPixelCount), mask(kPixelCount);
  EyeFinderResult result;
  RunEyeFinder(image.data(), output.data(), mask.data(), EyeFinderRequest{}, result);
  EXPECT_NEAR(result.irisX, 300, 8);
  EXPECT_NEAR(result.irisY, 250, 8);
  EXPECT_NEAR(result.irisRadius, 110, 10);
  EXPECT_NEAR(result.pupilX, 300, 8);
  EXPECT_NEAR(result.pupilRadius, 40, 10);
  EXPECT_EQ(result.scale, 1.0f);
  EXPECT_EQ(output[0], 252);
  // Column 360 lies 60 pixels from the centre, between the radii 40 and 110, so it must be marked
  // as iris.
  EXPECT_EQ(mask[size_t(250) * kWidth + 360], 1);
}

TEST(FinderImages, ResizeCopiesAtScaleOneAndZeroesTinySources) {
  const auto image = Disc(50, 50, 20, 30, 160);
  std::vector<uint8_t> copy(image.size());
  ResizeBilinear(image.data(), kW, kH, copy.data(), kW, kH);
  EXPECT_EQ(copy, image);
  std::vector<uint8_t> out(16, 7);
  const uint8_t one[1] = {200};
  // A single pixel has no neighbours to interpolate between; the target must be zeroed, not left
  // at 7.
  ResizeBilinear(one, 1, 1, out.data(), 4, 4);
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0));
  // Both axes shrink by the same ratio, about 3.14. A uniform source must keep exactly 100, so the
  // weights may not lose a grey in rounding.
  std::vector<uint8_t> big(640 * 480, 100), small(size_t(kW) * kH);
  ResizeBilinear(big.data(), 640, 480, small.data(), kW, kH);
  EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 100));
}

TEST(FinderImages, UniformImageIsAllFlatAndPaintedBlack) {
  std::vector<uint8_t> image(size_t(kW) * kH, 120), mask(image.size(), 0);
  SuppressReflections(image.data(), mask.data(), kW, kH);
  EXPECT_EQ(mask, std::vector<uint8_t>(mask.size(), kFlatLineCode));
  EXPECT_EQ(image, std::vector<uint8_t>(image.size(), 0));
}

TEST(FinderImages, HighlightIsMarkedWithItsBorderAndPaintedOver) {
  auto image = Disc(100, 70, 30, 40, 110);
  // A spot of 3 by 3 pixels inside the disc; the loops below check 5 by 5, one border pixel on
  // each side.
  for (int y = 60; y < 63; ++y)
    for (int x = 95; x < 98; ++x) image[size_t(y) * kW + size_t(x)] = 255;
  std::vector<uint8_t> mask(image.size(), 0);
  SuppressReflections(image.data(), mask.data(), kW, kH);
  for (int y = 59; y <= 63; ++y)
    for (int x = 94; x <= 98; ++x) {
      EXPECT_EQ(mask[size_t(y) * kW + size_t(x)], kReflectionCode) << x << "," << y;
      // The disc's own greys are 38 to 42, so a value below 60 shows that the paint comes from the
      // surroundings and not from the spot.
      EXPECT_LT(image[size_t(y) * kW + size_t(x)], 60) << x << "," << y;
    }
  EXPECT_EQ(mask[10 * kW + 10], kUsableCode);
}

TEST(FinderImages, RecentringMovesTheFrameAndFillsTheBand) {
  std::vector<uint8_t> image(kPixelCount), mask(kPixelCount, 1);
  // The grey of a row tells its number modulo 200, so a moved row can be traced to its source.
  for (int y = 0; y < kHeight; ++y) std::fill_n(image.begin() + y * kWidth, kWidth, uint8_t(y % 200));
  int x = 320, y = 321, shiftX = 0, shiftY = 0;
  RecentreImage(image.data(), mask.data(), x, y, shiftX, shiftY);
  EXPECT_EQ(y, 240);
  // Centre row 321 must move to 240, hence 240 - 321 = -81; column 320 is already in the middle.
  EXPECT_EQ(shiftY, -81);
  EXPECT_EQ(shiftX, 0);
  EXPECT_EQ(image[0], 81);
  // Row 397 is the last one holding moved content, from row 478: 478 % 200 = 78. The filled band
  // starts at 398.
  EXPECT_EQ(image[size_t(397) * kWidth], (397 + 81) % 200);
  for (int row : {398, 479}) {
    EXPECT_EQ(image[size_t(row) * kWidth + 5], 32);
    EXPECT_EQ(mask[size_t(row) * kWidth + 5], 0);
  }
}

TEST(PolarCircleFit, FitsTheBrighteningEdgeAroundTheStart) {
  const auto image = Disc(100, 75, 40, 60, 170);
  const std::vector<uint8_t> mask(image.size(), 0);
  // The centre goes in as a start, here 5 pixels off the true one, and comes back refined; the
  // radius is output.
  FitCircle circle{96, 72, 0};
  const float fit = PolarCircleFit(image.data(), kW, kH, mask.data(), 27, 59, 0, circle, FitMode::Iris);
  EXPECT_NEAR(circle.x, 100, 2);
  EXPECT_NEAR(circle.y, 75, 2);
  EXPECT_NEAR(circle.r, 40, 2);
  EXPECT_GT(fit, 0.0f);
  // A hint beyond the window leaves nothing to search.
  FitCircle empty{96, 72, 0};
  // The value is about -0.033. A fit without candidates is negative, whereas the edge found above
  // scores above zero.
  EXPECT_FLOAT_EQ(PolarCircleFit(image.data(), kW, kH, mask.data(), 27, 59, 50, empty, FitMode::Iris), -1000.0f / 30000.0f);
  // The centre stays at the start while the radius takes the upper limit 59, so only the return
  // value tells this apart from a real fit.
  EXPECT_EQ(empty.x, 96);
  EXPECT_EQ(empty.r, 59);
  FitCircle pupil{102, 77, 0};
  PolarCircleFit(image.data(), kW, kH, mask.data(), 2, 60, 30, pupil, FitMode::Pupil);
  EXPECT_NEAR(pupil.r, 40, 2);
}

TEST(DarkBlobs, FindsTheDarkDiscAndNothingInABrightImage) {
  const auto image = Disc(80, 60, 14, 10, 200);
  const std::vector<uint8_t> mask(image.size(), 0);
  // The caller supplies the array; entries from the returned count onwards hold no result.
  DarkBlob blobs[kMaxDarkBlobs];
  const int count = FindDarkBlobs(image.data(), kW, kH, mask.data(), 3, 54, blobs);
  ASSERT_GE(count, 1);
  EXPECT_NEAR(blobs[0].x, 80, 2);
  EXPECT_NEAR(blobs[0].y, 60, 2);
  EXPECT_NEAR(blobs[0].radius, 14, 3);
  EXPECT_GT(blobs[0].score, 0.0f);
  const std::vector<uint8_t> bright(image.size(), 180);
  EXPECT_EQ(FindDarkBlobs(bright.data(), kW, kH, mask.data(), 3, 54, blobs), 0);
  // Very small radii leave the rings empty: the measure stays finite.
  EXPECT_TRUE(std::isfinite(DarkDiscContrast(image.data(), kW, kH, 80, 60, 1)));
  EXPECT_GT(ModeContrast(image.data(), kW, kH, 80, 60, 40, 14), 1.5f);
}

// Random images and parameters into the finder's parts: no crash, results
// inside the image where promised (run under the sanitizer build).
TEST(EyeFinderFuzz, RandomImagesAndParameters) {
  // A fixed seed makes a failing round repeatable. Where several random draws are arguments of one
  // call, their order is up to the compiler, so the values can differ between toolchains.
  std::mt19937 random(91);
  const auto pick = [&](int lowA, int highA) { return lowA + int(random() % unsigned(highA - lowA + 1)); };
  for (int round = 0; round < 40; ++round) {
    const int w = pick(1, kW), h = pick(1, kH);
    std::vector<uint8_t> image(size_t(w) * size_t(h)), mask(image.size(), 0);
    // Odd rounds are full noise; even rounds use only the greys 0, 80, 160 and 240, which gives
    // hard steps and equal neighbours.
    for (uint8_t& p : image) p = uint8_t(round % 2 ? random() : random() % 4 * 80);
    std::vector<uint8_t> reduced(size_t(kW) * kH);
    ResizeBilinear(image.data(), w, h, reduced.data(), kW, kH);
    // Runs before the calls below so that they meet a mask with real codes in it, not just zeros.
    SuppressReflections(image.data(), mask.data(), w, h);
    RefineReflectionMask(image.data(), mask.data(), w, h, pick(-50, 250), pick(-50, 200), pick(-5, 120), pick(-5, 80));
    FitCircle circle{pick(-30, 230), pick(-30, 180), 0};
    const float fit = PolarCircleFit(image.data(), w, h, mask.data(), pick(-5, 60), pick(-5, 90), pick(-5, 60), circle,
                                     round % 3 ? FitMode::Iris : FitMode::Pupil);
    EXPECT_TRUE(std::isfinite(fit));
    DarkBlob blobs[kMaxDarkBlobs];
    const int count = FindDarkBlobs(image.data(), w, h, mask.data(), pick(0, 10), pick(0, 60), blobs);
    EXPECT_LE(count, kMaxDarkBlobs);
    EXPECT_TRUE(std::isfinite(DarkDiscContrast(image.data(), w, h, pick(-10, 210), pick(-10, 160), pick(0, 60))));
    EXPECT_TRUE(std::isfinite(ModeContrast(image.data(), w, h, pick(-10, 210), pick(-10, 160), pick(0, 60), pick(0, 60))));
    CHead2K finder;
    finder.autoRadius = int(random() % 2);
    // The ranges allow contradictory settings, such as a minimum above the maximum, a reduction of
    // 0 or -1, or a region whose ends are swapped. Locate must still return a count of 0 or more.
    finder.minRadius = pick(-5, 30);
    finder.maxRadius = pick(-5, 60);
    finder.autoReduce = int(random() % 2);
    finder.reduce = pick(-1, 4);
    finder.autoLevels = int(random() % 2);
    finder.levels = pick(-2, 12);
    finder.maxCandidates = pick(0, 10);
    finder.group = pick(0, 3);
    finder.twoStage = int(random() % 2);
    finder.useRegion = int(random() % 2);
    finder.regionX0 = pick(-20, 220);
    finder.regionX1 = pick(-20, 220);
    finder.regionY0 = pick(-20, 170);
    finder.regionY1 = pick(-20, 170);
    EXPECT_GE(finder.Locate(image.data(), w, h), 0);
  }
}

}  // namespace
}  // namespace orlec
