// "createFullFrontalImage" in both modes: init texts, worked examples, the
// guards against degenerate input, a numpy float32 reference of the geometry
// and real photos against Pillow.
#include "FaceCommands/CreateFullFrontalImage.h"

#include "CmdTestSupport.h"
#include "../../EGM/tests/FaceTestSupport.h"

#include "Command/CommandData.h"
#include "Command/ImageStruct.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "core/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <unistd.h>
#include "platform/testsupport.h"

namespace {

namespace fs = std::filesystem;
using cmdtest::Attributes;
using cmdtest::Pairs;
using kqcmd::CreateFullFrontalImage;
using wtimg::FacialFeaturePoints;
using wtimg::Point2DT;

// Runs the command on a small registry and checks the picture, region, points and quality records
// it leaves there. Attribute lists start from portraitAttributes and are varied with withPairs and
// withoutPair; a FullFrontalSetup holds the registry, and its run and failure build a new command
// for each call. Single cases are worked out by hand, while the random cases and the photos are
// judged by Python scripts in the tools folder beside this source. Those scripts answer with one
// line per case, so cases and answers must keep the same order.
const fs::path fullFrontalToolsC = fs::path(__FILE__).parent_path() / "tools";

// The limits are kept as text because attributes are text; the command and the reference script
// then parse the very same digits.
struct PortraitLimits {
  std::string ratio = "0.75", widthToEyes = "4", minV = "0.5", minVChild = "0.4", maxV = "0.7", headIso = "0.75",
              headAnsi = "0.8", headHeight = "0.8";
};

// Gives a list that passes init when modeA is a known mode. The mode is not checked here, so tests
// can hand in a wrong one. The optional targetWidth and enableRotation are left out and added by
// the tests that need them.
Pairs portraitAttributes(const std::string& modeA, const PortraitLimits& limitsA = {}) {
  return {{"srcImageId", "src"},
          {"destImageId", "dst"},
          {"srcFacialFeaturePointsId", "srcPts"},
          {"destFacialFeaturePointsId", "dstPts"},
          {"destCropRoiId", "roi"},
          {"destWidthToHeightRatio", limitsA.ratio},
          {"maxDestWidthToEyeDistRatio", limitsA.widthToEyes},
          {"creationMode", modeA},
          {"standard", "StandardISO_19794_5_FDIS"},
          {"isChild", "false"},
          {"minVerticalEyePosition", limitsA.minV},
          {"minVerticalEyePositionChild", limitsA.minVChild},
          {"maxVerticalEyePosition", limitsA.maxV},
          {"maxRelativeHeadWidthIso", limitsA.headIso},
          {"maxRelativeHeadWidthAnsi", limitsA.headAnsi},
          {"maxRelativeHeadHeight", limitsA.headHeight},
          {"logCropping", "true"},
          {"logPadding", "true"},
          {"logScaling", "true"}};
}

// A registry with a source image, source and destination points, a crop
// region and the caller's quality records.
class FullFrontalSetup {
public:
  // The registry gets the addresses of this object's three records, so a copy of the setup would
  // not receive what the command writes.
  FullFrontalSetup(unsigned widthA, unsigned heightA, Point2DT<int> leftA, Point2DT<int> rightA,
                   unsigned channelsA = 1) {
    auto image = std::make_unique<wtimg::ByteImage>(widthA, heightA, channelsA == 1 ? 0 : 1, 42, nullptr,
                                                    wtimg::unitNone, 0, 0);
    // Neighbouring bytes differ under this pattern, so a cut that is off by a pixel shows up in a
    // comparison.
    for (std::size_t i = 0; i < image->byteCount(); ++i) image->bytePixelPtr()[i] = std::uint8_t(i * 7 % 251);
    // The name and the person id are odd enough to be recognised when a test looks for them on the
    // destination image.
    data.addImage("src", image.release(), "in/face.jpg", "gallery", 17, 1234);
    setEyes(leftA, rightA);
    data.addFacialFeaturePoints("dstPts", kqcmd::Owned<FacialFeaturePoints>(new FacialFeaturePoints));
    data.addRoi("roi", kqcmd::Owned<wtimg::Roi>(new wtimg::Roi));
    data.setFullFrontalImageQualityChecksAppliedBitString(&applied);
    data.setFullFrontalImageQualityChecksPassedBitString(&passed);
    data.setFullFrontalImageQualityCheckLogData(&log);
  }
  // Registers new points under the same id, so it can also be called on a finished setup, as the
  // numpy comparison does to add a mouth. Without mouthA that point stays unset.
  void setEyes(Point2DT<int> leftA, Point2DT<int> rightA, const Point2DT<int>* mouthA = nullptr) {
    auto points = new FacialFeaturePoints;
    points->setPoint(FacialFeaturePoints::leftEyeCenterC, leftA);
    points->setPoint(FacialFeaturePoints::rightEyeCenterC, rightA);
    if (mouthA != nullptr) points->setPoint(FacialFeaturePoints::mouthCenterC, *mouthA);
    data.addFacialFeaturePoints("srcPts", kqcmd::Owned<FacialFeaturePoints>(points));
  }
  // Runs a new command; the init text must be empty.
  void run(const Pairs& pairsA) {
    CreateFullFrontalImage command(&data);
    Attributes list(pairsA);
    command.init(list.get());
    // A failed ASSERT leaves only this method, and the calling test goes on; this is also why run
    // returns void.
    ASSERT_EQ(data.getErrorString(), "");
    EXPECT_EQ(command.execute(), 1.0f);
  }
  // Does not look at the init text, so bad values get as far as execute. When nothing is thrown it
  // returns \"(nothing thrown)\" and the results stay in the registry, which lets the numpy
  // comparison use it for good and refused cases alike.
  std::string failure(const Pairs& pairsA) {
    CreateFullFrontalImage command(&data);
    Attributes list(pairsA);
    command.init(list.get());
    return facetest::thrownText([&] { command.execute(); });
  }
  Point2DT<int> point(int indexA) { return data.getFacialFeaturePointsById("dstPts")->point(indexA); }
  const wtimg::Image& output() { return *data.getConstImageById("dst"); }
  // Returns a copy, so the region can outlive the setup, as roiFor in the child test needs.
  wtimg::Roi roi() { return *data.getRoiById("roi"); }
  // "cropping padding scaling" as 0/1 of the bit string.
  static std::string bits(const kqegm::ImageQualityCheckBitString& bitsA) {
    return std::to_string(int(bitsA.getBit(kqegm::ffbpCroppingC))) +
           std::to_string(int(bitsA.getBit(kqegm::ffFnbpPaddingC))) +
           std::to_string(int(bitsA.getBit(kqegm::ffFnbpScalingC)));
  }
  // Assigns in place, because the registry keeps pointing at these members. Needed before a second
  // run whose bits are to be read on their own.
  void resetRecords() {
    applied = kqegm::ImageQualityCheckBitString();
    passed = kqegm::ImageQualityCheckBitString();
    log.reset();
  }

