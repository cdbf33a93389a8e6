// "createTokenImage": the geometry (eye positions, scale, cut region,
// padding, refusals) and the command (init texts, registry results, quality
// records, the same id for source and token).
#include "FaceCommands/CreateTokenImage.h"

#include "CmdTestSupport.h"
#include "../../EGM/tests/FaceTestSupport.h"

#include "Command/CommandData.h"
#include "Command/ImageStruct.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/IsoImageDataType.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "CvaImage/IOImage.h"
#include "core/StringUtils.h"
#include "platform/testsupport.h"

namespace {

// A grey image with two dark dots (3 x 3) at the eye positions.
std::unique_ptr<wtimg::ByteImage> faceWithEyes(unsigned widthA, unsigned heightA, wtimg::Point2DT<int> leftA,
                                               wtimg::Point2DT<int> rightA) {
  // The eyes must lie at least one pixel inside the image: the loops write one pixel to each side
  // without a bounds check, and a negative coordinate would turn into a huge unsigned one.
  auto image = std::make_unique<wtimg::ByteImage>(widthA, heightA, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  std::fill(image->bytePixelPtr(), image->bytePixelPtr() + image->byteCount(), std::uint8_t(200));
  for (const auto& eye : {leftA, rightA}) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) *image->data(unsigned(eye.x + dx), unsigned(eye.y + dy), 0) = 0;
  }
  return image;
}

// Sets the two eye centres and leaves the other points invalid. Tests read them back by index: 1
// is the left eye, 5 the right.
wtimg::FacialFeaturePoints eyes(wtimg::Point2DT<int> leftA, wtimg::Point2DT<int> rightA) {
  wtimg::FacialFeaturePoints points;
  points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, leftA);
  points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, rightA);
  return points;
}

// A token of width 240 is 320 high and has its eyes in row 0.6 * 240 = 144, at columns 0.375 * 240
// - 1 = 89 and 0.625 * 240 - 1 = 149. They are 60 pixels apart, as in the source, so the scale is
// 1. The cut region then starts at (100 - 89, 200 - 144) = (11, 56).
TEST(CreateTokenImage, LevelEyesLandAtTheTokenPositions) {
  const auto image = faceWithEyes(400, 500, {100, 200}, {160, 200});
  wtimg::FacialFeaturePoints moved = eyes({100, 200}, {160, 200});
  double scale = 0;
  bool padded = false;
  wtimg::Roi region;
  // The function returns a raw pointer that the caller owns, or null when no image was requested.
  std::unique_ptr<wtimg::Image> token(kqcmd::CreateTokenImage::createTokenImage(
      *image, eyes({100, 200}, {160, 200}), 240, scale, padded, &moved, true, region, 128));
  ASSERT_TRUE(token);
  EXPECT_EQ(token->width(), 240u);
  EXPECT_EQ(token->height(), 320u);
  EXPECT_DOUBLE_EQ(scale, 1.0);
  EXPECT_FALSE(padded);
  EXPECT_EQ(region, wtimg::Roi(11, 56, 240, 320));
  EXPECT_EQ(moved.point(wtimg::FacialFeaturePoints::leftEyeCenterC), wtimg::Point2DT<int>(89, 144));
  EXPECT_EQ(moved.point(wtimg::FacialFeaturePoints::rightEyeCenterC), wtimg::Point2DT<int>(149, 144));
  EXPECT_EQ(*token->data(89, 144, 0), 0);
  EXPECT_EQ(*token->data(149, 144, 0), 0);
  // A point between the eyes keeps the background grey, so the zeros above really come from the
  // dots.
  EXPECT_EQ(*token->data(120, 144, 0), 200);
}

