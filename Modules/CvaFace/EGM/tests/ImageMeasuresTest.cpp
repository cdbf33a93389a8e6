#include "EGM/BackgroundDetector.h"
#include "EGM/BlurClassifier.h"
#include "EGM/CastShadowDetector.h"

#include "CvaImage/ByteImage.h"

#include "FaceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kqegm;
using facetest::startsWith;
using facetest::thrownText;
namespace fs = std::filesystem;

namespace {

const fs::path measuresReferenceC = fs::path(__FILE__).parent_path() / "tools" / "measures_reference.py";

wtimg::ByteImage greyImage(unsigned widthA, unsigned heightA, const std::vector<std::uint8_t>& pixelsA) {
  return wtimg::ByteImage(widthA, heightA, 0, 0, pixelsA.data(), wtimg::unitNone, 0, 0);
}

std::vector<std::uint8_t> randomPixels(std::size_t countA, unsigned seedA) {
  std::mt19937 random(seedA);
  std::vector<std::uint8_t> pixels(countA);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
  return pixels;
}

fs::path writeRaw(const std::string& nameA, const std::vector<std::uint8_t>& bytesA) {
  fs::path file = fs::temp_directory_path() / (nameA + "-" + std::to_string(getpid()) + ".raw");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytesA.data()), std::streamsize(bytesA.size()));
  return file;
}

// The numpy figure, or a negative value when the reference cannot run.
float numpyReference(const std::string& argumentsA) {
  std::string out = facetest::commandOutput("/usr/bin/python3 " + measuresReferenceC.string() + " " + argumentsA + " 2>/dev/null");
  return out.empty() ? -1.0f : std::stof(out);
}

}  // namespace

TEST(CastShadowDetectorTest, StepScoresAndNumpyReference) {
  CastShadowDetector detector;
  std::vector<std::uint8_t> step(256 * 256), fullMask(256 * 256, 255);
  for (unsigned y = 0; y < 256; ++y)
    for (unsigned x = 0; x < 256; ++x) step[y * 256 + x] = x < 128 ? 100 : 60;
  wtimg::ByteImage image = greyImage(256, 256, step), mask = greyImage(256, 256, fullMask);
  EXPECT_EQ(detector.calculateShadowScore(&image, &mask), 40.0f);
  std::vector<std::uint8_t> leftOnly(256 * 256, 0);
  for (unsigned y = 0; y < 256; ++y)
    for (unsigned x = 0; x < 128; ++x) leftOnly[y * 256 + x] = 1;
  wtimg::ByteImage halfMask = greyImage(256, 256, leftOnly);
  EXPECT_EQ(detector.calculateShadowScore(&image, &halfMask), 100.0f);  // an empty half has mean 0

  std::vector<std::uint8_t> pixels = randomPixels(256 * 256, 1), maskPixels = randomPixels(256 * 256, 2);
  for (auto& m : maskPixels) m = m < 100 ? 0 : m;
  wtimg::ByteImage randomImage = greyImage(256, 256, pixels), randomMask = greyImage(256, 256, maskPixels);
  float score = detector.calculateShadowScore(&randomImage, &randomMask);
  std::unique_ptr<wtimg::Image> mirrored(randomImage.mirror()), mirroredMask(randomMask.mirror());
  EXPECT_FLOAT_EQ(detector.calculateShadowScore(mirrored.get(), mirroredMask.get()), score);
  fs::path imageFile = writeRaw("shadow-image", pixels), maskFile = writeRaw("shadow-mask", maskPixels);
  float reference = numpyReference("shadow " + imageFile.string() + " " + maskFile.string());
  fs::remove(imageFile);
  fs::remove(maskFile);
  if (reference < 0) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not computed";
  EXPECT_FLOAT_EQ(score, reference);
}

TEST(CastShadowDetectorTest, RefusedImages) {
  CastShadowDetector detector;
  wtimg::ByteImage good = greyImage(256, 256, std::vector<std::uint8_t>(256 * 256));
  wtimg::ByteImage small = greyImage(256, 255, std::vector<std::uint8_t>(256 * 255));
  wtimg::ByteImage colour(256, 256, 1, 0, nullptr, wtimg::unitNone, 0, 0);
  struct Row {
    const wtimg::Image* image;
    const wtimg::Image* mask;
    const char* text;
  };
  for (Row row : {Row{nullptr, &good, "imagePtrA is null."}, Row{&colour, &good, "only gray images supported."},
                  Row{&small, &good, "only 256x256 images supported."}, Row{&good, nullptr, "maskImagePtrA is null."},
                  Row{&good, &colour, "only gray images supported."}, Row{&good, &small, "only 256x256 images supported."}}) {
    std::string text = thrownText([&] { detector.calculateShadowScore(row.image, row.mask); });
    EXPECT_TRUE(startsWith(text, std::string(row.text) + "\nin kqegm::CastShadowDetector::calculateShadowScore")) << text;
  }
}