  kqcmd::CommandData data;
  kqegm::ImageQualityCheckBitString applied;
  kqegm::ImageQualityCheckBitString passed;
  kqegm::ImageQualityCheckLogData log;
};

// Overwrites each pair of that name and appends names not yet in the list. The list is taken by
// value, so the caller's stays as it was and can be varied again.
Pairs withPairs(Pairs pairsA, const Pairs& changesA) {
  for (const auto& change : changesA) {
    bool found = false;
    for (auto& pair : pairsA) {
      if (pair.first == change.first) pair.second = change.second, found = true;
    }
    if (!found) pairsA.push_back(change);
  }
  return pairsA;
}

Pairs withoutPair(Pairs pairsA, const std::string& nameA) {
  // A name that is not in the list is simply ignored.
  std::erase_if(pairsA, [&](const auto& pairA) { return pairA.first == nameA; });
  return pairsA;
}

TEST(CreateFullFrontalImage, InitTexts) {
  const std::string head = "CreateFullFrontalImage::init(...)\n\terror message    :\n";
  EXPECT_EQ(cmdtest::initErrors<CreateFullFrontalImage>(portraitAttributes("fixWidthToHeightRatioC")), "");
  EXPECT_EQ(cmdtest::initErrors<CreateFullFrontalImage>(portraitAttributes("minCroppingC")), "");
  // The messages about given attributes come first, then the missing ones in a fixed order. The
  // log switches, targetWidth and enableRotation have no missing line, so they are optional.
  EXPECT_EQ(cmdtest::initErrors<CreateFullFrontalImage>({{"colour", "red"}, {"logPadding", "yes"}}),
            head +
                "\tunknown parameter: colour\nerror parsing bool value string 'yes', using default (false)."
                "\t srcImageId unspecified.\n\t destImageId or destCropRoiId unspecified.\n"
                "\t srcFacialFeaturePointsId unspecified.\n\t destFacialFeaturePointsId unspecified.\n"
                "\t destWidthToHeightRatioId unspecified.\n\t maxDestWidthToEyeDistRatioId unspecified.\n"
                "\t creationMode invalid or unspecified.\n\t standard unspecified.\n"
                "\tminVerticalEyePosition invalid or unspecified.\n"
                "\tminVerticalEyePositionChild invalid or unspecified.\n"
                "\tmaxVerticalEyePosition invalid or unspecified.\n"
                "\tmaxRelativeHeadWidthIso invalid or unspecified.\n"
                "\tmaxRelativeHeadWidthAnsi invalid or unspecified.\n"
                "\tmaxRelativeHeadHeight invalid or unspecified.\n\t isChild unspecified.\n");
  // Leaving out destImageId brings no message, since destCropRoiId alone is enough. The mode has
  // to match to the letter: without its final C it is refused.
  EXPECT_EQ(cmdtest::initErrors<CreateFullFrontalImage>(
                withPairs(withoutPair(portraitAttributes("x"), "destImageId"),
                          {{"creationMode", "fixWidthToHeightRatio"}})),
            head + "\t creationMode invalid or unspecified.\n");
}

// Eyes centred at 60 % of the height from the bottom, 80 px apart on a 300 x 400 image: conforms.
TEST(CreateFullFrontalImage, ConformingImageIsCopiedOrScaled) {
  // The numbers meet the limits: the eyes' middle is at 150 of 300, the width is 300 / 80 = 3.75
  // eye distances against a limit of 4, and 300 / 400 is the wanted ratio of 0.75.
  FullFrontalSetup portrait(300, 400, {110, 160}, {190, 160});
  portrait.run(portraitAttributes("fixWidthToHeightRatioC"));
  const wtimg::Image& copy = portrait.output();
  const wtimg::Image& source = *portrait.data.getConstImageById("src");
  ASSERT_EQ(copy.width(), 300u);
  EXPECT_EQ(0, std::memcmp(copy.bytePixelPtr(), source.bytePixelPtr(), source.byteCount()));
  EXPECT_EQ(portrait.point(FacialFeaturePoints::leftEyeCenterC), Point2DT<int>(110, 160));
  EXPECT_EQ(portrait.roi(), wtimg::Roi(0, 0, 300, 400));
  EXPECT_EQ(FullFrontalSetup::bits(portrait.applied), "111");
  // In the passed record a 1 stands for a step that changed the picture, so an untouched copy
  // gives 000 although all three steps were looked at.
  EXPECT_EQ(FullFrontalSetup::bits(portrait.passed), "000");
  EXPECT_EQ(portrait.data.getImageMapById("dst")->imageName(), "in/face.jpg");
  EXPECT_EQ(portrait.data.getImageMapById("dst")->personId(), 17u);

  for (const auto& [target, passedScaling, logged] : {std::tuple{"600", "001", 200}, std::tuple{"150", "000", 50}}) {
    // The same records serve each round, so they are cleared first and show this run alone.
    portrait.resetRecords();
    portrait.run(withPairs(portraitAttributes("fixWidthToHeightRatioC"), {{"targetWidth", target}}));
    const unsigned width = unsigned(std::atoi(target));
    EXPECT_EQ(portrait.output().width(), width);
    // A target width of 600 gives a height of 800, and 150 gives 200.
    EXPECT_EQ(portrait.output().height(), unsigned(kqutl::pixelRound(width / 0.75f)));
    // Points are scaled with the picture: the right eye goes from (190, 160) to (380, 320) at 600
    // and to (95, 80) at 150.
    EXPECT_EQ(portrait.point(FacialFeaturePoints::rightEyeCenterC),
              Point2DT<int>(kqutl::pixelRound(190 * (width / 300.0f)), kqutl::pixelRound(160 * (width / 300.0f))));
    // Only enlarging sets the scaling bit. Shrinking to 150 leaves it at 0, though the log still
    // records 50 per cent.
    EXPECT_EQ(FullFrontalSetup::bits(portrait.passed), passedScaling) << target;
    EXPECT_EQ(portrait.log(kqegm::ffScalingC), logged);
    EXPECT_EQ(portrait.log(kqegm::ffScalingBaseC), 100);
  }
}

TEST(CreateFullFrontalImage, EyesAtTheBorderArePadded) {
  FullFrontalSetup portrait(300, 400, {5, 20}, {85, 20});
  portrait.run(portraitAttributes("fixWidthToHeightRatioC"));
  // minF = 2.4 / 0.75 = 3.2 eye distances wide, eyes at 50 % + 0.05 x 20 % from the bottom.
  const float cw = (1.0f / 0.75f) * 2.0f * 1.2f * 80.0f;
  const float ch = cw / 0.75f;
  // The eyes are 80 apart, so cw is 256 and ch 341.33. They lie 51 % from the bottom and thus 49 %
  // from the top, which puts the top at 20 - 167.25 = -147.25 and the region at (-83, -147) with
  // 256 x 341 pixels.
  const float top = 20.0f - (1.0f - (0.5f + 0.05f * (0.7f - 0.5f))) * ch;
  const wtimg::Roi expected(kqutl::pixelRound(45.0f - 0.5f * cw), kqutl::pixelRound(top),
                            unsigned(kqutl::pixelRound(cw)), unsigned(kqutl::pixelRound(ch)));
  EXPECT_EQ(portrait.roi(), expected);
  EXPECT_EQ(portrait.output().width(), expected.width());
  // Both bits are set because the region leaves the picture at the left and top, which needs
  // padding, and ends at 173 and 194, which cuts off the right and bottom.
  EXPECT_EQ(FullFrontalSetup::bits(portrait.passed), "110");
  // Points are moved by the region's corner: (5, 20) becomes (88, 167).
  EXPECT_EQ(portrait.point(FacialFeaturePoints::leftEyeCenterC),
            Point2DT<int>(5 - expected.left(), 20 - expected.top()));
  // The 30-pixel border repeats the edge pixels; beyond it lies the fill.
  const int borderX = -expected.left() - 23, borderY = -expected.top() - 24;
  EXPECT_EQ(*portrait.output().data(unsigned(borderX), unsigned(borderY), 0),
            *portrait.data.getConstImageById("src")->data(0, 0, 0));
  // The corner pixel is 0 by the fill pattern, so this tells the repeated edge from the fill value
  // of 128.
  EXPECT_EQ(*portrait.output().data(unsigned(borderX), unsigned(borderY), 0), 0);
  // Level with source row 1 the border takes the first pixel of that row, not the corner.
  EXPECT_EQ(*portrait.output().data(unsigned(borderX), unsigned(-expected.top() + 1), 0),
            *portrait.data.getConstImageById("src")->data(0, 1, 0));
  // The output's corner lies 83 and 147 pixels outside the source, well past the border.
  EXPECT_EQ(*portrait.output().data(0, 0, 0), 128);
}

TEST(CreateFullFrontalImage, RegionOnlyWithoutOutputImage) {
  FullFrontalSetup portrait(480, 600, {190, 290}, {290, 290});
  portrait.run(withoutPair(portraitAttributes("fixWidthToHeightRatioC"), "destImageId"));
  EXPECT_THROW(portrait.data.getConstImageById("dst"), kqxcp::Exception);
  // The eyes are 100 apart and the limit is 4 eye distances, so 480 is cut to 400. The region fits
  // inside the picture, which is why only the cropping bit is set below.
  EXPECT_EQ(portrait.roi().width(), 400u);
  EXPECT_EQ(portrait.point(FacialFeaturePoints::leftEyeCenterC).x, 190 - portrait.roi().left());
  EXPECT_EQ(FullFrontalSetup::bits(portrait.passed), "100");
}

TEST(CreateFullFrontalImage, ChildLimitsOnlyWithIso) {
  // Eyes at 45 % from the bottom: inside the child band (0.4) only.
  const auto roiFor = [](const std::string& standardA, const std::string& childA) {
    FullFrontalSetup portrait(300, 400, {110, 220}, {190, 220});
    portrait.run(
        withPairs(portraitAttributes("fixWidthToHeightRatioC"), {{"standard", standardA}, {"isChild", childA}}));
    return portrait.roi();
  };
  // A region equal to the whole picture means that the eye height was accepted. At 45 % that takes
  // the child minimum of 0.4; the normal minimum of 0.5 forces another cut.
  EXPECT_EQ(roiFor("StandardISO_19794_5_FDIS", "true"), wtimg::Roi(0, 0, 300, 400));
  EXPECT_NE(roiFor("StandardISO_19794_5_FDIS", "false"), wtimg::Roi(0, 0, 300, 400));
  // Under the ANSI standard isChild has no effect, so the minimum of 0.5 holds.
  EXPECT_NE(roiFor("StandardANSI_385_2004", "true"), wtimg::Roi(0, 0, 300, 400));
}

TEST(CreateFullFrontalImage, Failures) {
  FullFrontalSetup portrait(300, 400, {100, 160}, {200, 160});
  const Pairs fixed = portraitAttributes("fixWidthToHeightRatioC");
  EXPECT_TRUE(facetest::startsWith(portrait.failure(withPairs(fixed, {{"isChild", "maybe"}})),
                                   "error parsing bool value string 'maybe', using default (false)."));
  // The bad bool value is refused before the destination points are written.
  EXPECT_EQ(portrait.data.getFacialFeaturePointsById("dstPts")->isValid(1), false) << "nothing touched";
  EXPECT_TRUE(facetest::startsWith(portrait.failure(withPairs(fixed, {{"standard", "ISO"}})), "unknown standard: ISO"));
  EXPECT_TRUE(facetest::startsWith(portrait.failure(withPairs(fixed, {{"srcFacialFeaturePointsId", "none"}})),
                                   "kqxcp caught: "));
  // The two modes wrap an inner failure in different texts, so each is checked with its own
  // prefix. The unknown standard above comes without any prefix.
  EXPECT_TRUE(facetest::startsWith(
      portrait.failure(withPairs(portraitAttributes("minCroppingC"), {{"srcFacialFeaturePointsId", "none"}})),
      "\n CreateFullFrontalImage::execute() : "));
  // This command never had its init called, so it has no mode to choose.
  CreateFullFrontalImage unset(&portrait.data);
  EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { unset.execute(); }), "unknown creationMode"));
}