// The eyes are 120 pixels apart and the token wants 60, so the scale is 0.5 and the region grows
// to 240 / 0.5 = 480 by 640. With the left eye at column 20, about 178 columns are needed to its
// left, so the region starts outside the image and has to be padded.
TEST(CreateTokenImage, ScaleRegionAndPaddingNearTheEdge) {
  const auto image = faceWithEyes(300, 300, {20, 40}, {140, 40});
  double scale = 0;
  bool padded = false;
  wtimg::Roi region;
  std::unique_ptr<wtimg::Image> token(kqcmd::CreateTokenImage::createTokenImage(
      *image, eyes({20, 40}, {140, 40}), 240, scale, padded, nullptr, true, region, 128));
  EXPECT_DOUBLE_EQ(scale, 0.5);
  EXPECT_TRUE(padded);
  EXPECT_EQ(region.width(), 480u);
  EXPECT_EQ(region.height(), 640u);
  EXPECT_LT(region.left(), 0) << "the region keeps source coordinates";
  ASSERT_TRUE(token);
  EXPECT_EQ(*token->data(0, 0, 0), 128) << "outside the source takes the fill value";
}

// The right eye is 30 pixels lower than the left, so the face must be rotated. The moved points
// are still computed when the image flag is false, which lets a caller get the geometry without
// the pixels.
TEST(CreateTokenImage, TiltedEyesComeOutLevel) {
  const auto image = faceWithEyes(400, 400, {150, 200}, {210, 230});
  double scale = 0;
  bool padded = false;
  wtimg::Roi region;
  wtimg::FacialFeaturePoints moved = eyes({150, 200}, {210, 230});
  std::unique_ptr<wtimg::Image> token(kqcmd::CreateTokenImage::createTokenImage(
      *image, eyes({150, 200}, {210, 230}), 240, scale, padded, &moved, false, region, 128));
  EXPECT_FALSE(token) << "no image requested";
  EXPECT_EQ(moved.point(1).y, moved.point(5).y);
  EXPECT_EQ(moved.point(1), wtimg::Point2DT<int>(89, 144));
}

// Covers widths of zero and above the limit, eyes that coincide, and eyes so far apart that the
// cut gets too large: the cut is four times the eye distance, so 30000 pixels ask for 120000. Eyes
// one pixel apart are still accepted. In the last case the distance is 4000000000, beyond the
// range of int, and it must be refused like any other oversized cut.
TEST(CreateTokenImage, DegenerateGeometryIsRefusedBeforeAnyOutputChanges) {
  const auto image = faceWithEyes(400, 500, {100, 200}, {160, 200});
  const struct {
    unsigned width;
    wtimg::Point2DT<int> left, right;
    const char* text;
  } cases[] = {
      {0, {100, 200}, {160, 200}, "token width 0"},
      {240, {100, 200}, {100, 200}, "eyes at the same position (100, 200)"},
      {200000, {100, 200}, {160, 200}, "token width 200000"},
      {240, {0, 0}, {30000, 0}, "cut width"},
      {240, {0, 0}, {1, 0}, "(nothing thrown)"},
      {240, {-2000000000, 0}, {2000000000, 0}, "cut width"},
  };
  for (const auto& c : cases) {
    wtimg::FacialFeaturePoints moved = eyes(c.left, c.right);
    const wtimg::FacialFeaturePoints before = moved;
    // A scale of -7 and the region (1, 2, 3, 4) are markers no real result here would produce, so
    // a write made before the refusal shows up below.
    double scale = -7;
    bool padded = false;
    wtimg::Roi region(1, 2, 3, 4);
    const std::string text = facetest::thrownText([&] {
      // No image is requested, so the accepted case gives null, and deleting null does nothing.
      delete kqcmd::CreateTokenImage::createTokenImage(*image, eyes(c.left, c.right), c.width, scale, padded, &moved,
                                                       false, region, 128);
    });
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    // The accepted case does write its outputs, so the checks for unchanged values do not apply to
    // it.
    if (std::string(c.text) == "(nothing thrown)") continue;
    EXPECT_EQ(scale, -7);
    EXPECT_EQ(region, wtimg::Roi(1, 2, 3, 4));
    EXPECT_EQ(moved.point(1), before.point(1));
    EXPECT_EQ(moved.point(5), before.point(5));
  }
}

