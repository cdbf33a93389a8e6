// Illumination correction and background suppression of aligned grey faces
// in the caller's buffer: what changes, what stays, and refusals that leave
// the buffer untouched.
#include "framework/ImagePreprocessing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Pixels = std::vector<unsigned char>;

// An aligned face: a bright oval face (centre 128, 128) lit from the left,
// on a flat background of 40 that touches every border.
Pixels alignedFace(int widthA = 256, int heightA = 256) {
  Pixels pixels(std::size_t(widthA) * std::size_t(heightA), 40);
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x) {
      const double dx = (x - 128) / 60.0, dy = (y - 128) / 85.0;
      if (dx * dx + dy * dy <= 1.0) pixels[std::size_t(y) * widthA + x] = (unsigned char)(120 + 60 * (128 - x) / 60 / 2 + (x * 7 + y * 3) % 11);
    }
  return pixels;
}

struct Stats {
  double mean = 0, deviation = 0;
};

Stats statsOf(const Pixels& pixelsA, int widthA, int leftA, int topA, int widthRegionA, int heightRegionA) {
  double sum = 0, squares = 0;
  for (int y = topA; y < topA + heightRegionA; ++y)
    for (int x = leftA; x < leftA + widthRegionA; ++x) {
      const double v = pixelsA[std::size_t(y) * widthA + x];
      sum += v;
      squares += v * v;
    }
  const double n = double(widthRegionA) * heightRegionA;
  return {sum / n, std::sqrt(squares / n - (sum / n) * (sum / n))};
}

TEST(ImagePreprocessingTest, BackgroundSuppressionKeepsTheFaceAndReplacesTheBorder) {
  for (int mode : {0, 1}) {
    Pixels pixels = alignedFace();
    const Pixels before = pixels;
    ASSERT_TRUE(wtcva::applyBackgroundSupression(pixels.data(), 256, 256, mode, 17, 15)) << mode;
    // The face centre and the face inside the outline stay; the far border
    // becomes the background value.
    for (int y = 110; y < 150; ++y)
      for (int x = 100; x < 156; ++x)
        ASSERT_EQ(pixels[y * 256 + x], before[y * 256 + x]) << mode << " at " << x << "," << y;
    EXPECT_EQ(pixels[0], 158) << mode;
    EXPECT_EQ(pixels[255 * 256 + 255], 158) << mode;
  }
}

TEST(ImagePreprocessingTest, ShortFormIsModeZeroSeventeenFifteen) {
  Pixels shortForm = alignedFace();
  Pixels longForm = shortForm;
  Pixels otherForm = shortForm;
  ASSERT_TRUE(wtcva::applyBackgroundSupression(shortForm.data(), 256, 256));
  ASSERT_TRUE(wtcva::applyBackgroundSupression(longForm.data(), 256, 256, 0, 17, 15));
  ASSERT_TRUE(wtcva::applyBackgroundSupression(otherForm.data(), 256, 256, 0, 5, 15));
  EXPECT_EQ(shortForm, longForm);
  EXPECT_NE(shortForm, otherForm);
}

TEST(ImagePreprocessingTest, UnknownModeHasNoOutlineAndChangesNothing) {
  Pixels pixels = alignedFace();
  const Pixels before = pixels;
  EXPECT_TRUE(wtcva::applyBackgroundSupression(pixels.data(), 256, 256, 2, 17, 15));
  EXPECT_EQ(pixels, before);
}