// Degenerate geometry fails inside the wrapping, before any image is made.
TEST(CreateFullFrontalImage, DegenerateInputIsRefused) {
  // The left eye is at (100, 160) in each case, so the first case makes both eyes coincide. 1e39
  // does not fit a float, while 1e-30 asks for a crop far too wide for an int. With targetWidth
  // 200000 the limit of 2.9 lies just under the picture's 300 / 100 = 3 eye distances. A ratio of
  // 0.0001 makes the height 10,000 times the width.
  const struct {
    Pairs changes;
    Point2DT<int> right;
    std::string text;
  } cases[] = {
      {{}, {100, 160}, "kqxcp caught: the eyes coincide at (100, 160)"},
      {{{"destWidthToHeightRatio", "0"}}, {200, 160}, "kqxcp caught: destWidthToHeightRatio 0.000000"},
      {{{"maxDestWidthToEyeDistRatio", "-4"}}, {200, 160}, "kqxcp caught: destWidthToHeightRatio 0.750000, "
                                                            "maxDestWidthToEyeDistRatio -4.000000"},
      {{{"maxRelativeHeadWidthIso", "1e39"}}, {200, 160}, "kqxcp caught: destWidthToHeightRatio"},
      {{{"maxRelativeHeadWidthIso", "1e-30"}}, {200, 160}, "kqxcp caught: crop width"},
      {{{"targetWidth", "200000"}, {"maxDestWidthToEyeDistRatio", "2.9"}}, {200, 160}, "kqxcp caught: targetWidth"},
      {{{"targetWidth", "-1"}}, {200, 160}, "kqxcp caught: targetWidth"},
      {{{"destWidthToHeightRatio", "0.0001"}, {"targetWidth", "100"}}, {200, 160}, "kqxcp caught: crop height"},
  };
  for (const auto& c : cases) {
    FullFrontalSetup portrait(300, 400, {100, 160}, c.right);
    const std::string text = portrait.failure(withPairs(portraitAttributes("fixWidthToHeightRatioC"), c.changes));
    EXPECT_TRUE(facetest::startsWith(text, c.text)) << text;
    // A refused case must not leave a destination image behind.
    EXPECT_THROW(portrait.data.getConstImageById("dst"), kqxcp::Exception);
  }
  FullFrontalSetup coincident(300, 400, {100, 160}, {100, 160});
  EXPECT_TRUE(facetest::startsWith(coincident.failure(portraitAttributes("minCroppingC")),
                                   "\n CreateFullFrontalImage::execute() : the eyes coincide"));
}