// A registry with a dotted source image, its points, empty destination
// points and the caller's token quality records.
class TokenSetup {
public:
  // The registry receives the addresses of this object's own quality records, and the tests read
  // the results from those members. An instance must therefore not be copied or moved, since the
  // registry would still point at the old records.
  TokenSetup(unsigned widthA, unsigned heightA, wtimg::Point2DT<int> leftA, wtimg::Point2DT<int> rightA) {
    // release() hands the image over to the registry. The name, the set, 17 and 1234 are distinct
    // values that the token's entry is later expected to repeat.
    data.addImage("src", faceWithEyes(widthA, heightA, leftA, rightA).release(), "in/face.jpg", "gallery", 17, 1234);
    data.addFacialFeaturePoints("srcPts", kqcmd::Owned<wtimg::FacialFeaturePoints>(
                                              new wtimg::FacialFeaturePoints(eyes(leftA, rightA))));
    data.addFacialFeaturePoints("dstPts", kqcmd::Owned<wtimg::FacialFeaturePoints>(new wtimg::FacialFeaturePoints));
    data.setTokenImageQualityChecksAppliedBitString(&applied);
    data.setTokenImageQualityChecksPassedBitString(&passed);
    data.setTokenImageQualityCheckLogData(&log);
  }
  // Asks for all outputs at once: token, region, moved points and both quality records. Tests
  // remove or change single pairs by name, so renaming a key here affects them too.
  static cmdtest::Pairs attributes(const std::string& widthA = "240") {
    return {{"srcImageId", "src"},         {"destImageId", "dst"},       {"destCropRoiId", "roi"},
            {"targetWidth", widthA},       {"srcFacialFeaturePointsId", "srcPts"},
            {"destFacialFeaturePointsId", "dstPts"}, {"logScaling", "true"}, {"logPadding", "true"}};
  }
  // The thrown text of execute, "(nothing thrown)" on success; init must be clean.
  std::string run(const cmdtest::Pairs& pairsA) {
    // init has to accept the attributes even where execute is expected to fail, so a refusal
    // returned from here comes from execute alone. The return value of 1 is compared only if
    // execute comes back without throwing.
    kqcmd::CreateTokenImage command(&data);
    cmdtest::Attributes list(pairsA);
    command.init(list.get());
    EXPECT_EQ(data.getErrorString(), "");
    return facetest::thrownText([&] { EXPECT_EQ(command.execute(), 1.0f); });
  }
  wtimg::Point2DT<int> point(int indexA) { return data.getFacialFeaturePointsById("dstPts")->point(indexA); }

  kqcmd::CommandData data;
  kqegm::ImageQualityCheckBitString applied{kqegm::tokenC};
  kqegm::ImageQualityCheckBitString passed{kqegm::tokenC};
  kqegm::ImageQualityCheckLogData log{kqegm::tokenC};
};

// For lookups of missing entries, where it matters that something is thrown but not its type or
// text.
bool throwsAnything(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (...) {
    return true;
  }
  return false;
}

TEST(CreateTokenImageCommand, InitTexts) {
  using cmdtest::initErrors;
  const std::string head = "CreateTokenImage::init(...)\n\terror message    :\n";
  const std::string widthText =
      "\t The minimum width of an token image is 240 pixel (ISO/IEC 19794-5).\n\t Please specify an value greater "
      "than 240.\n";
  // A region id changes what init demands of the width: with destCropRoiId even a width of 5
  // passes, while a token image without it needs at least 240. A missing width fails the same
  // check and gets the same text. Either destination is enough, and the message about them appears
  // when both are missing.
  const struct {
    cmdtest::Pairs pairs;
    std::string text;
  } cases[] = {
      {TokenSetup::attributes(), ""},
      {{{"srcImageId", "a"}, {"destCropRoiId", "r"}, {"targetWidth", "5"}, {"backgroundColor", "300"}}, ""},
      {{}, head + "\tsrcImageId unspecified.\n\tdestImageId or destCropRoiId unspecified.\n" + widthText},
      {{{"srcImageId", "a"}, {"destImageId", "b"}, {"targetWidth", "240"}, {"colour", "1"}},
       head + "\tunknown parameter: colour\n"},
      {{{"srcImageId", "a"}, {"destImageId", "b"}}, head + widthText},
  };
  for (const auto& c : cases) EXPECT_EQ(initErrors<kqcmd::CreateTokenImage>(c.pairs), c.text);
}

