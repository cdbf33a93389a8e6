/*
 * Drives VultanQcheck through its separate checks of image, face region, sharpness, fmf quality,
 * face classifier, pose and graph similarity. Each check stores its measures and limits in one
 * shared result and sets or clears its own error bits; on request a failure also throws an
 * EnrollException. Some checks need earlier ones: checkFaceRoi reads the grey copy left by
 * checkImage, and checkFmfQuality needs a sharpness value in the result. The inputs are synthetic
 * faces, small files written into temporary folders and, where the sample data is there, real
 * portraits.
 */
#include "EGM/VultanQcheck.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "EGM/FloatGraph.h"
#include "EGM/FloatMinimalGraph.h"
#include "EGM/MatchGraph2D.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "Feature/SharedBuffer.h"
#include "core/Exception.h"
#include "core/IniFile.h"
#include "statistics/Rbfn.h"
#include "statistics/RbfnParameterFile.h"

#include "FaceTestSupport.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using kqegm::VultanQcheck;
using kqegm::VultanQcheckResult;
namespace fs = std::filesystem;

namespace {

// Folder of the sample portraits; the test that needs them is skipped when the list of marked eyes
// is not there.
const fs::path qcheckFaceDataC = platform::testsupport::sampleData("face");

// A bright disc (160) on a darker ground (90) with waves and noise, repeatable by its seed. At
// side 128 the radius is sqrt(16384 / 6) = 52 pixels and the mean about 127, well inside the
// default grey limits. The fine pattern gives blur something to remove.
std::vector<std::uint8_t> texturedFace(unsigned sideA, unsigned seedA) {
  std::mt19937 random(seedA);
  std::normal_distribution<float> noise(0.0f, 6.0f);
  std::vector<std::uint8_t> pixels(std::size_t(sideA) * sideA);
  for (unsigned y = 0; y < sideA; ++y)
    for (unsigned x = 0; x < sideA; ++x) {
      float fx = float(x) - sideA / 2.0f, fy = float(y) - sideA / 2.0f;
      float value = fx * fx + fy * fy < float(sideA * sideA) / 6.0f ? 160.0f : 90.0f;
      value += 25.0f * std::sin(float(x) / 2.0f) * std::cos(float(y) / 3.0f) + noise(random);
      pixels[std::size_t(y) * sideA + x] = std::uint8_t(std::clamp(value, 0.0f, 255.0f));
    }
  return pixels;
}

// Box blur of radius r, edges clamped.
std::vector<std::uint8_t> boxBlur(const std::vector<std::uint8_t>& pixelsA, unsigned widthA, unsigned heightA, int rA) {
  // Radius 0 gives the pixels back unchanged, so loops over radii can include the sharp image.
  if (rA == 0) return pixelsA;
  std::vector<std::uint8_t> out(pixelsA.size());
  for (int y = 0; y < int(heightA); ++y)
    for (int x = 0; x < int(widthA); ++x) {
      int sum = 0, count = 0;
      for (int dy = -rA; dy <= rA; ++dy)
        for (int dx = -rA; dx <= rA; ++dx) {
          // Outside positions repeat the edge pixel, so the count stays (2r + 1)^2 everywhere.
          // With radius 1 the corner pixel counts four times in its own average.
          int sx = std::clamp(x + dx, 0, int(widthA) - 1), sy = std::clamp(y + dy, 0, int(heightA) - 1);
          sum += pixelsA[std::size_t(sy) * widthA + std::size_t(sx)];
          ++count;
        }
      // Adding half the count rounds to nearest: a sum of 41 over 9 pixels gives (41 + 4) / 9 = 5,
      // where plain division would give 4.
      out[std::size_t(y) * widthA + std::size_t(x)] = std::uint8_t((sum + count / 2) / count);
    }
  return out;
}

// Declared ahead because blurredFace calls it before its definition.
wtimg::ByteImage grey(unsigned widthA, unsigned heightA, const std::vector<std::uint8_t>& pixelsA);
// Expects 128 x 128 pixels; radius 4 is the strongest blur used in these tests.
wtimg::ByteImage blurredFace(const std::vector<std::uint8_t>& pixelsA) {
  return grey(128, 128, boxBlur(pixelsA, 128, 128, 4));
}

// Works on its own copy and stops at 255: a pixel of 160 with gain 3 would be 480 and becomes 255.
std::vector<std::uint8_t> withGain(std::vector<std::uint8_t> pixelsA, float gainA) {
  for (auto& p : pixelsA) p = std::uint8_t(std::clamp(std::lround(p * gainA), 0l, 255l));
  return pixelsA;
}

// The image takes its size from the two arguments, so the vector must hold at least width x height
// bytes.
wtimg::ByteImage grey(unsigned widthA, unsigned heightA, const std::vector<std::uint8_t>& pixelsA) {
  return wtimg::ByteImage(widthA, heightA, wtimg::channelSequenceGray, 0, pixelsA.data(), wtimg::unitNone, 0, 0);
}

// A network with no weight on its centre: its output is the bias.
fs::path constantNetwork(double outputA) {
  RBFN network(10, 1, 1);
  Array<double> parameters;
  network.getParameters(parameters);
  // All parameters are first set to 1 and then the two that matter are overwritten, so this loop
  // has to come before them.
  for (unsigned i = 0; i < network.numParameters(); ++i) parameters[i] = 1.0;
  parameters[0] = outputA;  // bias
  parameters[1] = 0.0;      // the centre's weight
  network.setParameters(parameters);
  // The process id keeps test programs running side by side apart. Within one process the name
  // repeats, so a second call overwrites the file; the caller has to load it first and remove it.
  const fs::path file = fs::temp_directory_path() / ("fmf-net-" + std::to_string(getpid()) + ".txt");
  std::ofstream out(file);
  writeRbfnParameters(out, network);
  return file;
}

// The checkers get a pointer to this buffer. Being static, it outlives each checker a test
// creates.
kqegm::SharedBuffer& sharedBuffer() {
  static kqegm::SharedBuffer buffer;
  return buffer;
}

// Limits that the textured faces pass by default. A test changes the one or two fields it is about
// and leaves the rest.
struct Thresholds {
  int minWidth = 100, minHeight = 100;
  float maxCompression = 20;
  float minStd = 10, maxStd = 100, minMean = 60, maxMean = 190;
  float minFaceStd = 5, maxFaceStd = 100, minFaceMean = 60, maxFaceMean = 200;
  float minInside = 0.9f;
  int minFaceArea = 2500;
  float minSharpness = 0.2f, maxBlurStd = 200;
  float maxDeficiency = 500, minEyeDistance = 30, minFmfSharpness = 0.2f, minFmfQuality = 50;
};

// Passes the limits by position, so their order must match the constructor's. The bare 0.5f among
// them is the minimum match graph similarity that a later test reads back.
std::unique_ptr<VultanQcheck> checker(const Thresholds& tA = {}, double networkOutputA = 0.9) {
  const fs::path net = constantNetwork(networkOutputA);
  auto made = std::make_unique<VultanQcheck>(
      tA.minWidth, tA.minHeight, tA.maxCompression, tA.minStd, tA.maxStd, tA.minMean, tA.maxMean, tA.minFaceStd,
      tA.maxFaceStd, tA.minFaceMean, tA.maxFaceMean, tA.minInside, tA.minFaceArea, 0.5f, tA.minSharpness,
      tA.maxBlurStd, tA.maxDeficiency, tA.minEyeDistance, tA.minFmfSharpness, tA.minFmfQuality, 480, 640, 128, 40,
      40000, 0.8f, 10, net.string(), &sharedBuffer(), false);
  // The network is read during construction, so the file can go at once and the next call may use
  // the same name.
  fs::remove(net);
  return made;
}

// Returns an empty text both when nothing is thrown and when the message is null or empty. Other
// exception types pass through and fail the test.
std::string enrollText(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (const kqxcp::EnrollException& e) {
    return e.getMessage() ? e.getMessage() : "";
  }
  return "";
}

}  // namespace