// A width limit whose 0.1 steps vanish below the float's resolution ends the search.
TEST(CreateFullFrontalImage, WidthSearchEndsWhenTheStepVanishes) {
  PortraitLimits limits;
  // Near 1e9 neighbouring floats are 64 apart, so a step of 0.1 gives the same number back. The
  // search must notice this, or it would go on forever.
  limits.widthToEyes = "1e9";
  FullFrontalSetup portrait(300, 400, {5, 20}, {85, 20});
  // Without destImageId only the region is worked out, so no picture is made from the extreme
  // limit.
  portrait.run(withoutPair(portraitAttributes("fixWidthToHeightRatioC", limits), "destImageId"));
  EXPECT_EQ(FullFrontalSetup::bits(portrait.passed), "110");
}

TEST(CreateFullFrontalImage, MinCropKeepsAConformingImage) {
  // Eyes centred, 2.4 ED = 144 < 5/7 of 300, eyes at 40 % from the top, 3.4 ED / H = 0.51, ratio 0.75.
  FullFrontalSetup portrait(300, 400, {120, 160}, {180, 160});
  portrait.run(portraitAttributes("minCroppingC"));
  EXPECT_EQ(portrait.output().width(), 300u);
  EXPECT_EQ(0, std::memcmp(portrait.output().bytePixelPtr(), portrait.data.getConstImageById("src")->bytePixelPtr(),
                           portrait.output().byteCount()));
  // This mode does not look at scaling: its applied bit stays 0 even though logScaling is true,
  // and its log value is 0.
  EXPECT_EQ(FullFrontalSetup::bits(portrait.applied), "110");
  EXPECT_EQ(FullFrontalSetup::bits(portrait.passed), "000");
  EXPECT_EQ(portrait.log(kqegm::ffScalingC), 0);
}