TEST(CreateTokenImageCommand, LevelEyesRegisterTokenRegionAndPoints) {
  TokenSetup setup(400, 500, {100, 200}, {160, 200});
  auto* source = setup.data.getFacialFeaturePointsById("srcPts");
  // A third point shows that the others are moved along with the eyes. At scale 1 without rotation
  // it just shifts by the region's corner: (130 - 11, 260 - 56) = (119, 204).
  source->setPoint(wtimg::FacialFeaturePoints::mouthCenterC, {130, 260});
  ASSERT_EQ(setup.run(TokenSetup::attributes()), "(nothing thrown)");
  const wtimg::Image& token = *setup.data.getConstImageById("dst");
  EXPECT_EQ(token.width(), 240u);
  EXPECT_EQ(token.height(), 320u);
  EXPECT_EQ(*token.data(89, 144, 0), 0);
  EXPECT_EQ(*setup.data.getRoiById("roi"), wtimg::Roi(11, 56, 240, 320));
  EXPECT_EQ(setup.point(1), wtimg::Point2DT<int>(89, 144));
  EXPECT_EQ(setup.point(5), wtimg::Point2DT<int>(149, 144));
  EXPECT_EQ(setup.point(wtimg::FacialFeaturePoints::mouthCenterC), wtimg::Point2DT<int>(119, 204));
  EXPECT_FALSE(setup.data.getFacialFeaturePointsById("dstPts")->isValid(0)) << "invalid points stay invalid";
  // The token's entry takes over the name, set, person id and file size of the source entry.
  const kqcmd::ImageStruct& entry = *setup.data.getConstImageMapById("dst");
  EXPECT_EQ(entry.imageName(), "in/face.jpg");
  EXPECT_EQ(entry.imageSet(), "gallery");
  EXPECT_EQ(entry.personId(), 17u);
  EXPECT_EQ(entry.fileSize(), 1234u);
  // The applied bits tell that a check was made, the passed bits what it found. Here passed stands
  // for scaled up or padded, so both stay clear.
  EXPECT_TRUE(setup.applied.getBit(kqegm::tFnbpScalingC));
  EXPECT_TRUE(setup.applied.getBit(kqegm::tFnbpPaddingC));
  EXPECT_FALSE(setup.passed.getBit(kqegm::tFnbpScalingC)) << "s = 1 is no upscaling";
  EXPECT_FALSE(setup.passed.getBit(kqegm::tFnbpPaddingC));
  // The scale is logged as a percentage, 1.0 becoming 100, next to its base of 100.
  EXPECT_EQ(setup.log(kqegm::tScalingC), 100);
  EXPECT_EQ(setup.log(kqegm::tScalingBaseC), 100);
}

// The eye distance drives each column of the table. At 120 the scale is 60 / 120 = 0.5, logged as
// 50. At 30 it is 2, logged as 200. At 20 it is 3, and the 300 is capped at 255 because the record
// is a byte. The cut is four times the distance: 480, 120 and 80.
TEST(CreateTokenImageCommand, ScalingAndPaddingRecords) {
  const struct {
    int eyeDistance;
    bool scaledUp;
    int logByte;
    unsigned cutWidth;
  } cases[] = {{120, false, 50, 480}, {30, true, 200, 120}, {20, true, 255, 80}};
  for (const auto& c : cases) {
    // The source is large enough for the widest cut: 480 by 640 around these eyes starts near (22,
    // 12) and ends inside 600 by 800, so no case needs padding.
    TokenSetup setup(600, 800, {200, 300}, {200 + c.eyeDistance, 300});
    ASSERT_EQ(setup.run(TokenSetup::attributes()), "(nothing thrown)");
    EXPECT_EQ(setup.passed.getBit(kqegm::tFnbpScalingC), c.scaledUp) << c.eyeDistance;
    EXPECT_EQ(setup.log(kqegm::tScalingC), c.logByte) << c.eyeDistance;
    EXPECT_EQ(setup.data.getRoiById("roi")->width(), c.cutWidth);
    EXPECT_FALSE(setup.passed.getBit(kqegm::tFnbpPaddingC));
  }
  // Eyes near the corner, as in the geometry test above, now have to set the padding bit. No
  // backgroundColor is given, so 128 is the command's default fill.
  TokenSetup edge(300, 300, {20, 40}, {140, 40});
  ASSERT_EQ(edge.run(TokenSetup::attributes()), "(nothing thrown)");
  EXPECT_TRUE(edge.passed.getBit(kqegm::tFnbpPaddingC));
  EXPECT_LT(edge.data.getRoiById("roi")->left(), 0) << "the region keeps source coordinates";
  EXPECT_EQ(*edge.data.getConstImageById("dst")->data(0, 0, 0), 128);
}