// The arguments of checkImage are the image, the file size in bytes and whether a failure throws.
// The steps share one checker, so each also shows which bits a call sets, clears or leaves from
// the call before.
TEST(VultanQcheckTest, ImageSizeCompressionAndGreyValues) {
  auto check = checker();
  const auto pixels = texturedFace(128, 1);
  wtimg::ByteImage image = grey(128, 128, pixels);
  // Asks for a throw on failure; passing without one is part of the check.
  check->checkImage(image, 0, true);
  EXPECT_EQ(check->result()->errorCode(), 0u);
  EXPECT_EQ(check->compressionFactor(), 1.0f);  // file size 0: skipped

  // 128 x 128 grey = 16384 bytes; 16384 / 800 = 20.48 > 20.
  check->checkImage(image, 800, false);
  EXPECT_EQ(check->result()->errorCode(), unsigned(VultanQcheck::ErrHighImageCompressionC));
  EXPECT_FLOAT_EQ(check->compressionFactor(), 20.48f);
  // The result carries the measures with the thresholds they met.
  const VultanQcheckResult& result = *check->result();
  EXPECT_FLOAT_EQ(result.imageCompressionFactor(), 20.48f);
  EXPECT_EQ(result.maxImageCompressionFactor(), 20.0f);
  EXPECT_EQ(result.minImageWidth(), 100);
  EXPECT_EQ(result.minMeanGrayValue(), 60.0f);
  EXPECT_EQ(result.maxStdDevGrayValues(), 100.0f);
  check->checkImage(image, 0, false);  // file size 0 leaves the bit alone
  EXPECT_EQ(check->result()->errorCode(), unsigned(VultanQcheck::ErrHighImageCompressionC));
  EXPECT_EQ(result.imageCompressionFactor(), 1.0f);
  // A file as large as the pixels gives factor 1. Now the compression is really measured, and the
  // pass clears the bit.
  check->checkImage(image, 16384, false);
  EXPECT_EQ(check->result()->errorCode(), 0u);
  // Clears the result, with the limits copied into it, but not the checker's own limits, which
  // still apply below. An unset width reads 32767.
  check->reset();
  EXPECT_EQ(result.maxImageCompressionFactor(), 0.0f);
  EXPECT_EQ(result.minImageWidth(), 0);
  EXPECT_EQ(result.imageWidth(), 32767);

  Thresholds exact;
  exact.minWidth = 128;
  auto atMinimum = checker(exact);
  atMinimum->checkImage(image, 0, true);  // exactly the minimum passes
  EXPECT_EQ(atMinimum->result()->errorCode(), 0u);
  // One column below the minimum of 128. Taking the first 127 x 128 bytes shifts the rows against
  // each other, which does not matter for a size check.
  wtimg::ByteImage narrow = grey(127, 128, std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 127 * 128));
  std::string text = enrollText([&] { atMinimum->checkImage(narrow, 0, true); });
  // rfind with position 0 tests for a prefix, so text after the error code is left open.
  EXPECT_EQ(text.rfind("Qcheck failed !\nVultanQcheck::checkImage(): width = 127(min=128)\nheight = 128(min=100)\n"
                       "ErrLowImageResolutionC\nErrorCode: 2", 0), 0u) << text;
  EXPECT_EQ(atMinimum->result()->errorCode(), unsigned(VultanQcheck::ErrLowImageResolutionC));

  // Mean equal to a bound fails (exclusive bounds).
  std::vector<std::uint8_t> flat(128 * 128, 60);
  // Half 40 and half 80: each pixel lies 20 from the mean of 60, so the deviation is well inside
  // 10 to 100 and the mean alone causes the failure.
  for (std::size_t i = 0; i < flat.size(); i += 2) { flat[i] = 40; flat[i + 1] = 80; }  // mean 60, std 20
  wtimg::ByteImage atMean = grey(128, 128, flat);
  check->checkImage(atMean, 0, false);
  EXPECT_FLOAT_EQ(check->result()->meanGrayValue(), 60.0f);
  EXPECT_FLOAT_EQ(check->result()->stdDevGrayValues(), 20.0f);
  EXPECT_EQ(check->result()->errorCode(), unsigned(VultanQcheck::ErrGrayValuesInvalidC));
  // The text lists both measures with their limits, although only the mean is out of range.
  text = enrollText([&] { check->checkImage(atMean, 0, true); });
  EXPECT_NE(text.find("grayValueStdDev = 20.00 (min=10.00,max=100.00)\nmeanGrayValue = 60.00 (min=60.00,max=190.00)\n"
                      "ErrGrayValuesInvalidC\nErrorCode: 8"), std::string::npos) << text;
}