TEST(BackgroundDetectorTest, ScoresAgainstNumpyAndEdgeCases) {
  BackgroundDetector detector;
  const unsigned width = 320, height = 240;
  wtimg::FacialFeaturePoints eyes;
  eyes.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {130, 140});
  eyes.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {190, 140});
  wtimg::ByteImage uniform = greyImage(width, height, std::vector<std::uint8_t>(width * height, 128));
  EXPECT_EQ(detector.calculateBackgroundScore(uniform, eyes, 1.0f, 1.0f, 0.8f, 0.8f, false), 0.0f);
  EXPECT_EQ(detector.calculateBackgroundScore(uniform, eyes, 1.0f, 1.0f, 0.0f, 0.8f, false), 1000.0f);

  std::vector<std::uint8_t> pixels = randomPixels(width * height, 3);
  wtimg::ByteImage noisy = greyImage(width, height, pixels);
  float score = detector.calculateBackgroundScore(noisy, eyes, 1.0f, 1.0f, 0.8f, 0.8f, false);
  wtimg::FacialFeaturePoints swapped;
  swapped.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {190, 140});
  swapped.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {130, 140});
  EXPECT_EQ(detector.calculateBackgroundScore(noisy, swapped, 1.0f, 1.0f, 0.8f, 0.8f, false), score);
  // Eye distance 60, centre (160, 140): left region (100, 80)-(148, 128), right (172, 80)-(220, 128).
  fs::path file = writeRaw("background", pixels);
  float left = numpyReference("region " + file.string() + " 320 240 100 80 148 128 0");
  float right = numpyReference("region " + file.string() + " 320 240 172 80 220 128 1");
  float wide = numpyReference("region " + file.string() + " 320 240 10 20 110 70 0");
  fs::remove(file);
  if (left < 0) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not computed";
  EXPECT_FLOAT_EQ(detector.calculateRegionScore(noisy, {100, 80}, {148, 128}, false, false), left);
  EXPECT_FLOAT_EQ(detector.calculateRegionScore(noisy, {172, 80}, {220, 128}, true, false), right);
  EXPECT_FLOAT_EQ(score, left + right);
  EXPECT_FLOAT_EQ(detector.calculateRegionScore(noisy, {10, 20}, {110, 70}, false, false), wide);
  EXPECT_EQ(detector.calculateRegionScore(noisy, {110, 20}, {10, 70}, false, false), -1.0f);

  // A rectangle past the border is clamped two pixels inside it.
  wtimg::Point2DT<int> point(-500, 900);
  BackgroundDetector::movePoint(point, 10.0f, 10.0f, noisy);
  EXPECT_EQ(point.x, 2);
  EXPECT_EQ(point.y, int(height) - 2);
}