TEST(CreateFullFrontalImage, MinCropOffCentreAndRotated) {
  // Eyes 10 % off centre: 3.5 eye distances wide around them.
  FullFrontalSetup portrait(300, 400, {150, 160}, {210, 160});
  portrait.run(portraitAttributes("minCroppingC"));
  // The eyes' middle is at 180 of 300 and their distance is 60, so the cut is 3.5 x 60 = 210 wide
  // and starts at 180 - 105 = 75.
  EXPECT_EQ(portrait.output().width(), 210u);
  EXPECT_EQ(portrait.point(FacialFeaturePoints::leftEyeCenterC).x, 150 - (180 - 105));
  EXPECT_EQ(FullFrontalSetup::bits(portrait.passed), "100");

  // A tilted eye line levelled by the rotation: both eyes on one row.
  FullFrontalSetup tilted(300, 400, {150, 150}, {210, 170});
  tilted.run(withPairs(portraitAttributes("minCroppingC"), {{"enableRotation", "true"}}));
  const Point2DT<int> left = tilted.point(FacialFeaturePoints::leftEyeCenterC);
  const Point2DT<int> right = tilted.point(FacialFeaturePoints::rightEyeCenterC);
  // Points are whole pixels, so each eye may be rounded its own way and a difference of one row is
  // allowed.
  EXPECT_LE(std::abs(left.y - right.y), 1);
  // A rotation keeps distances: 60 across and 20 down give about 63.2 pixels between the levelled
  // eyes.
  EXPECT_NEAR(right.x - left.x, std::sqrt(60.0 * 60.0 + 20.0 * 20.0), 1.0);

  // Without a destination image only the points are copied and the applied bits set.
  FullFrontalSetup pointsOnly(300, 400, {150, 160}, {210, 160});
  pointsOnly.run(withoutPair(portraitAttributes("minCroppingC"), "destImageId"));
  // The cut above moved this eye to x = 75; with no picture to cut, it keeps its source position.
  EXPECT_EQ(pointsOnly.point(FacialFeaturePoints::leftEyeCenterC), Point2DT<int>(150, 160));
  EXPECT_EQ(FullFrontalSetup::bits(pointsOnly.applied), "110");
  EXPECT_EQ(FullFrontalSetup::bits(pointsOnly.passed), "000");
}

