#include "imaging-toolkit/FingerSegmentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

struct Grey {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// A white image with a ridge pattern (period 9 pixels) filling the ellipse
// centred at (cx, cy) with half-axes (ax, ay).
Grey fingerImage(int widthA, int heightA, int cxA, int cyA, int axA, int ayA) {
  Grey image{widthA, heightA, std::vector<std::uint8_t>(std::size_t(widthA) * std::size_t(heightA), 240)};
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x) {
      const double dx = double(x - cxA) / axA, dy = double(y - cyA) / ayA;
      if (dx * dx + dy * dy > 1.0) continue;
      const double ridge = std::sin(2.0 * M_PI * (x + 0.5 * y) / 9.0);
      image.pixels[std::size_t(y) * std::size_t(widthA) + std::size_t(x)] = std::uint8_t(128 + 100 * ridge);
    }
  return image;
}

struct Cut {
  int code = -1;
  int width = 0;
  int height = 0;
  std::unique_ptr<std::uint8_t[]> pixels;
};

Cut segment(const Grey& imageA, float resolutionA = 500.0f, int minAreaA = 3065, int marginA = 0) {
  Cut cut;
  std::uint8_t* out = nullptr;
  cut.code = imgtk::segmentFingerImage(imageA.pixels.data(), imageA.width, imageA.height, resolutionA, &out,
                                       &cut.width, &cut.height, 97, minAreaA, marginA, marginA);
  cut.pixels.reset(out);
  return cut;
}

// Where the cut's first row lies in the image (its rows are copies).
std::pair<int, int> originOf(const Grey& imageA, const Cut& cutA) {
  for (int y = 0; y + cutA.height <= imageA.height; ++y)
    for (int x = 0; x + cutA.width <= imageA.width; ++x) {
      bool same = true;
      for (int r = 0; r < cutA.height && same; r += std::max(1, cutA.height / 7))
        same = std::equal(cutA.pixels.get() + std::size_t(r) * std::size_t(cutA.width),
                          cutA.pixels.get() + std::size_t(r + 1) * std::size_t(cutA.width),
                          imageA.pixels.begin() + std::ptrdiff_t((y + r) * imageA.width + x));
      if (same) return {x, y};
    }
  return {-1, -1};
}

TEST(FingerSegmentation, cutsTheRidgeAreaOutToWithinABlock) {
  const Grey image = fingerImage(400, 500, 220, 260, 90, 140);  // finger spans x 130..310, y 120..400
  const Cut cut = segment(image);
  ASSERT_EQ(imgtk::fingerSegmentationOk, cut.code);
  const auto [x, y] = originOf(image, cut);
  ASSERT_GE(x, 0) << "the cut is not a part of the image";
  EXPECT_NEAR(130, x, 16);
  EXPECT_NEAR(120, y, 16);
  EXPECT_NEAR(310, x + cut.width, 16);
  EXPECT_NEAR(400, y + cut.height, 16);
}

TEST(FingerSegmentation, marginsWidenTheCutInsideTheImage) {
  const Grey image = fingerImage(400, 500, 220, 260, 90, 140);
  const Cut tight = segment(image);
  const Cut wide = segment(image, 500.0f, 3065, 20);
  ASSERT_EQ(imgtk::fingerSegmentationOk, wide.code);
  EXPECT_EQ(tight.width + 40, wide.width);
  EXPECT_EQ(tight.height + 40, wide.height);
  const Cut huge = segment(image, 500.0f, 3065, 1000);
  EXPECT_EQ(400, huge.width);
  EXPECT_EQ(500, huge.height);
}

TEST(FingerSegmentation, aSpeckBesideTheFingerIsLeftOut) {
  Grey image = fingerImage(400, 500, 150, 250, 70, 120);
  const Grey speck = fingerImage(400, 500, 350, 60, 12, 12);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    if (speck.pixels[i] != 240) image.pixels[i] = speck.pixels[i];
  const Cut cut = segment(image);
  ASSERT_EQ(imgtk::fingerSegmentationOk, cut.code);
  EXPECT_LT(originOf(image, cut).first + cut.width, 250);
}

TEST(FingerSegmentation, withoutAFingerTheWholeImageComesBack) {
  const Grey blank{120, 80, std::vector<std::uint8_t>(120 * 80, 200)};
  const Grey small = fingerImage(300, 300, 150, 150, 20, 20);  // about 1250 pixels of ridges
  for (const Grey* image : {&blank, &small}) {
    const Cut cut = segment(*image);
    ASSERT_EQ(imgtk::fingerSegmentationOk, cut.code);
    EXPECT_EQ(image->width, cut.width);
    EXPECT_EQ(image->height, cut.height);
    EXPECT_TRUE(std::equal(image->pixels.begin(), image->pixels.end(), cut.pixels.get()));
  }
}