TEST(CreateTokenImageCommand, RegionOnlyAndSameIdForSourceAndToken) {
  TokenSetup regionOnly(400, 500, {100, 200}, {160, 200});
  cmdtest::Pairs pairs = TokenSetup::attributes();
  // Without destImageId the command must still register the region, but no token under "dst".
  std::erase_if(pairs, [](const auto& pairA) { return pairA.first == "destImageId"; });
  ASSERT_EQ(regionOnly.run(pairs), "(nothing thrown)");
  EXPECT_EQ(*regionOnly.data.getRoiById("roi"), wtimg::Roi(11, 56, 240, 320));
  EXPECT_TRUE(throwsAnything([&] { regionOnly.data.getConstImageById("dst"); }));

  // The token replaces its source entry and keeps the entry's texts.
  TokenSetup same(400, 500, {100, 200}, {160, 200});
  pairs = TokenSetup::attributes();
  for (auto& pair : pairs) {
    // Source and destination now share an id, so the token has to be cut and the entry's texts
    // kept before the source image is replaced.
    if (pair.first == "destImageId") pair.second = "src";
  }
  ASSERT_EQ(same.run(pairs), "(nothing thrown)");
  const kqcmd::ImageStruct& entry = *same.data.getConstImageMapById("src");
  EXPECT_EQ(entry.constImage()->width(), 240u);
  // The right eye at its token position shows that the new image was cut from the old one.
  EXPECT_EQ(*entry.constImage()->data(149, 144, 0), 0);
  EXPECT_EQ(entry.imageName(), "in/face.jpg");
  EXPECT_EQ(entry.personId(), 17u);
}

// These refusals come from execute, after init has accepted the attributes. A width that is no
// number is read as 0 and refused as such, while a negative one gets its own message instead of
// turning into a huge unsigned width. The left eye is fixed at (100, 200), so giving the right eye
// the same position makes them coincide.
TEST(CreateTokenImageCommand, FailuresLeaveTheRegistryAsItWas) {
  const struct {
    const char* width;
    wtimg::Point2DT<int> right;
    const char* text;
  } cases[] = {
      {"0", {160, 200}, "token width 0"},
      {"200000", {160, 200}, "not in 1..100000"},
      {"-3", {160, 200}, "targetWidth -3 is negative"},
      {"240", {100, 200}, "eyes at the same position"},
      {"wide", {160, 200}, "token width 0"},
  };
  for (const auto& c : cases) {
    TokenSetup setup(400, 500, {100, 200}, c.right);
    // A marker in a point the command would otherwise overwrite: if the source points were copied
    // before the refusal, (7, 8) would be gone.
    setup.data.getFacialFeaturePointsById("dstPts")->setPoint(3, {7, 8});
    cmdtest::Pairs pairs = TokenSetup::attributes(c.width);
    for (auto& pair : pairs) {
      // Writing back to the source id is the case with the most to lose, since a token registered
      // too early would destroy the source image. Its width of 400 tells it apart from a token.
      if (pair.first == "destImageId") pair.second = "src";
    }
    const std::string text = setup.run(pairs);
    EXPECT_TRUE(facetest::startsWith(text, "\n CreateTokenImage::execute() : ")) << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(setup.data.getConstImageById("src")->width(), 400u) << "the source entry stays";
    EXPECT_EQ(setup.point(3), wtimg::Point2DT<int>(7, 8)) << "the destination points stay";
    EXPECT_FALSE(setup.data.getFacialFeaturePointsById("dstPts")->isValid(1));
    EXPECT_TRUE(throwsAnything([&] { setup.data.getRoiById("roi"); }));
    // The quality records must stay untouched too, or a failed run would look like a check that
    // was made.
    EXPECT_FALSE(setup.applied.getBit(kqegm::tFnbpScalingC));
  }
}