// In a creator's cut (a photo mask given) the frame cuts a rectangle's
// triangle without moving it toward the head, and padding is not measured.
TEST(BackgroundDetectorTest, ACreatorsFrameAndPaddingAreNotTheBackground) {
  BackgroundDetector detector;
  wtimg::FacialFeaturePoints eyes;
  eyes.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {130, 140});
  eyes.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {190, 140});
  auto mask = [](unsigned widthA, unsigned heightA, unsigned photoFromRowA) {
    std::vector<std::uint8_t> values(std::size_t(widthA) * heightA, 255);
    std::fill_n(values.begin(), std::size_t(widthA) * photoFromRowA, std::uint8_t(0));
    return greyImage(widthA, heightA, values);
  };
  {
    // Eye distance 60: the right rectangle is placed at (262, 92)-(292, 140); the frame, 280
    // wide, cuts it at x 278. Below its diagonal (what the cut triangle reaches into, toward
    // the head) the wall is noisy; the placed triangle and everything else is plain.
    const unsigned width = 280, height = 240;
    const std::vector<std::uint8_t> noise = randomPixels(std::size_t(width) * height, 5);
    std::vector<std::uint8_t> pixels(std::size_t(width) * height, 200);
    for (unsigned y = 92; y < 140; ++y)
      for (unsigned x = 262; x < width; ++x)
        if (double(x - 262) < double(y - 92) * 30.0 / 48.0 - 2.0) pixels[y * width + x] = noise[y * width + x];
    const wtimg::ByteImage wall = greyImage(width, height, pixels);
    const wtimg::ByteImage photo = mask(width, height, 0);
    EXPECT_GT(detector.calculateBackgroundScore(wall, eyes, 2.2f, 0.8f, 0.5f, 0.8f, false), 10.0f);
    EXPECT_EQ(detector.calculateBackgroundScore(wall, eyes, 2.2f, 0.8f, 0.5f, 0.8f, false, &photo), 0.0f);
    // Cut off whole (a frame 262 wide), the triangle is not measured.
    const wtimg::ByteImage narrow = greyImage(262, height, std::vector<std::uint8_t>(262u * height, 200));
    const wtimg::ByteImage narrowPhoto = mask(262, height, 0);
    EXPECT_EQ(detector.calculateBackgroundScore(narrow, eyes, 2.2f, 0.8f, 0.5f, 0.8f, false, &narrowPhoto), 1000.0f);
  }
  {
    // A band of the creator's grey over the top 31 rows of a plain wall, reaching into both
    // rectangles (rows 8 to 56).
    const unsigned width = 320, height = 240;
    std::vector<std::uint8_t> pixels(std::size_t(width) * height, 200);
    std::fill_n(pixels.begin(), std::size_t(width) * 31, std::uint8_t(128));
    const wtimg::ByteImage padded = greyImage(width, height, pixels);
    const wtimg::ByteImage photo = mask(width, height, 31), otherSize = mask(width, height - 1, 31);
    const wtimg::ByteImage allPadding = mask(width, height, height);
    EXPECT_GT(detector.calculateBackgroundScore(padded, eyes, 1.0f, 2.2f, 0.8f, 0.8f, false), 40.0f);
    EXPECT_EQ(detector.calculateBackgroundScore(padded, eyes, 1.0f, 2.2f, 0.8f, 0.8f, false, &photo), 0.0f);
    EXPECT_EQ(detector.calculateBackgroundScore(padded, eyes, 1.0f, 2.2f, 0.8f, 0.8f, false, &otherSize),
              detector.calculateBackgroundScore(padded, eyes, 1.0f, 2.2f, 0.8f, 0.8f, false));
    EXPECT_EQ(detector.calculateBackgroundScore(padded, eyes, 1.0f, 2.2f, 0.8f, 0.8f, false, &allPadding), 1000.0f);
  }
}

TEST(BlurClassifierTest, SharpnessFallsWithBlurAndEqualsNumpy) {
  struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("sharpness-" + std::to_string(getpid()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
  } folder;
  const fs::path script = fs::path(__FILE__).parent_path() / "tools" / "sharpness_reference.py";
  std::string out = facetest::commandOutput("/usr/bin/python3 " + script.string() + " " + folder.path.string() + " 2>/dev/null");
  if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy not available: reference not computed";
  std::istringstream lines(out);
  BlurClassifier classifier;
  float previous = 2.0f;
  for (int sigma = 0; sigma < 5; ++sigma) {
    float expected = 0.0f;
    lines >> expected;
    std::ifstream in(folder.path / ("blur" + std::to_string(sigma) + ".raw"), std::ios::binary);
    std::vector<std::uint8_t> pixels(128 * 128);
    in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    wtimg::ByteImage image = greyImage(128, 128, pixels);
    float sharpness = classifier.calculateSharpnessInternal(&image);
    EXPECT_NEAR(sharpness, expected, 2e-4f) << "sigma " << sigma;
    EXPECT_LT(sharpness, previous) << "sigma " << sigma;
    EXPECT_GE(sharpness, 0.0f);
    EXPECT_LE(sharpness, 1.0f);
    EXPECT_EQ(classifier.calculateSharpness(&image, &image), sharpness);
    previous = sharpness;
  }
}

TEST(BlurClassifierTest, RefusalsAndFlatImages) {
  BlurClassifier classifier;
  wtimg::ByteImage narrow = greyImage(128, 127, std::vector<std::uint8_t>(128 * 127));
  wtimg::ByteImage colour(128, 128, 1, 0, nullptr, wtimg::unitNone, 0, 0);
  EXPECT_TRUE(startsWith(thrownText([&] { classifier.calculateSharpnessInternal(&narrow); }),
                         "kqegm::BlurClassifier::calculateSharpnessInternal: only 128x128 images supported."));
  EXPECT_TRUE(startsWith(thrownText([&] { classifier.calculateSharpnessInternal(&colour); }),
                         "BlurClassifier::calculateSharpness(\timagePtrA, maskImagePtrA\t):\nonly gray images supported."));
  EXPECT_TRUE(startsWith(thrownText([&] { classifier.calculateSharpnessInternal(nullptr); }),
                         "BlurClassifier::calculateSharpness(\timagePtrA, maskImagePtrA\t):\nimagePtrA is null."));
  wtimg::ByteImage black = greyImage(128, 128, std::vector<std::uint8_t>(128 * 128, 0));
  EXPECT_EQ(classifier.calculateSharpnessInternal(&black), 0.0f);
}