TEST(ImagePreprocessingTest, IlluminationCorrectionEvensTheFaceRegion) {
  Pixels pixels = alignedFace();
  const Pixels before = pixels;
  ASSERT_TRUE(wtcva::applyIlluminationCorrection(pixels.data(), 256, 256));
  EXPECT_NE(pixels, before);
  // The face region moves to the fixed target mean (105.366) and spread (46.0276).
  const Stats region = statsOf(pixels, 256, 83, 94, 89, 96);
  const Stats original = statsOf(before, 256, 83, 94, 89, 96);
  // Measured: 125.3 / 13.5 before, 106.0 / 41.5 after (the correction smooths its gain).
  EXPECT_GT(std::fabs(original.mean - 105.366), 15.0);
  EXPECT_NEAR(region.mean, 105.366, 3.0);
  EXPECT_NEAR(region.deviation, 46.0276, 8.0);
  // Same input, same bytes.
  Pixels again = before;
  ASSERT_TRUE(wtcva::applyIlluminationCorrection(again.data(), 256, 256));
  EXPECT_EQ(again, pixels);
}

// The smallest images that hold the region (172 x 190) and the outlines
// (mode 0 to (189, 220), mode 1 to (195, 222)) are taken; one pixel less is not.
TEST(ImagePreprocessingTest, RefusalsLeaveTheBufferByteIdentical) {
  struct Case {
    const char* name;
    int width, height, mode;  // mode -1: illumination correction
    bool nullBuffer;
    bool accepted;
  };
  const Case cases[] = {
      {"null correction", 256, 256, -1, true, false}, {"null suppression", 256, 256, 0, true, false},
      {"zero width", 0, 256, -1, false, false},       {"negative height", 256, -4, 0, false, false},
      {"zero height, no outline", 256, 0, 2, false, false},
      {"region fits", 172, 190, -1, false, true},      {"region one column short", 171, 256, -1, false, false},
      {"region one row short", 256, 189, -1, false, false},
      {"outline 0 fits", 190, 221, 0, false, true},    {"outline 0 short", 189, 256, 0, false, false},
      {"outline 1 fits", 196, 223, 1, false, true},    {"outline 1 short", 196, 222, 1, false, false},
      {"no outline, small", 8, 8, 7, false, true},
  };
  for (const Case& c : cases) {
    const int w = c.width > 0 ? c.width : 1, h = c.height > 0 ? c.height : 1;
    Pixels pixels = alignedFace(w, h);
    const Pixels before = pixels;
    unsigned char* buffer = c.nullBuffer ? nullptr : pixels.data();
    const bool result = c.mode < 0 ? wtcva::applyIlluminationCorrection(buffer, c.width, c.height)
                                   : wtcva::applyBackgroundSupression(buffer, c.width, c.height, c.mode, 17, 15);
    EXPECT_EQ(result, c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(pixels, before) << c.name;
    }
  }
}

TEST(ImagePreprocessingTest, FailingSuppressionLeavesTheBuffer) {
  Pixels pixels = alignedFace();
  const Pixels before = pixels;
  // Negative widths are refused by the image library.
  EXPECT_FALSE(wtcva::applyBackgroundSupression(pixels.data(), 256, 256, 0, -1, 15));
  EXPECT_FALSE(wtcva::applyBackgroundSupression(pixels.data(), 256, 256, 1, 17, -3));
  EXPECT_EQ(pixels, before);
}

// Seeded sizes, contents, modes and parameters: a result either way, and a
// refused call leaves the buffer byte for byte.
TEST(ImagePreprocessingTest, RandomBuffersAndArguments) {
  std::mt19937 random(8412);
  for (int round = 0; round < 120; ++round) {
    const int width = int(random() % 320) - 20, height = int(random() % 320) - 20;
    Pixels pixels(std::size_t(std::max(width, 1)) * std::size_t(std::max(height, 1)));
    for (unsigned char& pixel : pixels) pixel = (unsigned char)(random());
    const Pixels before = pixels;
    bool result;
    if (round % 2 == 0) {
      result = wtcva::applyIlluminationCorrection(pixels.data(), width, height);
      EXPECT_EQ(result, width >= 172 && height >= 190) << width << "x" << height;
    } else {
      result = wtcva::applyBackgroundSupression(pixels.data(), width, height, int(random() % 4) - 1,
                                                int(random() % 40) - 5, int(random() % 40) - 5);
    }
    if (!result) {
      EXPECT_EQ(pixels, before) << round;
    }
  }
}

}  // namespace