// Dots at tilted eye positions land on the token's eye positions within a
// pixel, for several angles, scales and widths.
TEST(CreateTokenImage, TiltedDotsLandOnTheTokenEyes) {
  // The slopes go both ways, from about 14 to 56 degrees, and the scales differ: the first pair is
  // 67 pixels apart and must become 60, the last is 206 apart and must become 120.
  const struct {
    wtimg::Point2DT<int> left, right;
    unsigned width;
  } cases[] = {{{150, 200}, {210, 230}, 240}, {{150, 230}, {210, 200}, 240}, {{120, 150}, {250, 190}, 240},
               {{200, 200}, {240, 260}, 300}, {{100, 300}, {300, 250}, 480}};
  for (const auto& c : cases) {
    const auto image = faceWithEyes(500, 500, c.left, c.right);
    double scale = 0;
    bool padded = false;
    wtimg::Roi region;
    std::unique_ptr<wtimg::Image> token(kqcmd::CreateTokenImage::createTokenImage(
        *image, eyes(c.left, c.right), c.width, scale, padded, nullptr, true, region, 128));
    // The expected positions are computed here from the width and cut to whole pixels, so 300
    // gives columns 111 and 186 in row 180.
    const float wf = float(c.width);
    const int eyeRow = int(0.6f * wf);
    for (const int eyeX : {int(0.375f * wf - 1.0f), int(0.625f * wf - 1.0f)}) {
      // The darkest pixel near the expected position.
      int bestX = -1, bestY = -1, best = 256;
      // Searches 9 by 9 pixels around the expected eye. The comparison is strict, so among equally
      // dark pixels the first one in reading order wins. If no dot were there, the window's corner
      // would be chosen and the distance checks below would fail.
      for (int y = eyeRow - 4; y <= eyeRow + 4; ++y)
        for (int x = eyeX - 4; x <= eyeX + 4; ++x)
          if (*token->data(unsigned(x), unsigned(y), 0) < best) best = *token->data(unsigned(x), unsigned(y), 0), bestX = x, bestY = y;
      EXPECT_LE(std::abs(bestX - eyeX), 1) << c.width << " " << c.right.x;
      EXPECT_LE(std::abs(bestY - eyeRow), 1) << c.width << " " << c.right.x;
      // Interpolation lightens the small dots, but they have to stay clearly darker than the
      // background of 200.
      EXPECT_LT(best, 150);
    }
  }
}