// Random eye positions and image sizes against the numpy float32 reference.
TEST(CreateFullFrontalImage, GeometryEqualsTheNumpyReference) {
  if (facetest::commandOutput("/usr/bin/python3 -c 'import numpy; print(1)'") != "1\n")
    GTEST_SKIP() << "/usr/bin/python3 with numpy not available";
  // The fixed seed makes a failing case come back under the same number with the same standard
  // library.
  std::mt19937 random(40);
  const auto uniform = [&](int lowA, int highA) { return std::uniform_int_distribution<int>(lowA, highA)(random); };
  struct Case {
    int mode, width, height;
    Point2DT<int> left, right, mouth;
    PortraitLimits limits;
    int target;
    bool child, ansi, rotate;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 1000; ++i) {
    Case c;
    // Even cases use the fixed ratio mode and odd ones the minimum cropping mode; the script gets
    // the same 0 or 1.
    c.mode = i % 2;
    c.width = uniform(40, 200);
    c.height = uniform(40, 260);
    const int distance = uniform(4, c.width / 2);
    // The middle between the eyes may lie up to 10 pixels outside the picture, so cuts that need
    // padding are covered too.
    const int cx = uniform(-10, c.width + 10), cy = uniform(-10, c.height + 10);
    const int tilt = uniform(-distance / 4, distance / 4);
    c.left = {cx - distance / 2, cy - tilt};
    // Adds back the pixel lost by halving an odd distance: 7 becomes 3 to the left and 4 to the
    // right.
    c.right = {cx + distance / 2 + distance % 2, cy + tilt};
    c.mouth = {cx + uniform(-5, 5), cy + distance};
    c.limits.ratio = std::to_string(0.6 + 0.05 * uniform(0, 6));
    c.limits.widthToEyes = std::to_string(2.5 + 0.37 * uniform(0, 8));
    // The minimum stays within 0.3 to 0.55 and the maximum within 0.6 to 0.85, so the allowed band
    // is never empty.
    c.limits.minV = std::to_string(0.3 + 0.05 * uniform(0, 5));
    c.limits.maxV = std::to_string(0.6 + 0.05 * uniform(0, 5));
    c.limits.headIso = std::to_string(0.5 + 0.05 * uniform(0, 6));
    // About a third of the cases have 0, which means no scaling is asked for.
    c.target = uniform(0, 2) == 0 ? 0 : uniform(20, 240);
    c.child = uniform(0, 1) == 1;
    c.ansi = uniform(0, 3) == 0;
    c.rotate = uniform(0, 1) == 1;
    cases.push_back(c);
  }
  // Edge cases: a conforming image with and without scaling, eyes at a corner, a degenerate ratio.
  cases.push_back({0, 300, 400, {100, 160}, {200, 160}, {150, 260}, {}, 0, false, false, false});
  cases.push_back({0, 300, 400, {100, 160}, {200, 160}, {150, 260}, {}, 450, false, false, false});
  cases.push_back({0, 300, 400, {0, 0}, {40, 0}, {20, 40}, {}, 0, false, false, false});
  cases.push_back({1, 300, 400, {120, 160}, {180, 160}, {150, 220}, {}, 0, false, false, true});
  cases.push_back({1, 300, 400, {2, 390}, {60, 398}, {30, 399}, {}, 0, true, false, true});

  std::ostringstream input;
  for (const Case& c : cases) {
    // The script is not told the standard, so the limits that apply are picked here by the
    // command's own rule: the child minimum counts only under ISO, and each standard has its own
    // head width.
    const std::string minV = c.child && !c.ansi ? c.limits.minVChild : c.limits.minV;
    const std::string head = c.ansi ? c.limits.headAnsi : c.limits.headIso;
    input << c.mode << ' ' << c.width << ' ' << c.height << ' ' << c.left.x << ' ' << c.left.y << ' ' << c.right.x
          << ' ' << c.right.y << ' ' << c.mouth.x << ' ' << c.mouth.y << ' ' << c.limits.ratio << ' '
          << c.limits.widthToEyes << ' ' << head << ' ' << minV << ' ' << c.limits.maxV << ' '
          << c.limits.headHeight << ' ' << c.target << ' ' << c.child << ' ' << c.rotate << '\n';
  }
  const fs::path inputFile = fs::temp_directory_path() / ("full-frontal-cases-" + std::to_string(getpid()) + ".txt");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Python reads it.
  std::ofstream(inputFile) << input.str();
  std::istringstream expected(facetest::commandOutput(
      "/usr/bin/python3 " + (fullFrontalToolsC / "full_frontal_reference.py").string() + " < " + inputFile.string()));
  fs::remove(inputFile);
  int compared = 0, refused = 0;
  for (const Case& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line)) << "reference output ended";
    FullFrontalSetup portrait(unsigned(c.width), unsigned(c.height), c.left, c.right);
    // The constructor registered the eyes alone; this registers them again together with the
    // mouth, which is compared as well.
    portrait.setEyes(c.left, c.right, &c.mouth);
    const Pairs pairs = withPairs(portraitAttributes(c.mode == 0 ? "fixWidthToHeightRatioC" : "minCroppingC", c.limits),
                             {{"targetWidth", std::to_string(c.target)},
                              {"isChild", c.child ? "true" : "false"},
                              {"standard", c.ansi ? "StandardANSI_385_2004" : "StandardISO_19794_5_FDIS"},
                              {"enableRotation", c.rotate ? "true" : "false"}});
    std::ostringstream ours;
    const std::string failure = portrait.failure(pairs);
    if (failure != "(nothing thrown)") {
      // The script writes this same word for input it refuses, so both sides must refuse the same
      // cases.
      ours << "fail";
      ++refused;
    } else {
      // Only the fixed ratio mode is compared by region; for the other an empty one stands in to
      // keep the number of fields equal.
      const wtimg::Roi roi = c.mode == 0 ? portrait.roi() : wtimg::Roi();
      ours << portrait.output().width() << ' ' << portrait.output().height() << ' ' << roi.left() << ' '
           << roi.top() << ' ' << roi.width() << ' ' << roi.height();
      for (int index : {FacialFeaturePoints::leftEyeCenterC, FacialFeaturePoints::rightEyeCenterC,
                        FacialFeaturePoints::mouthCenterC})
        ours << ' ' << portrait.point(index).x << ' ' << portrait.point(index).y;
      const std::string passed = FullFrontalSetup::bits(portrait.passed);
      ours << ' ' << passed[0] << ' ' << passed[1] << ' ' << passed[2] << ' '
           << int(portrait.log(kqegm::ffScalingC));
      EXPECT_EQ(FullFrontalSetup::bits(portrait.applied), c.mode == 0 ? "111" : "110");
      // The base of 100 is logged only in the mode that looks at scaling.
      EXPECT_EQ(int(portrait.log(kqegm::ffScalingBaseC)), c.mode == 0 ? 100 : 0);
    }
    // One text comparison covers size, region, points, bits and scale, so the order and spacing of
    // the fields must match the script's output.
    EXPECT_EQ(ours.str(), line) << "case " << compared << ": " << failure;
    ++compared;
  }
  EXPECT_EQ(compared, int(cases.size()));
  // Stops the test from passing on refusals alone: of the 1005 cases at most 49 may be refused.
  EXPECT_LT(refused, compared / 20);
  std::printf("%d cases equal the numpy reference, %d of them refused by both\n", compared, refused);
}