// Covers regions that lie partly or wholly outside the image. The inside ratio is the area within
// the image divided by the area of the whole region.
TEST(VultanQcheckTest, FaceRegionInsideRatioAndRefusals) {
  auto check = checker();
  // Checked before any image: refused, not read from a missing grey copy.
  EXPECT_FALSE(facetest::thrownText([&] { check->checkFaceRoi(wtimg::Roi(0, 0, 10, 10), false); }).empty());

  const auto pixels = texturedFace(200, 2);
  wtimg::ByteImage image = grey(200, 200, pixels);
  // Has to run before checkFaceRoi, which measures the grey copy made here.
  check->checkImage(image, 0, false);
  struct Case {
    wtimg::Roi roi;
    float ratio;
    unsigned bits;
  };
  // A region with nothing inside the image has no grey values to measure, so those rows expect
  // this bit together with the grey one.
  const unsigned insideBit = VultanQcheck::ErrFaceAreaInsideRatioTooSmallC;
  const unsigned greyBit = VultanQcheck::ErrFaceGrayValuesInvalidC;
  // Roi takes left, top, width and height. From -20, 80 of 100 columns are inside: 0.8. From 150,
  // 150 it is 50 x 50 of 100 x 100: 0.25. At 500, 500 both clipped extents are -300, and their
  // plain product would be a positive area. The last region has 40 x 40 = 1600 pixels, fewer than
  // 2500.
  const Case cases[] = {
      {wtimg::Roi(50, 50, 100, 100), 1.0f, 0},
      {wtimg::Roi(-20, 50, 100, 100), 0.8f, insideBit},
      {wtimg::Roi(150, 150, 100, 100), 0.25f, insideBit},
      // Wholly outside: one or two extents negative, or zero: ratio 0.
      {wtimg::Roi(-300, 50, 100, 100), 0.0f, insideBit | greyBit},
      {wtimg::Roi(50, 400, 100, 100), 0.0f, insideBit | greyBit},
      {wtimg::Roi(-300, -300, 100, 100), 0.0f, insideBit | greyBit},
      {wtimg::Roi(500, 500, 100, 100), 0.0f, insideBit | greyBit},
      {wtimg::Roi(200, 0, 100, 100), 0.0f, insideBit | greyBit},
      {wtimg::Roi(50, 50, 40, 40), 1.0f, VultanQcheck::ErrNumberOfPixelsInFaceAreaTooSmallC},
  };
  // Compares the whole error code each time, so a bit left over from the row before would fail the
  // next one.
  for (const Case& c : cases) {
    check->checkFaceRoi(c.roi, false);
    EXPECT_FLOAT_EQ(check->result()->faceAreaInsideRatio(), c.ratio) << c.roi.left() << "," << c.roi.top();
    EXPECT_EQ(check->result()->errorCode(), c.bits) << c.roi.left() << "," << c.roi.top();
  }
  EXPECT_EQ(check->result()->minFaceAreaInsideRatio(), 0.9f);
  EXPECT_EQ(check->result()->minNumberOfPixelsInFaceArea(), 2500);
  EXPECT_EQ(check->result()->maxFaceMeanGrayValue(), 200.0f);
  std::string text = enrollText([&] { check->checkFaceRoi(wtimg::Roi(-20, 50, 100, 100), true); });
  EXPECT_EQ(text.rfind("Qcheck failed !\nVultanQcheck::checkFaceRoi(): faceAreaInsideRatio = 0.80 (min=0.90)\n"
                       "ErrFaceAreaInsideRatioTooSmallC\nErrorCode: 32", 0), 0u) << text;

  // A colour byte image is measured through its grey copy.
  std::vector<std::uint8_t> rgb(3 * 200 * 200);
  // Equal channels, so the grey copy should match the grey image and the same region must pass
  // again.
  for (std::size_t i = 0; i < pixels.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = pixels[i];
  wtimg::ByteImage colour(200, 200, wtimg::channelSequenceRgb, 0, rgb.data(), wtimg::unitNone, 0, 0);
  // Replaces the stored grey copy; without this call the region would be measured in the earlier
  // grey image.
  check->checkImage(colour, 0, false);
  check->checkFaceRoi(wtimg::Roi(50, 50, 100, 100), false);
  EXPECT_EQ(check->result()->errorCode(), 0u);
}

// More blur must lower the sharpness at each step, and from radius 1 on it must fall below the
// limit of 0.2.
TEST(VultanQcheckTest, SharpnessVerdictsUnderKnownBlur) {
  Thresholds thresholds;
  auto check = checker(thresholds);
  const auto pixels = texturedFace(128, 3);
  // Starts above the first expected sharpness, so the comparison also works in the first round.
  float previous = 2;
  for (int radius : {0, 1, 2, 4}) {
    wtimg::ByteImage image = grey(128, 128, boxBlur(pixels, 128, 128, radius));
    // Plants a foreign bit, 8, which must survive. For a blurred image the code becomes 8 | 2048 =
    // 2056.
    check->result()->setErrorCode(VultanQcheck::ErrGrayValuesInvalidC);  // other bits stay
    const float sharpness = check->checkSharpness(image, image, false, true);
    EXPECT_LT(sharpness, previous) << "radius " << radius;
    previous = sharpness;
    const bool blurred = sharpness < thresholds.minSharpness;
    EXPECT_EQ(blurred, radius >= 1) << "radius " << radius << " sharpness " << sharpness;
    EXPECT_EQ(check->result()->errorCode(),
              VultanQcheck::ErrGrayValuesInvalidC | (blurred ? unsigned(VultanQcheck::ErrSharpnessTooSmallC) : 0u));
    if (blurred) {
      // With throwing on, the text names this check's own bit, 2048, and not the combined code.
      std::string text = enrollText([&] { check->checkSharpness(image, image, true, false); });
      EXPECT_NE(text.find("ErrSharpnessTooSmallC\nErrorCode: 2048"), std::string::npos) << text;
    }
  }
  // Blur value (1 - sharpness) * 255 and its limit go to the log records,
  // the blur check to the applied strings and, above the limit, the passed
  // strings (a set bit there marks a check that did not pass).
  {
    Thresholds strict;
    // The fraction shows that the logged limit is rounded, to 200, while the comparison is made
    // with the limit itself.
    strict.maxBlurStd = 200.4f;
    auto logging = checker(strict);
    kqegm::ImageQualityCheckBitString ffApplied, ffPassed, tokenApplied(kqegm::tokenC), tokenPassed(kqegm::tokenC);
    kqegm::ImageQualityCheckLogData ffLog, tokenLog(kqegm::tokenC);
    // The sharp image comes first, on fresh strings, so the passed bit is seen unset before the
    // blurred image sets it.
    for (int radius : {0, 4}) {
      wtimg::ByteImage image = grey(128, 128, boxBlur(pixels, 128, 128, radius));
      const float sharpness =
          logging->checkSharpness(image, image, false, false, &ffApplied, &ffPassed, &tokenApplied, &tokenPassed,
                                  &ffLog, &tokenLog);
      // A sharpness of 0.2 is a blur value of (1 - 0.2) x 255 = 204. The radius 4 image is less
      // sharp than that and so exceeds 200.4.
      const int blurValue = int(std::lround((1 - sharpness) * 255));
      EXPECT_EQ(ffLog(kqegm::ffBlurC), blurValue);
      EXPECT_EQ(tokenLog(kqegm::tBlurC), blurValue);
      EXPECT_EQ(ffLog(kqegm::ffBlurMaxC), 200);
      EXPECT_EQ(tokenLog(kqegm::tBlurMaxC), 200);
      EXPECT_TRUE(ffApplied.getBit(kqegm::ffFnBlurC));
      EXPECT_TRUE(tokenApplied.getBit(kqegm::tFnBlurC));
      EXPECT_EQ(ffPassed.getBit(kqegm::ffFnBlurC), radius == 4) << "blur value " << blurValue;
      EXPECT_EQ(tokenPassed.getBit(kqegm::tFnBlurC), radius == 4);
    }
    logging->checkSharpness(blurredFace(pixels), blurredFace(pixels), false, false);  // no records: nothing to write
  }

  // Without logResults or throwOnFailure a failure leaves the bit alone.
  check->result()->setErrorCode(0);
  wtimg::ByteImage blurred = grey(128, 128, boxBlur(pixels, 128, 128, 4));
  check->checkSharpness(blurred, blurred, false, false);
  EXPECT_EQ(check->result()->errorCode(), 0u);
}

// checkFmfQuality combines sharpness, classifier residual, pose score and eye distance through a
// network. The test writes the first three straight into the result instead of running the other
// checks.
TEST(VultanQcheckTest, FmfQualityNeedsAMeasuredSharpness) {
  const auto pixels = texturedFace(256, 4);
  wtimg::ByteImage image = grey(256, 256, pixels);
  // The eyes are 56 pixels apart on one row, above the minimum of 30.
  const wtimg::Point2DT<int> eye1(100, 110), eye2(156, 110);
  auto check = checker();
  // Never measured: the not-set marker is missing, not a large sharpness.
  std::string text = facetest::thrownText([&] { check->checkFmfQuality(image, eye1, eye2, false, true); });
  EXPECT_NE(text.find("Sharpness value not present.Sharpness check has to be performed before checkFmfQuality."),
            std::string::npos) << text;
  EXPECT_FALSE(check->result()->fmfPossible());
  // A negative sharpness must be refused just like one that was not measured.
  check->result()->setSharpnessValue(-1);
  EXPECT_FALSE(facetest::thrownText([&] { check->checkFmfQuality(image, eye1, eye2, false, true); }).empty());

  check->result()->setSharpnessValue(0.6f);
  // Residual and pose score are set by hand as well, because no classifier is set up here.
  check->result()->setFaceClassifierResidual(5);
  check->result()->setPoseClassifierScore(1);
  // The network gives 0.9 whatever its inputs are, so the verdict here does not depend on what the
  // picture shows.
  EXPECT_EQ(check->checkFmfQuality(image, eye1, eye2, false, true), 1.0f);
  EXPECT_NEAR(check->result()->fmfQuality(), 100.0f, 1e-4f);
  EXPECT_EQ(check->result()->minFmfQuality(), 50.0f);
  EXPECT_EQ(check->result()->minFmfEyeDistance(), 30.0f);
  EXPECT_EQ(check->result()->maxFmfDeficiency(), 500.0f);
  EXPECT_FLOAT_EQ(check->result()->eyeDistance(), 56.0f);
  EXPECT_TRUE(check->result()->fmfPossible());
  // Eyes too close: 0, fmfPossible not cleared.
  EXPECT_EQ(check->checkFmfQuality(image, eye1, {120, 110}, false, true), 0.0f);
  // The second eye was 20 pixels away, under 30, so the call gave 0, yet the earlier answer stays
  // in the result.
  EXPECT_TRUE(check->result()->fmfPossible());

  // The same inputs with a constant network output of 0.1 must end at quality 0 and be rejected,
  // so the network's output decides.
  auto low = checker({}, 0.1);
  low->result()->setSharpnessValue(0.6f);
  EXPECT_EQ(low->checkFmfQuality(image, eye1, eye2, false, true), 0.0f);
  EXPECT_NEAR(low->result()->fmfQuality(), 0.0f, 1e-4f);

  const platform::testsupport::TempDir folder;
  // The folder exists but its subfolder does not, so opening the file is sure to fail.
  const std::string missing = folder.path("missing/net.txt");
  // The constructor itself must throw. The new expression then frees the memory, so nothing leaks
  // although the pointer is dropped.
  EXPECT_EQ(facetest::thrownText([&] {
              new VultanQcheck(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               missing.c_str(), nullptr, false);
            }).find("cannot open file: " + missing) != std::string::npos,
            true);
}

namespace {

// One portrait with its two eye centres in whole pixels.
struct MarkedPhoto {
  std::string file;
  wtimg::Point2DT<int> eye1, eye2;
};

// Rounds the marked centres to the nearest pixel. The file names stay relative to the folder of
// portraits.
std::vector<MarkedPhoto> markedPhotos() {
  std::vector<MarkedPhoto> photos;
  for (const auto& row : platform::testsupport::readMarkedEyes(qcheckFaceDataC / "meds_ii_eye_centres.csv"))
    photos.push_back({row.file,
                      {int(std::lround(row.x1)), int(std::lround(row.y1))},
                      {int(std::lround(row.x2)), int(std::lround(row.y2))}});
  return photos;
}

}  // namespace

// The mannequin portraits with their marked eyes are positives; darkened,
// overexposed, blurred and displaced versions of them are negatives.
TEST(VultanQcheckTest, VerdictsOnRealPortraits) {
  SKIP_WITHOUT_SAMPLE_DATA(qcheckFaceDataC / "meds_ii_eye_centres.csv");
  const auto photos = markedPhotos();
  ASSERT_FALSE(photos.empty()) << "no marked portraits in " << (qcheckFaceDataC / "meds_ii_eye_centres.csv");
  // Real photos vary more than the synthetic faces, so the grey limits are set for them here; the
  // other limits keep their defaults.
  Thresholds thresholds;
  thresholds.minMean = 50;
  thresholds.maxMean = 160;
  thresholds.minFaceMean = 45;
  thresholds.maxFaceMean = 230;
  auto check = checker(thresholds);
  int measured = 0;
  for (const MarkedPhoto& photo : photos) {
    const fs::path file = qcheckFaceDataC / "meds_ii" / photo.file;
    std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(file.string()));
    ASSERT_NE(image, nullptr) << file;
    ++measured;
    // The face region follows from the eye distance d: 2d wide and 2.5d high, beginning d above
    // the eyes. Eyes at (100, 120) and (160, 120) give d = 60 and the region 70, 60, 120 x 150.
    const int d = std::abs(photo.eye2.x - photo.eye1.x);
    const int cx = (photo.eye1.x + photo.eye2.x) / 2, cy = (photo.eye1.y + photo.eye2.y) / 2;
    const wtimg::Roi face(cx - d, cy - d, unsigned(2 * d), unsigned(2 * d + d / 2));
    // The weights for the three channels add up to 1, so the brightness range is kept. The
    // returned images are held in unique_ptrs, which free them after each photo.
    std::unique_ptr<wtimg::Image> greyPhoto(image->convertToGray(0.212671f, 0.71516f, 0.072169f));
    std::unique_ptr<wtimg::Image> crop(greyPhoto->crop(face.left(), face.top(), face.width(), face.height()));
    std::unique_ptr<wtimg::Image> face128(crop->ippResize(128, 128));
    // Copies the pixels as 128 rows of 128 bytes, the form that boxBlur and grey work on.
    std::vector<std::uint8_t> facePixels(face128->bytePixelPtr(), face128->bytePixelPtr() + 128 * 128);

    // Bits outside `compared` depend on the photo (a clipped or saturated
    // face region may or may not stay within the face grey limits).
    const unsigned all = ~0u, notFaceGrey = ~unsigned(VultanQcheck::ErrFaceGrayValuesInvalidC);
    // One altered version of a photo: `expected` lists the error bits and `compared` masks out
    // those that are not fixed for each photo.
    struct Variant {
      const char* name;
      float gain;
      int blur;
      bool shifted;
      unsigned expected, compared;
    };
    // Gain 0.3 brings even a mean at the upper limit of 160 down to 48, below the lower limit of
    // 50. For the others the bits come from the overexposed, blurred or displaced face.
    const Variant variants[] = {
        {"as taken", 1.0f, 0, false, 0, all},
        {"dark", 0.3f, 0, false, VultanQcheck::ErrGrayValuesInvalidC | VultanQcheck::ErrFaceGrayValuesInvalidC, all},
        {"overexposed", 3.0f, 0, false, VultanQcheck::ErrGrayValuesInvalidC, notFaceGrey},
        {"blurred", 1.0f, 2, false, VultanQcheck::ErrSharpnessTooSmallC, all},
        {"face half outside", 1.0f, 0, true, VultanQcheck::ErrFaceAreaInsideRatioTooSmallC, notFaceGrey},
    };
    for (const Variant& v : variants) {
      // A deep copy, so each variant starts from the photo as taken and gains do not add up.
      std::unique_ptr<wtimg::Image> varied(image->deepCopy());
      // Scales each byte, which means each channel of a colour photo, with rounding and a stop at
      // 255.
      for (std::size_t i = 0; i < varied->byteCount(); ++i)
        varied->bytePixelPtr()[i] = std::uint8_t(std::clamp(std::lround(varied->bytePixelPtr()[i] * v.gain), 0l, 255l));
      wtimg::Roi roi = face;
      // The region is 2d wide and now begins at -d, so half of it lies outside: a ratio of at most
      // 0.5 against the 0.9 required.
      if (v.shifted) roi.setLeft(-int(face.width()) / 2);
      // Removes bits and measures of the variant before; otherwise its failures would count here.
      check->reset();
      check->checkImage(*varied, 0, false);
      check->checkFaceRoi(roi, false);
      // The gain is applied before the blur, to the cut-out face. The blur does not touch the
      // whole image, so it can change the sharpness bit alone.
      wtimg::ByteImage sharpFace = grey(128, 128, boxBlur(withGain(facePixels, v.gain), 128, 128, v.blur));
      check->checkSharpness(sharpFace, sharpFace, false, true);
      const VultanQcheckResult& r = *check->result();
      EXPECT_EQ(r.errorCode() & v.compared, v.expected) << photo.file << " " << v.name;
    }
  }
  // Guards against a loop that passes without having looked at each photo.
  EXPECT_EQ(measured, int(photos.size()));
}