// MEDS-II photos: with eyes placed level 60 pixels apart the 240-pixel token
// equals Pillow's crop; with the published (tilted) eye centres it matches
// Pillow's bicubic rotation, crop and resize at 30 dB or more. Tokens pass
// pngcheck.
TEST(CreateTokenImage, PhotosAgainstPillow) {
  namespace fs = std::filesystem;
  const fs::path faces = platform::testsupport::sampleData("face");
  // The photos are optional, so a machine without them skips the test instead of failing it.
  SKIP_WITHOUT_SAMPLE_DATA(faces / "meds_ii_eye_centres.csv");
  std::ifstream table(faces / "meds_ii_eye_centres.csv");
  ASSERT_TRUE(table) << faces / "meds_ii_eye_centres.csv";
  // Both tools are probed by running them. Any output other than the expected 1, or no path for
  // pngcheck, leads to a skip.
  if (facetest::commandOutput("/usr/bin/python3 -c 'import numpy, PIL; print(1)'") != "1\n" ||
      facetest::commandOutput("command -v pngcheck").empty())
    GTEST_SKIP() << "/usr/bin/python3 with numpy and Pillow, or pngcheck, not available";
  const fs::path dir = fs::temp_directory_path() / ("token-photos-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string line;
  // The first line of the table is read and dropped; the data rows follow it.
  std::getline(table, line);
  std::ostringstream cases;
  // Holds one flag per written case, in the same order as the lines of cases.txt, and tells later
  // whether a verdict must be "equal" or a number. Both have to be appended together.
  std::vector<bool> plain;
  int photos = 0;
  while (std::getline(table, line) && photos < 5) {
    std::istringstream fields(line);
    std::string file, value;
    std::getline(fields, file, ',');
    double e[4];
    // A row holds the file name and then x and y of the left and the right eye. stod throws on an
    // empty or malformed field, so a broken table ends the test.
    for (double& v : e) std::getline(fields, value, ','), v = std::stod(value);
    const wtimg::Point2DT<int> left(kqutl::pixelRound(e[0]), kqutl::pixelRound(e[1]));
    const wtimg::Point2DT<int> right(kqutl::pixelRound(e[2]), kqutl::pixelRound(e[3]));
    const std::string source = (faces / "meds_ii" / file).string();
    const std::unique_ptr<wtimg::Image> photo(kqioi::IOImageFactory::createFromFile(source));
    const struct {
      wtimg::Point2DT<int> left, right;
      unsigned width;
      bool level;
    } runs[] = {{left, {left.x + 60, left.y}, 240, true}, {left, right, 240, false}, {left, right, 480, false}};
    int run = 0;
    for (const auto& r : runs) {
      double scale = 0;
      bool padded = false;
      wtimg::Roi region;
      std::unique_ptr<wtimg::Image> token(kqcmd::CreateTokenImage::createTokenImage(
          *photo, eyes(r.left, r.right), r.width, scale, padded, nullptr, true, region, 128));
      const fs::path png = dir / (file + "-" + std::to_string(run++) + ".png");
      // PNG is lossless, so the low compression level costs file size but cannot change the
      // comparison.
      kqioi::WriteParams fast;
      fast.setPngCompressionLevel(1);
      ASSERT_TRUE(kqioi::IOImage(*token).writeToFileUIC(png.string(), kqioi::IOImage::uicPngC, &fast));
      EXPECT_NE(facetest::commandOutput("pngcheck -q " + png.string() + " && echo ok"), "") << png;
      cases << source << ' ' << png.string() << ' ' << r.left.x << ' ' << r.left.y << ' ' << r.right.x << ' '
            << r.right.y << ' ' << r.width << '\n';
      plain.push_back(r.level);
    }
    ++photos;
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the script reads it.
  std::ofstream(dir / "cases.txt") << cases.str();
  // The script is found relative to this source file as named at compile time, so the source tree
  // must still be there when the test runs.
  const fs::path tool = fs::path(__FILE__).parent_path() / "tools" / "token_pillow.py";
  std::istringstream verdicts(
      facetest::commandOutput("/usr/bin/python3 " + tool.string() + " < " + (dir / "cases.txt").string()));
  double lowest = 99.0;
  int equal = 0;
  for (const bool isPlain : plain) {
    // The script must print one line per case in input order. If it stops early, the test fails
    // here instead of passing with fewer comparisons.
    std::string verdict;
    ASSERT_TRUE(std::getline(verdicts, verdict)) << "Pillow's verdicts ended";
    if (isPlain) {
      EXPECT_EQ(verdict, "equal");
      equal += verdict == "equal";
    } else {
      // atof returns 0 for text that is no number, so an error message from the script falls below
      // 30 and is shown as the failure text.
      const double db = std::atof(verdict.c_str());
      EXPECT_GE(db, 30.0) << verdict;
      lowest = std::min(lowest, db);
    }
  }
  fs::remove_all(dir);
  // A table without data rows would leave the loops above empty and let the test pass without
  // comparing anything.
  EXPECT_GT(photos, 0);
  std::printf("%d photos: %d level tokens equal Pillow's crop; lowest PSNR of tilted tokens %.2f dB\n", photos, equal,
              lowest);
}

}  // namespace