// MEDS-II photos with their published eye centres: the portraits are valid
// PNGs; plain cuts equal Pillow's crop, scaled and rotated ones Pillow's
// bicubic resize and rotation at 30 dB or more.
TEST(CreateFullFrontalImage, PhotosAgainstPillow) {
  const fs::path faces = platform::testsupport::sampleData("face");
  SKIP_WITHOUT_SAMPLE_DATA(faces / "meds_ii_eye_centres.csv");
  std::ifstream table(faces / "meds_ii_eye_centres.csv");
  ASSERT_TRUE(table) << faces / "meds_ii_eye_centres.csv";
  if (facetest::commandOutput("/usr/bin/python3 -c 'import numpy, PIL; print(1)'") != "1\n" ||
      facetest::commandOutput("command -v pngcheck").empty())
    GTEST_SKIP() << "/usr/bin/python3 with numpy and Pillow, or pngcheck, not available";
  const fs::path dir = fs::temp_directory_path() / ("full-frontal-photos-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string line;
  // Drops the heading line of the table.
  std::getline(table, line);
  int photos = 0, equal = 0;
  double lowest = 99.0;
  std::ostringstream cases;
  std::vector<bool> plain;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string file, value;
    std::getline(fields, file, ',');
    double eyes[4];
    for (double& e : eyes) std::getline(fields, value, ','), e = std::stod(value);
    const Point2DT<int> left(kqutl::pixelRound(eyes[0]), kqutl::pixelRound(eyes[1]));
    const Point2DT<int> right(kqutl::pixelRound(eyes[2]), kqutl::pixelRound(eyes[3]));
    const std::string source = (faces / "meds_ii" / file).string();
    const std::unique_ptr<wtimg::Image> photo(kqioi::IOImageFactory::createFromFile(source));
    const struct {
      const char* mode;
      const char* target;
      bool rotate;
    } runs[] = {{"fixWidthToHeightRatioC", "0", false}, {"fixWidthToHeightRatioC", "300", false},
                {"minCroppingC", "0", true}};
    for (const auto& run : runs) {
      // The 8 x 8 picture only satisfies the constructor; the photo is registered under the same
      // id on the next line.
      FullFrontalSetup portrait(8, 8, left, right);
      // Each run gets its own copy, because the registry takes over the image while photo is
      // needed for all three runs.
      portrait.data.addImage("src", photo->deepCopy(), source.c_str(), "", 0, 0);
      portrait.run(withPairs(portraitAttributes(run.mode),
                             {{"targetWidth", run.target}, {"enableRotation", run.rotate ? "true" : "false"}}));
      // Mode and target are part of the name, so the three runs of a photo do not overwrite each
      // other before the script reads them.
      const fs::path png = dir / (file + "-" + run.mode + run.target + ".png");
      wtimg::Image& output = *portrait.data.getImageById("dst");
      kqioi::WriteParams fast;
      // PNG loses nothing at any level, so the lowest effort saves time without touching the
      // pixels compared.
      fast.setPngCompressionLevel(1);
      ASSERT_TRUE(kqioi::IOImage(output).writeToFileUIC(png.string(), kqioi::IOImage::uicPngC, &fast));
      // The word ok is printed only if pngcheck succeeds, so empty output means a broken file.
      EXPECT_NE(facetest::commandOutput("pngcheck -q " + png.string() + " && echo ok"), "") << png;
      const PortraitLimits limits;
      cases << source << ' ' << png.string() << ' ' << (run.rotate ? 1 : 0) << ' ' << left.x << ' ' << left.y << ' '
            << right.x << ' ' << right.y << ' ' << limits.ratio << ' ' << limits.widthToEyes << ' '
            << limits.headIso << ' ' << limits.minV << ' ' << limits.maxV << ' ' << limits.headHeight << ' '
            << run.target << " 0 " << (run.rotate ? 1 : 0) << '\n';
      // Without scaling or rotation no pixel is interpolated, so such a cut has to equal Pillow's
      // exactly. The flags are stored in the order of the case lines and matched with the verdicts
      // by position.
      plain.push_back(std::string(run.target) == "0" && !run.rotate);
    }
    ++photos;
  }
  std::ofstream(dir / "cases.txt") << cases.str();
  std::istringstream verdicts(facetest::commandOutput("/usr/bin/python3 " +
                                                      (fullFrontalToolsC / "full_frontal_pillow.py").string() +
                                                      " < " + (dir / "cases.txt").string()));
  for (const bool isPlain : plain) {
    std::string verdict;
    ASSERT_TRUE(std::getline(verdicts, verdict)) << "Pillow's verdicts ended";
    if (isPlain) {
      EXPECT_EQ(verdict, "equal");
      equal += verdict == "equal";
    } else {
      // Text that is not a number becomes 0 here and so fails the limit of 30 dB instead of
      // slipping through.
      const double db = std::atof(verdict.c_str());
      EXPECT_GE(db, 30.0) << verdict;
      lowest = std::min(lowest, db);
    }
  }
  // Reached only when no ASSERT ended the test early; after such a failure the folder with its
  // pictures remains.
  fs::remove_all(dir);
  // A table with no rows would otherwise pass without comparing a single photo.
  EXPECT_GT(photos, 0);
  std::printf("%d photos: %d plain cuts equal Pillow's crop; lowest PSNR of scaled and rotated cuts %.2f dB\n",
              photos, equal, lowest);
}

}  // namespace