// First part: the residual of a tiny graph against its maximum. Second part: limits read from an
// ini file.
TEST(VultanQcheckTest, FaceClassifierResidualAndParameters) {
  // Creates the folders for the matrix files and removes them in the destructor, so they also go
  // when an assertion leaves the test early.
  struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("qcheck-promats-" + std::to_string(getpid()));
    TempFolder() { fs::create_directories(path / "P"), fs::create_directories(path / "T"); }
    ~TempFolder() { fs::remove_all(path); }
  } folder;
  // Two nodes, one feature, expansion length 1: the subspace is the first axis.
  std::ofstream(folder.path / "P" / "projmat000.mtx") << "[1, 0]\n";
  // P and T together keep the first node's value and drop the second, so the 4 in the graph below
  // cannot be rebuilt and the residual must be above 0.
  std::ofstream(folder.path / "T" / "projmat000.mtx") << "[1]\n[0]\n";
  const KQuint32 paramWord = (2u << 1) | (1u << 10) | (1u << 14);
  kqegm::FloatGraph graph(paramWord, 1, 2, {3.0f, 4.0f});
  // Sets the classifier up again with another maximum. The matrices are the same, so the residual
  // must be too.
  auto withMaximum = [&](VultanQcheck& checkA, float maximumA) {
    checkA.initFaceClassifier(2, 1, 1, 1, (folder.path / "P").string(), (folder.path / "T").string(), maximumA, 0);
  };

  auto check = checker();
  // Throwing is on and yet nothing is thrown: without a classifier the call returns 2000 and
  // leaves the residual marked as not set.
  EXPECT_EQ(check->checkGraph(graph, true, true), 2000.0f);  // no classifier: nothing changes
  EXPECT_EQ(check->result()->faceClassifierResidual(), VultanQcheckResult::notSetC);

  withMaximum(*check, 100);
  // The measured value serves as the unit for the limits below, so no number for the residual has
  // to be written down.
  const float residual = check->checkGraph(graph, false, true);
  EXPECT_GT(residual, 0.0f);
  EXPECT_EQ(check->result()->faceClassifierResidual(), residual);
  EXPECT_EQ(check->result()->maxFaceClassifierResidual(), 100.0f);

  // One call: the limit, whether a failure is recorded, and the error code before and after.
  struct Row {
    float maximum;
    bool logResults;
    unsigned bitsBefore, bitsAfter;
  };
  const unsigned bit = VultanQcheck::ErrFaceClassifierResidualTooHighC;
  // The 8 belongs to another check and must stay in each row. With the classifier's 256 the first
  // row goes from 264 to 8 and the last from 8 to 264.
  const Row rows[] = {
      {residual, false, bit | 8, 8},            // equal to the maximum passes and clears
      {residual / 2, false, 8, 8},              // neither flag: the bit is left alone
      {residual / 2, true, 8, bit | 8},         // logged failure sets it
  };
  for (const Row& row : rows) {
    withMaximum(*check, row.maximum);
    check->result()->setErrorCode(row.bitsBefore);
    EXPECT_EQ(check->checkGraph(graph, false, row.logResults), residual);
    EXPECT_EQ(check->result()->errorCode(), row.bitsAfter) << row.maximum << " " << row.logResults;
  }
  check->result()->setErrorCode(0);
  // Still uses the limit of the last row, half the residual, so the call must fail and throw.
  const std::string text = enrollText([&] { check->checkGraph(graph, true, false); });
  EXPECT_EQ(text.rfind("Qcheck failed !\nVultanQcheck::checkGraph(): residual = ", 0), 0u) << text;
  EXPECT_NE(text.find("ErrFaceClassifierResidualTooHighC\nErrorCode: 256"), std::string::npos) << text;

  // Present keys override their thresholds; missing keys leave them.
  kqutl::IniFile ini;
  // The last argument is true for both keys, which are put into an ini object that starts empty.
  ini.setKQint32("VultanQcheck", "minWidth", 300, true);
  ini.setKQdouble("VultanQcheck", "maxMeanGrayValue", 70.5, true);
  auto configured = checker();
  configured->readParameters(ini);
  wtimg::ByteImage image = grey(128, 128, texturedFace(128, 5));
  // Limits from the ini file show up in the result once a check has used them. The 128 pixels are
  // fewer than 300 and the mean of about 127 is above 70.5, so two bits are set.
  configured->checkImage(image, 0, false);
  EXPECT_EQ(configured->result()->minImageWidth(), 300);
  EXPECT_EQ(configured->result()->minImageHeight(), 100);
  EXPECT_EQ(configured->result()->maxMeanGrayValue(), 70.5f);
  EXPECT_EQ(configured->result()->minMeanGrayValue(), 60.0f);
  EXPECT_EQ(configured->result()->errorCode(),
            unsigned(VultanQcheck::ErrLowImageResolutionC | VultanQcheck::ErrGrayValuesInvalidC));
}