TEST(FingerSegmentation, theBlockSizeFollowsTheResolution) {
  // At 1000 pixels per inch the blocks are 32 pixels: the cut's edges fall on them.
  const Grey image = fingerImage(640, 640, 320, 320, 150, 200);
  const Cut cut = segment(image, 1000.0f);
  ASSERT_EQ(imgtk::fingerSegmentationOk, cut.code);
  const auto [x, y] = originOf(image, cut);
  EXPECT_EQ(0, x % 32);
  EXPECT_EQ(0, y % 32);
  EXPECT_EQ(0, cut.width % 32);
}

TEST(FingerSegmentation, refusesInvalidArgumentsAndLeavesTheOutputs) {
  const Grey image = fingerImage(64, 64, 32, 32, 20, 20);
  std::uint8_t marker = 0;
  std::uint8_t* out = &marker;
  int width = -7, height = -7;
  struct Case {
    const std::uint8_t* pixels;
    int width, height;
    float resolution;
    int percentile, minArea, margin;
  };
  const Case cases[] = {
      {nullptr, 64, 64, 500.0f, 97, 0, 0},        {image.pixels.data(), 0, 64, 500.0f, 97, 0, 0},
      {image.pixels.data(), 64, -1, 500.0f, 97, 0, 0}, {image.pixels.data(), 64, 64, 0.0f, 97, 0, 0},
      {image.pixels.data(), 64, 64, NAN, 97, 0, 0}, {image.pixels.data(), 64, 64, 500.0f, 0, 0, 0},
      {image.pixels.data(), 64, 64, 500.0f, 101, 0, 0}, {image.pixels.data(), 64, 64, 500.0f, 97, -1, 0},
      {image.pixels.data(), 64, 64, 500.0f, 97, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(imgtk::fingerSegmentationInvalidArgument,
              imgtk::segmentFingerImage(c.pixels, c.width, c.height, c.resolution, &out, &width, &height,
                                        c.percentile, c.minArea, c.margin, c.margin));
  }
  EXPECT_EQ(&marker, out);
  EXPECT_EQ(-7, width);
  EXPECT_EQ(imgtk::fingerSegmentationInvalidArgument,
            imgtk::segmentFingerImage(image.pixels.data(), 64, 64, 500.0f, nullptr, &width, &height, 97, 0, 0, 0));
}

Grey readPgm(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Grey image;
  in >> magic >> image.width >> image.height >> maxValue;
  in.get();
  image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
  in.read(reinterpret_cast<char*>(image.pixels.data()), std::streamsize(image.pixels.size()));
  if (magic != "P5" || maxValue != 255 || !in) throw std::runtime_error("not an 8-bit PGM: " + pathA.string());
  return image;
}

std::filesystem::path referenceImages() {
  return std::filesystem::path(STATION_SHARED_DATA_DIR) / "fingerprint/nist_wsq_reference_v2/original";
}

TEST(FingerSegmentation, realRolledPrintsKeepTheirMiddle) {
  if (!std::filesystem::exists(referenceImages())) GTEST_SKIP() << "shared fingerprint data not found";
  // Prints that reach the image's edges (cmp00010, cmp00015) may come back whole.
  for (const char* name : {"cmp00001", "cmp00010", "cmp00015"}) {
    const Grey image = readPgm(referenceImages() / (std::string(name) + ".pgm"));
    const Cut cut = segment(image);
    ASSERT_EQ(imgtk::fingerSegmentationOk, cut.code) << name;
    const auto [x, y] = originOf(image, cut);
    ASSERT_GE(x, 0) << name;
    EXPECT_LT(x, image.width / 2) << name;
    EXPECT_GT(x + cut.width, image.width / 2) << name;
    EXPECT_LT(y, image.height / 2) << name;
    EXPECT_GT(y + cut.height, image.height / 2) << name;
    EXPECT_GT(cut.width * cut.height, image.width * image.height / 4) << name;
  }
}

TEST(FingerSegmentation, aLiveScanOnAWidePlatenLosesTheEmptyPlaten) {
  if (!std::filesystem::exists(referenceImages())) GTEST_SKIP() << "shared fingerprint data not found";
  // 1600 x 1500: two thumbs lie side by side in the bottom third, x 500 to 1120.
  const Grey image = readPgm(referenceImages() / "sample_01.pgm");
  const Cut cut = segment(image);
  ASSERT_EQ(imgtk::fingerSegmentationOk, cut.code);
  const auto [x, y] = originOf(image, cut);
  ASSERT_GE(x, 0);
  EXPECT_GT(y, 900);
  EXPECT_GT(x, 400);
  EXPECT_LT(x + cut.width, 1200);
  EXPECT_LT(cut.width * cut.height, image.width * image.height / 6);
  EXPECT_GT(cut.height, 250);
}

}  // namespace