// Pose score from a pose classifier of three examples (pose values 10, 20,
// 30, the first most similar: rank-weighted 16.67), the roll angle from the
// display graph, and the match-graph similarity.
TEST(VultanQcheckTest, PoseRollAndGraphSimilarity) {
  // Holds the example graphs, their list and the ini file until the test ends, because the
  // classifier is set up from them more than once.
  struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("qcheck-pose-" + std::to_string(getpid()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
  } folder;
  std::string list;
  // The examples lie at 0, 0.05 and 0.1 radians, so their similarity to the probe falls in a known
  // order. Each gets a list line such as "g0.kg, 10" with its pose value.
  for (int i = 0; i < 3; ++i) {
    const float angle = 0.05f * float(i);
    const std::vector<float> jet = {std::cos(angle), std::sin(angle), 0};
    const std::string name = "g" + std::to_string(i) + ".kg";
    std::ofstream out(folder.path / name, std::ios::binary);
    kqegm::FloatMinimalGraph(kqegm::notTransformedC, 1, 1, 3, kqegm::absC, kqegm::FeatureNormType(1), 0, 1, 2,
                             jet.data())
        .write(out);
    list += name + ", " + std::to_string(10 * (i + 1)) + "\n";
  }
  std::ofstream(folder.path / "list.txt") << list;
  std::ofstream(folder.path / "pose.ini")
      << "[Recognizer/SubspaceTrafo]\nuse_subspace_projection=0\nnumber_of_nodes=1\nnumber_of_frequencies=1\n"
         "number_of_orientations=3\nprojection_matrices=none\n[Recognizer/RankingParameter]\n"
         "numberOfBestMatches=-1\n[Recognizer/SimilarityFunction]\nuse_score_mapping=1\n";
  // Points the same way as the first example but is twice as long, so direction and not length has
  // to decide the similarity.
  const float probeJet[3] = {2, 0, 0};
  kqegm::FloatGraph face(kqegm::notTransformedC, 1, 1, 3, kqegm::absC, kqegm::FeatureNormType(1), 0, 1, 2, probeJet, 0,
                         {kqegm::Graph::Point(0, 0)}, {}, kqegm::DisplayGraph());
  // A negative angle shows that the limits and the log use its size, while the result keeps the
  // sign.
  face.setRotationAngle(-7.0);

  auto check = checker();
  check->result()->setErrorCode(0);
  // Without a pose classifier only the roll part runs (its limits 0 until set up).
  EXPECT_EQ(check->checkPose(face, false, true), 2048.0f);
  EXPECT_EQ(check->result()->rollAngle(), -7.0f);
  EXPECT_EQ(check->result()->errorCode(), unsigned(VultanQcheck::ErrRollAngleTooHighC));

  // The limits here are 20 for the pose score, 10 for the roll angle and 5 for the roll angle of
  // the standard image.
  check->initPoseClassifier((folder.path / "pose.ini").string(), (folder.path / "list.txt").string(),
                            folder.path.string(), 20, 0, 10, 5, 0);
  kqegm::ImageQualityCheckBitString ffApplied, ffPassed, tokenApplied(kqegm::tokenC), tokenPassed(kqegm::tokenC);
  kqegm::ImageQualityCheckLogData ffLog, tokenLog(kqegm::tokenC);
  const float score =
      check->checkPose(face, false, true, &ffApplied, &ffPassed, &tokenApplied, &tokenPassed, &ffLog, &tokenLog);
  // With the ranks weighted 3, 2 and 1 this is (3 x 10 + 2 x 20 + 1 x 30) / 6 = 16.67.
  EXPECT_NEAR(score, 16.666667f, 1e-4);
  EXPECT_EQ(check->result()->poseClassifierScore(), score);
  EXPECT_EQ(check->result()->errorCode(), 0u);  // score under 20, roll under 10: both bits cleared
  // The log takes whole numbers: 16.67 becomes 17, and the roll of -7 is written as 7.
  EXPECT_EQ(ffLog(kqegm::ffPoseScoreC), 17);
  EXPECT_EQ(ffLog(kqegm::ffPoseScoreMaxC), 20);
  EXPECT_EQ(ffLog(kqegm::ffRollAngleC), 7);
  EXPECT_EQ(tokenLog(kqegm::tRollAngleMaxC), 5);
  EXPECT_TRUE(ffApplied.getBit(kqegm::ffFnPoseYawC) && ffApplied.getBit(kqegm::ffFnPoseRollC));
  EXPECT_TRUE(tokenApplied.getBit(kqegm::tFnPoseYawC) && tokenApplied.getBit(kqegm::tFnPoseRollC));
  // A set bit marks a check that did not pass: 16.67 is under 20, so the yaw bit stays unset.
  EXPECT_FALSE(ffPassed.getBit(kqegm::ffFnPoseYawC));
  EXPECT_TRUE(ffPassed.getBit(kqegm::ffFnPoseRollC));  // |roll| above the standard image's 5
  EXPECT_TRUE(tokenPassed.getBit(kqegm::tFnPoseRollC));

  // Sets up the same classifier with a maximum score of 10, which 16.67 exceeds.
  check->initPoseClassifier((folder.path / "pose.ini").string(), (folder.path / "list.txt").string(),
                            folder.path.string(), 10, 0, 10, 5, 0);
  EXPECT_EQ(enrollText([&] { check->checkPose(face, true, false); })
                .rfind("Qcheck failed !\nVultanQcheck::checkPose(): poseClassifierScore = 16.67 (max=10.00)\n"
                       "ErrPoseClassifierScoreTooHighC\nErrorCode: 512\n",
                       0),
            0u);
  face.setRotationAngle(12.5);
  // The score limit goes back to 20, so the pose part passes and the exception comes from the roll
  // of 12.5 against 10.
  check->initPoseClassifier((folder.path / "pose.ini").string(), (folder.path / "list.txt").string(),
                            folder.path.string(), 20, 0, 10, 5, 0);
  EXPECT_EQ(enrollText([&] { check->checkPose(face, true, false); })
                .rfind("Qcheck failed !\nVultanQcheck::checkPose(): rollAngle = 12.50 (max=10.00)\n"
                       "ErrRollAngleTooHighC\nErrorCode: 1024\n",
                       0),
            0u);

  // Match graphs only; the minimum (0.5 here) itself passes.
  check->result()->setErrorCode(0);
  // Caught by hand as the base exception type, because a graph of the wrong kind is a wrong call
  // rather than a failed quality check, and enrollText is for the latter.
  try {
    check->checkGraphSimilarity(face, false);
    ADD_FAILURE() << "a float graph was taken as a match graph";
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("VultanQcheck::checkGraphSimilarity(): Only matchgraphs are supported. ", 0),
              0u);
  }
  // The using-declaration opens setSimilarity, so the test can set a similarity without running a
  // matcher.
  struct ScoredMatch : kqegm::MatchGraph2D {  // the similarity a matcher would leave
    using kqegm::MatchGraph2D::setSimilarity;
  } match;
  match.setSimilarity(0.5);
  check->checkGraphSimilarity(match, true);
  EXPECT_EQ(check->result()->matchGraphSimilarity(), 0.5f);
  EXPECT_EQ(check->result()->minMatchGraphSimilarity(), 0.5f);
  match.setSimilarity(0.4);
  // Without throwing, the failure still sets the bit here, although no logging flag is passed.
  check->checkGraphSimilarity(match, false);
  EXPECT_EQ(check->result()->errorCode(), unsigned(VultanQcheck::ErrMatchGraphSimilarityTooSmallC));
  EXPECT_EQ(enrollText([&] { check->checkGraphSimilarity(match, true); })
                .rfind("Qcheck failed !\nVultanQcheck::checkGraphSimilarity(): graphSim = 0.40 (min=0.50)\n128\n", 0),
            0u);
  // A later pass must clear the bit that 0.4 set.
  match.setSimilarity(0.6);
  check->checkGraphSimilarity(match, false);
  EXPECT_EQ(check->result()->errorCode(), 0u);
}
