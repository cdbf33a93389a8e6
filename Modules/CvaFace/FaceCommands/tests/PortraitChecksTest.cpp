/*
 * Creates image-check commands one at a time and compares their verdicts, logged bytes and message
 * texts with exact expected values. The usual path is to build a fixture, call lend() if records
 * are to be read, register images, points or regions under string ids, create the command from a
 * tag and attributes, and execute it. Commands find their inputs through those ids in the
 * fixture's shared data. Bad attributes show up as a report when the command is created, while
 * missing or unusable data shows up as an exception from execute(). A passing check returns 1 and
 * a failing one 0, and the ff and token records keep applied bits, failed bits and log bytes.
 */
#include "CommandFixture.h"

#include "EGM/FaceClassifier.h"
#include "EGM/FloatGraph.h"
#include "EGM/IsoImageDataType.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace kqcmd::testing {
namespace {

using P = wtimg::Point2DT<int>;

// ---- The frame: init reports.

struct InitCase {
  const char* tag;
  // The list only refers to an array that lives as long as the cases array initialised with it. An
  // InitCase copied out of that scope would be left with a dangling list, so the loop takes its
  // cases by reference.
  std::initializer_list<std::pair<std::string, std::string>> attributes;
  // The whole report, compared character by character, so the order of the lines, the tabs and a
  // missing final newline all count.
  const char* report;
};

// One bad command yields one report that gathers all its problems, with an unknown parameter named
// before the missing ones. A value can be present and still be refused: tolerance "0" is invalid,
// "abc" has no leading number, "fullfrontal" differs from fullFrontal in case, and a best residual
// of 3 exceeds the maximum of 2.
TEST(CommandFrame, InitReportsPerCommandFamily) {
  const InitCase cases[] = {
      {"checkFfbpImgWidthToHeightRatio", {{"colour", "red"}},
       "CheckFfbpImgWidthToHeightRatio::init(...)\n\terror message    :\n\tunknown parameter: colour\n"
       "\timageId unspecified.\n\tminWidthToHeightRatio invalid or unspecified.\n"
       "\tmaxWidthToHeightRatio invalid or unspecified.\n"},
      {"checkFfnCenteredHead", {{"imageId", "i"}, {"tolerance", "0"}},
       "CheckFfnCenteredHead::init(...)\n\terror message    :\n\tfacialFeaturePointsId unspecified.\n"
       "\ttolerance invalid or unspecified.\n\tminVerticalEyePosition invalid or unspecified.\n"
       "\tminVerticalEyePositionChild invalid or unspecified.\n\tmaxVerticalEyePosition invalid or unspecified.\n"},
      {"checkFfnWidthAndLengthOfHead", {{"imageId", "i"}, {"faceRoiId", "r"}},
       "CheckFfnWidthAndLengthOfHead::init(...)\n\terror message    :\n"
       "\tmaxRelativeHeadWidthIso invalid or unspecified.\n\tmaxRelativeHeadWidthAnsi invalid or unspecified.\n"
       "\tmaxRelativeHeadHeight invalid or unspecified.\n\tminRelativeHeadWidth invalid or unspecified.\n"
       "\tminRelativeHeadHeight invalid or unspecified.\n\t standard unspecified.\n"},
      {"checkFfnEyeDistance", {{"imageId", "i"}, {"facialFeaturePointsId", "p"}, {"debug", "yes"}},
       "CheckFfnEyeDistance::init(...)\n\terror message    :\nerror parsing bool value string 'yes', using default "
       "(false).\tminEyeDistance invalid or unspecified.\n"},
      {"checkFnCastShadow", {},
       "CheckFnCastShadow::init(...)\n\terror message    :\n\timageId unspecified.\n\tmaskImageId unspecified.\n"
       "\tmaxShadowScore invalid or unspecified.\n"},
      {"checkFnIllumination", {{"imageId", "i"}, {"faceRoiId", "r"}, {"nBitsOfIntensityVariation", "abc"}},
       "CheckFnIllumination::init(...)\n\terror message    :\n\tnBitsOfIntensityVariation invalid or unspecified.\n"},
      {"checkFnBackground", {{"maxScore", "1"}, {"size", "2"}},
       "CheckFnBackground::init(...)\n\terror message    :\n\tunknown parameter: size\n"},
      {"checkTnEyePos", {{"maxFaceClassifierResidual", "2"}, {"bestFaceClassifierResidual", "3"}},
       "CheckTnEyePos::init(...)\n\terror message    :\n\tfacialFeaturePointsId unspecified.\n"
       "\tminEyeDistance unspecified.\n\tgraphId unspecified.\n"
       "\tbestFaceClassifierResidual id greater than maxFaceClassifierResidual.\n\tfaceClassifierId unspecified.\n"},
      {"checkTnGeometricFormat", {},
       "CheckTnGeometricFormat::init(...)\n\terror message    :\n\twidthToHeightRatio invalid or unspecified.\n"
       "\timageId unspecified.\n"},
      {"qCheck", {{"checkSharpnessImageId", "s"}, {"fmfClassifierImageId", "f"}},
       "Qcheck::init(...)\n\terror message    :\n\tqCheckId unspecified\tmaskImageId unspecified"
       "\tfmfClassifierFfpId unspecified"},
      {"performNUVXQualityChecks", {{"isoImageType", "fullfrontal"}},
       "PerformNUVXQualityChecks::init(...)\n\terror message    :\n"
       "\t isoImageType unspecified use (token/fullFrontal).\n\t imageId unspecified.\n"
       "\t facialFeaturePointsId unspecified.\n"},
  };
  for (const InitCase& c : cases) {
    // A new fixture for each case keeps the report and the error count from adding up across
    // commands.
    CommandFixture fixture;
    Command* made = fixture.command(c.tag, c.attributes);
    EXPECT_EQ(fixture.report(), c.report) << c.tag;
    // The count is per command and not per problem: the eye position case lists five problems and
    // still counts as one error.
    EXPECT_EQ(fixture.data().nErrors(), 1u) << c.tag;
    // The command object exists and has its type even though its init was refused.
    EXPECT_EQ(made->type(), commandTypeContainer) << c.tag;
  }
}

// Number parsing stops at the first character that does not fit, so "7abc" is accepted where "abc"
// is not. The background check is accepted without any attribute, and qCheck with its id alone.
TEST(CommandFrame, AcceptedInitsReportNothingAndReadLeadingNumbers) {
  CommandFixture fixture;
  fixture.command("checkFnIllumination", {{"imageId", "i"}, {"faceRoiId", "r"}, {"nBitsOfIntensityVariation", "7abc"}});
  EXPECT_EQ(fixture.report(), "");
  fixture.command("checkFnBackground", {});
  EXPECT_EQ(fixture.report(), "");
  fixture.command("qCheck", {{"qCheckId", "q"}});
  EXPECT_EQ(fixture.report(), "");
  // "7abc" reads as 7: 128 grey values needed, 128 present pass.
  fixture.lend();
  // The 16 x 8 pixels run through y * 16 + x, from 0 to 127, so each grey value occurs exactly
  // once and the count lands on the limit of 2^7 = 128. One value fewer would fail.
  fixture.image("i", 16, 8, 1, [](unsigned x, unsigned y, unsigned) { return (y * 16 + x) % 128; });
  fixture.roi("r", 0, 0, 16, 8);
  Command* check = fixture.command("checkFnIllumination",
                                   {{"imageId", "i"}, {"faceRoiId", "r"}, {"nBitsOfIntensityVariation", "7abc"}});
  EXPECT_EQ(check->execute(), 1.0f);
  EXPECT_EQ(fixture.ffLog(kqegm::ffGreyValuesC), 50);
  EXPECT_EQ(fixture.ffLog(kqegm::ffGreyValuesMinC), 50);
}

// The init report also has to reach whoever loads a script: the load throws, and the exception
// text contains the report. Both required attributes are given here, so the unknown one alone is
// enough to stop the load.
TEST(CommandFrame, ScriptWithUnknownAttributeDoesNotLoad) {
  TempDir dir;
  const std::string text = thrownText([&] {
    runScript(dir, "<main><checkTnGeometricFormat imageId=\"i\" widthToHeightRatio=\"0.75\" shade=\"1\"/></main>");
  });
  EXPECT_NE(text.find("CheckTnGeometricFormat::init(...)\n\terror message    :\n\tunknown parameter: shade\n"),
            std::string::npos)
      << text;
}

// The inner command is valid by itself. Only its place inside another faceTracking makes the
// script fail.
TEST(CommandFrame, ProcessingCommandsTakeNoChildren) {
  TempDir dir;
  const std::string text = thrownText([&] {
    runScript(dir, "<main><faceTracking trackingIndicatorId=\"t\"><faceTracking trackingIndicatorId=\"u\"/>"
                   "</faceTracking></main>");
  });
  EXPECT_NE(text.find("Command 'faceTracking' allows no childs : "), std::string::npos) << text;
}

// Init checks that an image id is given, not that the image exists, so a wrong id is only noticed
// in execute(). The check then writes one message to the error channel and lets the exception go
// on to the caller.
TEST(CommandFrame, FailingCheckReportsOnceAndRethrowsTheSameException) {
  CommandFixture fixture;
  Command* check = fixture.command("checkTnGeometricFormat", {{"imageId", "missing"}, {"widthToHeightRatio", "75%"}});
  // The recorder starts after the command has been created, so the count below covers execute()
  // alone.
  ChannelRecorder errors(kqntc::error);
  const std::string text = thrownText([&] { check->execute(); });
  EXPECT_NE(text.find("Image with id: missing"), std::string::npos) << text;
  ASSERT_EQ(errors.messages().size(), 1u);
  // rfind with position 0 looks for a match at the start only, which makes this a test for the
  // prefix.
  EXPECT_EQ(errors.messages()[0].rfind("CheckTnGeometricFormat::execute() : \nkqxcp::Exception caught!\n\n", 0), 0u)
      << errors.messages()[0];
  // The logged message must contain the full text that the caller caught, which ties the report to
  // the exception that was passed on.
  EXPECT_NE(errors.messages()[0].find(text), std::string::npos);
}

TEST(CommandFrame, DebugBlockOnlyWhenAsked) {
  CommandFixture fixture;
  // 480 / 640 is exactly 0.75 in binary floating point, so the check passes and the printed value
  // has no rounding tail.
  fixture.image("i", 480, 640);
  for (const char* debug : {"false", "true"}) {
    Command* check = fixture.command("checkTnGeometricFormat",
                                     {{"imageId", "i"}, {"widthToHeightRatio", "0.75"}, {"debug", debug}});
    // Created anew in each round, so the messages of one debug setting cannot be counted for the
    // other.
    ChannelRecorder lines(kqntc::debug);
    EXPECT_EQ(check->execute(), 1.0f);
    // The conversion to std::string makes this compare the characters; two const char* would be
    // compared by address.
    if (std::string(debug) == "true") {
      ASSERT_EQ(lines.messages().size(), 1u);
      EXPECT_EQ(lines.messages()[0],
                "\nCheckTnGeometricFormat:\n\twidthToHeightRatio: 0.75\n\twidthToHeightRatio desired value: 0.75\n");
    } else {
      EXPECT_TRUE(lines.messages().empty());
    }
  }
}

// ---- Full-frontal geometry.

struct RatioCase {
  unsigned width, height;
  // Kept as attribute text, because the command does the parsing and "74%" has to mean the same as
  // "0.74".
  const char *min, *max;
  float result;
  // Hundredths, rounded to the nearest and held in one byte: 600 / 640 = 0.9375 logs as 94. The
  // verdict uses the unrounded ratio, so the logs alone cannot explain it. 480 x 644 gives 0.7453,
  // which logs as 75 against a logged minimum of 75 (from 0.746) and still fails.
  int logged, loggedMin, loggedMax;
};

// The cases sit close to either side of each limit, so a change to rounded comparison or to an
// exclusive limit flips at least one verdict.
TEST(FullFrontalChecks, WidthToHeightRatioAgainstItsLimits) {
  const RatioCase cases[] = {
      {480, 640, "0.74", "0.8", 1, 75, 74, 80},     // 0.75: within the limits
      {1500, 640, "0.74", "0.8", 0, 234, 74, 80},   // 2.34
      {600, 640, "0.74", "0.8", 0, 94, 74, 80},     // 0.94: passed when compared in whole numbers
      {320, 640, "74%", "80%", 0, 50, 74, 80},      // 0.5: likewise
      {474, 640, "0.74", "0.8", 1, 74, 74, 80},     // 0.7406
      {470, 640, "0.74", "0.8", 0, 73, 74, 80},     // 0.734
      {512, 640, "0.74", "0.8", 1, 80, 74, 80},     // 0.8 exactly: the upper edge
      {515, 640, "0.74", "0.8", 0, 80, 74, 80},     // 0.8047: logged as 80, still above 0.8
      // ISO/IEC 19794-5 full frontal, 1:1.34 to 1:1.25
      {480, 644, "0.746", "0.8", 0, 75, 75, 80},    // 1:1.342 (0.7453)
      {479, 642, "0.746", "0.8", 1, 75, 75, 80},    // 0.7461
      {477, 645, "0.746", "0.8", 0, 74, 75, 80},    // 0.7395: passed in hundredths
      {481, 600, "0.746", "0.8", 0, 80, 75, 80},    // 0.8017: likewise
      {517, 644, "0.746", "0.8", 0, 80, 75, 80},    // 0.8028
      {480, 600, "0.746", "0.8", 1, 80, 75, 80},    // 1:1.25
      {4000, 100, "0.74", "0.8", 0, 255, 74, 80},   // log capped at 2.55
  };
  for (const RatioCase& c : cases) {
    CommandFixture fixture;
    fixture.lend();
    fixture.image("i", c.width, c.height);
    Command* check = fixture.command("checkFfbpImgWidthToHeightRatio",
                                     {{"imageId", "i"}, {"minWidthToHeightRatio", c.min}, {"maxWidthToHeightRatio", c.max}});
    ASSERT_EQ(fixture.report(), "");
    const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_EQ(check->execute(), c.result) << label;
    // Log positions and check bits are numbered separately: the check with bit 96 writes its
    // ratio, minimum and maximum to positions 192 to 194.
    EXPECT_EQ(fixture.ffLog(192), c.logged) << label;
    EXPECT_EQ(fixture.ffLog(193), c.loggedMin) << label;
    EXPECT_EQ(fixture.ffLog(194), c.loggedMax) << label;
    // The applied bit is set whether the check passes or fails; only the failed bit follows the
    // verdict.
    EXPECT_TRUE(fixture.ffApplied(96));
    EXPECT_EQ(fixture.ffFailed(96), c.result == 0) << label;
  }
}

struct CentredCase {
  // Eye centres in pixels with y counted downwards. The left point has the smaller x, so it is the
  // left one as seen in the image.
  P left, right;
  const char* tolerance;
  const char* isChild;
  float result;
  bool horizontalFailed, verticalFailed;
  // Log positions 128 to 132, all in percent: distance of the eye centre from the middle,
  // tolerance, eye height, lower limit and upper limit.
  int logs[5];
};

// Eye height counts from the bottom row, 639 - y. At y = 319 it is 320, exactly 50 % of 640, and
// passes; at y = 320 it is 319, which logs as 50 as well but fails. Horizontally, eyes at 225 and
// 304 have their centre at 264.5, 25 px from 239.5, and exceed the 24 px allowed although the log
// rounds to 5. Each case breaks at most one of the two rules, so the failed bits can be told
// apart.
TEST(FullFrontalChecks, CentredHeadAndEyeLine) {
  const CentredCase cases[] = {
      // Centred eyes: d 0, tol 48, e 339 within 320..448.
      {{200, 300}, {280, 300}, "10%", "false", 1, false, false, {0, 10, 53, 50, 70}},
      // ISO: centre within 5 % of the width (24 px) of the middle of columns 0 to 479
      // (239.5): 24 off passes, 25 fails, on either side (the second pair of each the
      // first one mirrored, x to 479 - x).
      {{224, 300}, {303, 300}, "5%", "false", 1, false, false, {5, 5, 53, 50, 70}},
      {{176, 300}, {255, 300}, "5%", "false", 1, false, false, {5, 5, 53, 50, 70}},
      {{225, 300}, {304, 300}, "5%", "false", 0, true, false, {5, 5, 53, 50, 70}},
      {{175, 300}, {254, 300}, "5%", "false", 0, true, false, {5, 5, 53, 50, 70}},
      // Eye line at 50 % and 70 % of the height from the bottom row.
      {{200, 319}, {280, 319}, "10%", "false", 1, false, false, {0, 10, 50, 50, 70}},
      {{200, 320}, {280, 320}, "10%", "false", 0, false, true, {0, 10, 50, 50, 70}},
      {{200, 191}, {280, 191}, "10%", "false", 1, false, false, {0, 10, 70, 50, 70}},
      {{200, 190}, {280, 190}, "10%", "false", 0, false, true, {0, 10, 70, 50, 70}},
      // A child's lower factor 0.4: 256.
      {{200, 380}, {280, 380}, "10%", "true", 1, false, false, {0, 10, 40, 40, 70}},
  };
  for (const CentredCase& c : cases) {
    CommandFixture fixture;
    fixture.lend();
    fixture.image("i", 480, 640);
    fixture.eyes("p", c.left, c.right);
    // The attribute "@isChild" refers to this external parameter. With "true" the lower limit
    // comes from minVerticalEyePositionChild: y = 380 gives 259, above 256 but below the 320
    // required otherwise.
    fixture.data().addExternalParameter("isChild", c.isChild);
    Command* check = fixture.command("checkFfnCenteredHead",
                                     {{"imageId", "i"},
                                      {"facialFeaturePointsId", "p"},
                                      {"tolerance", c.tolerance},
                                      {"minVerticalEyePosition", "0.5"},
                                      {"minVerticalEyePositionChild", "0.4"},
                                      {"maxVerticalEyePosition", "0.7"},
                                      {"isChild", "@isChild"}});
    ASSERT_EQ(fixture.report(), "");
    const std::string label = std::to_string(c.left.x) + "," + std::to_string(c.left.y);
    EXPECT_EQ(check->execute(), c.result) << label;
    EXPECT_TRUE(fixture.ffApplied(64) && fixture.ffApplied(65));
    EXPECT_EQ(fixture.ffFailed(64), c.horizontalFailed) << label;
    EXPECT_EQ(fixture.ffFailed(65), c.verticalFailed) << label;
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(fixture.ffLog(128 + i), c.logs[i]) << label << " log " << 128 + i;
  }
}

// Covers inputs that pass init and can only be refused by execute(). A refused check throws
// instead of returning 0, so bad input is not mistaken for a failed photo.
TEST(FullFrontalChecks, CentredHeadRefusals) {
  CommandFixture fixture;
  fixture.lend();
  fixture.image("i", 480, 640);
  fixture.eyes("p", {200, 300}, {280, 300});
  fixture.data().addExternalParameter("isChild", "maybe");
  // Only isChild differs between the two commands, so each refusal can be traced to the input
  // changed for it.
  auto make = [&](const char* isChildA) {
    return fixture.command("checkFfnCenteredHead", {{"imageId", "i"},
                                                    {"facialFeaturePointsId", "p"},
                                                    {"tolerance", "10%"},
                                                    {"minVerticalEyePosition", "0.5"},
                                                    {"minVerticalEyePositionChild", "0.4"},
                                                    {"maxVerticalEyePosition", "0.7"},
                                                    {"isChild", isChildA}});
  };
  Command* check = make("@isChild");
  EXPECT_NE(thrownText([&] { check->execute(); }).find("error parsing bool value string 'maybe', using default (false)."),
            std::string::npos);
  // The flag is parsed before anything is recorded, so a refused run leaves neither an applied nor
  // a failed bit, even with lend() in force.
  EXPECT_FALSE(fixture.anyRecorded());
  auto* points = new wtimg::FacialFeaturePoints;
  points->setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {1, 1});
  // Registered under the id already in use, so the next command finds points with a left eye only.
  fixture.data().addFacialFeaturePoints("p", points);
  // A literal "false" gets past the flag that stopped the first command, so that execution reaches
  // the missing eye.
  check = make("false");
  EXPECT_NE(thrownText([&] { check->execute(); })
                .find("CheckFfnCenteredHead::execute():\nfacialFeaturePointsId: p\nPoint rightEyeCenterC undefined.\n"),
            std::string::npos);
}

// The standard selects the upper width limit only; the lower limit of 240 px holds for both. A
// head 300 px wide therefore fails under ANSI (288) but lies within the ISO range. All limits are
// inclusive, and width and height fail independently, as the case of 361 x 513 shows.
TEST(FullFrontalChecks, HeadWidthAndLengthByStandard) {
  struct Case {
    const char* standard;
    unsigned headWidth, headHeight;
    float result;
    bool widthFailed, heightFailed;
    int maxWidthLog;
  };
  // 480 x 640: ISO width 50..75 % (240..360), ANSI up to 60 % (288); height up to 80 % (512).
  const Case cases[] = {
      {"StandardISO_19794_5_FDIS", 240, 512, 1, false, false, 75},
      {"StandardISO_19794_5_FDIS", 360, 400, 1, false, false, 75},
      {"StandardISO_19794_5_FDIS", 239, 400, 0, true, false, 75},
      {"StandardISO_19794_5_FDIS", 361, 513, 0, true, true, 75},
      {"StandardANSI_385_2004", 300, 400, 0, true, false, 60},
      {"StandardANSI_385_2004", 288, 400, 1, false, false, 60},
  };
  for (const Case& c : cases) {
    CommandFixture fixture;
    fixture.lend();
    fixture.image("i", 480, 640);
    fixture.roi("head", 100, 50, c.headWidth, c.headHeight);
    fixture.data().addExternalParameter("standard", c.standard);
    Command* check = fixture.command("checkFfnWidthAndLengthOfHead", {{"imageId", "i"},
                                                                      {"faceRoiId", "head"},
                                                                      {"maxRelativeHeadWidthIso", "0.75"},
                                                                      {"maxRelativeHeadWidthAnsi", "0.6"},
                                                                      {"maxRelativeHeadHeight", "0.8"},
                                                                      {"minRelativeHeadWidth", "0.5"},
                                                                      {"minRelativeHeadHeight", "0.6"},
                                                                      {"standard", "@standard"}});
    ASSERT_EQ(fixture.report(), "");
    const std::string label = std::string(c.standard) + " " + std::to_string(c.headWidth);
    EXPECT_EQ(check->execute(), c.result) << label;
    EXPECT_EQ(fixture.ffFailed(66), c.widthFailed) << label;
    EXPECT_EQ(fixture.ffFailed(67), c.heightFailed) << label;
    // Repeats the rounding expected of the log: 239 px is 49.79 % and logs as 50, the same as the
    // minimum, although the width has failed.
    EXPECT_EQ(fixture.ffLog(133), int(c.headWidth * 100.0f / 480 + 0.5f)) << label;
    EXPECT_EQ(fixture.ffLog(134), 50);
    // The logged maximum is the one that the standard selected, 75 or 60, even though both are
    // passed as attributes.
    EXPECT_EQ(fixture.ffLog(141), c.maxWidthLog);
    EXPECT_EQ(fixture.ffLog(136), 80);
  }
  // The name of the standard is not resolved until execute(), so an unknown one throws there and
  // nothing is recorded.
  CommandFixture fixture;
  fixture.lend();
  fixture.image("i", 480, 640);
  fixture.roi("head", 0, 0, 300, 400);
  Command* check = fixture.command("checkFfnWidthAndLengthOfHead", {{"imageId", "i"},
                                                                    {"faceRoiId", "head"},
                                                                    {"maxRelativeHeadWidthIso", "0.75"},
                                                                    {"maxRelativeHeadWidthAnsi", "0.6"},
                                                                    {"maxRelativeHeadHeight", "0.8"},
                                                                    {"minRelativeHeadWidth", "0.5"},
                                                                    {"minRelativeHeadHeight", "0.6"},
                                                                    {"standard", "ICAO"}});
  EXPECT_NE(thrownText([&] { check->execute(); }).find("unknown standard: ICAO"), std::string::npos);
  EXPECT_FALSE(fixture.anyRecorded());
}

// Left eye at (0, 0): the right eye, the minimum given, the verdict and the two logged distances.
struct EyeDistanceCase {
  // With the left eye at the origin, the distance is simply the length of this vector.
  P right;
  const char* minimum;
  float result;
  // The minimum is logged as requested, before the three pixels are taken off: "90" logs 90
  // although 87 is enough.
  int logged, loggedMin;
};

// The distance is Euclidean and is compared unrounded with the minimum less 3. A percentage refers
// to the image width: 25 % of 480 is 120, so 117 is needed and 116 fails.
TEST(FullFrontalChecks, EyeDistanceWithThreePixelTolerance) {
  const EyeDistanceCase cases[] = {
      {{87, 9}, "90", 1, 87, 90},    // 87.46 >= 87
      {{86, 9}, "90", 0, 86, 90},    // 86.47
      {{87, 0}, "90", 1, 87, 90},    // exactly 87
      {{300, 0}, "25%", 1, 300, 120},
      {{116, 0}, "25%", 0, 116, 120},
  };
  for (const EyeDistanceCase& c : cases) {
    CommandFixture fixture;
    fixture.lend();
    fixture.image("i", 480, 640);
    fixture.eyes("p", {0, 0}, c.right);
    Command* check =
        fixture.command("checkFfnEyeDistance", {{"imageId", "i"}, {"facialFeaturePointsId", "p"}, {"minEyeDistance", c.minimum}});
    ASSERT_EQ(fixture.report(), "");
    EXPECT_EQ(check->execute(), c.result) << c.right.x;
    // Distances may exceed 255 and take two bytes, the high one first. For 300 this position holds
    // 1, and the remaining 44 belongs to the low byte.
    EXPECT_EQ(fixture.ffLog(137), c.logged >> 8);
    EXPECT_EQ(fixture.ffLog16(137), c.logged) << c.right.x;
    EXPECT_EQ(fixture.ffLog16(139), c.loggedMin) << c.right.x;
    EXPECT_EQ(fixture.ffFailed(68), c.result == 0);
  }
}

// 80 px is below the 87 needed, so the check fails, and the verdict still comes back through the
// return value. Recording is optional and execute() must work without it.
TEST(FullFrontalChecks, WithoutLentRecordsOnlyTheResult) {
  CommandFixture fixture;
  fixture.image("i", 480, 640);
  fixture.eyes("p", {0, 0}, {80, 0});
  Command* check =
      fixture.command("checkFfnEyeDistance", {{"imageId", "i"}, {"facialFeaturePointsId", "p"}, {"minEyeDistance", "90"}});
  EXPECT_EQ(check->execute(), 0.0f);
  EXPECT_FALSE(fixture.anyRecorded());
}

// ---- Photographic checks.

TEST(PhotographicChecks, DistinctGreyValuesInTheClippedRegion) {
  struct Case {
    // Signed, because a region may begin left of or above the image. At x = -100 with width 228,
    // columns 0 to 127 remain after clipping.
    int x, y;
    unsigned w, h;
    float result;
    int logged;
  };
  // Column x holds grey x (0..255) in a 256 x 4 image; 128 values are needed.
  const Case cases[] = {
      {0, 0, 256, 4, 1, 100},     // 256 values: 255 counts once
      {0, 0, 128, 4, 1, 50},      // exactly 128
      {0, 0, 127, 4, 0, 50},      // 127
      {-100, 0, 228, 4, 1, 50},   // sticks out on the left: 128 columns inside
      {256, 0, 10, 4, 0, 0},      // wholly right of the image
      {-300, 0, 100, 4, 0, 0},    // wholly left: clipped to nothing
      {0, -10, 256, 5, 0, 0},     // wholly above
  };
  for (const Case& c : cases) {
    // All channels get the same value, so the colour image has to give the same grey count as the
    // single-channel one.
    for (unsigned channels : {1u, 3u}) {
      CommandFixture fixture;
      fixture.lend();
      fixture.image("i", 256, 4, channels, [](unsigned x, unsigned, unsigned) { return x; });
      fixture.roi("r", c.x, c.y, c.w, c.h);
      Command* check =
          fixture.command("checkFnIllumination", {{"imageId", "i"}, {"faceRoiId", "r"}, {"nBitsOfIntensityVariation", "7"}});
      const std::string label = std::to_string(c.x) + "," + std::to_string(c.w) + " channels " + std::to_string(channels);
      EXPECT_EQ(check->execute(), c.result) << label;
      // 127 and 128 values both log as 50, so only the verdict shows on which side of the limit a
      // region falls. A region clipped to nothing logs 0 and fails without throwing.
      EXPECT_EQ(fixture.ffLog(13), c.logged) << label;
      // This check belongs to both records, so the same value and the same bits are expected in ff
      // and token.
      EXPECT_EQ(fixture.tokenLog(13), c.logged) << label;
      EXPECT_EQ(fixture.ffLog(14), 50);
      EXPECT_TRUE(fixture.ffApplied(7) && fixture.tokenApplied(7));
      EXPECT_EQ(fixture.tokenFailed(7), c.result == 0) << label;
    }
  }
}

TEST(PhotographicChecks, BackgroundScoreOfAUniformBackground) {
  CommandFixture fixture;
  fixture.lend();
  fixture.image("i", 480, 640);
  fixture.eyes("p", {200, 300}, {280, 300});
  Command* check = fixture.command("checkFnBackground", {{"imageId", "i"},
                                                         {"facialFeaturePointsId", "p"},
                                                         {"xPosFactor", "1.5"},
                                                         {"yPosFactor", "-1"},
                                                         {"xSizeFactor", "1"},
                                                         {"ySizeFactor", "1"},
                                                         {"maxScore", "350"}});
  EXPECT_EQ(check->execute(), 1.0f);
  EXPECT_EQ(fixture.ffLog(64), 0);
  // Only one byte is kept for the limit: 350 - 256 = 94. The verdict still uses the full 350.
  EXPECT_EQ(fixture.ffLog(65), 94);  // the low byte of 350
  EXPECT_EQ(fixture.tokenLog(65), 94);
  EXPECT_TRUE(fixture.ffApplied(32) && fixture.tokenApplied(32));
  EXPECT_FALSE(fixture.ffFailed(32));
}

TEST(PhotographicChecks, CastShadowOfHalvesOfDifferentBrightness) {
  CommandFixture fixture;
  fixture.lend();
  fixture.image("i", 256, 256, 1, [](unsigned x, unsigned, unsigned) { return x < 128 ? 100 : 140; });
  fixture.image("m", 256, 256, 255);
  Command* check = fixture.command("checkFnCastShadow", {{"imageId", "i"}, {"maskImageId", "m"}, {"maxShadowScore", "20"}});
  const float result = check->execute();
  // The score itself is not fixed here. It is read back from the log and the verdict is checked
  // against it, so the test holds the two together without prescribing a number.
  const int score = fixture.ffLog(17);
  EXPECT_EQ(fixture.tokenLog(17), score);
  EXPECT_EQ(fixture.ffLog(18), 20);
  EXPECT_EQ(result, score <= 20 ? 1.0f : 0.0f);
  EXPECT_EQ(fixture.ffFailed(9), result == 0);
  EXPECT_TRUE(fixture.tokenApplied(9));
}

// ---- Token checks.

TEST(TokenChecks, EyePositionAndRelativeEyeDistance) {
  // A classifier that reconstructs every graph exactly: residual 0.
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "P");
  std::filesystem::create_directories(dir.path() / "T");
  // The temporary stream closes at the end of the statement, so the matrix is on disk before the
  // classifiers below are given the directories.
  std::ofstream(dir.path() / "P" / "projmat000.mtx") << "[1, 0]\n[0, 1]\n";
  std::ofstream(dir.path() / "T" / "projmat000.mtx") << "[1, 0]\n[0, 1]\n";
  const EyeDistanceCase cases[] = {
      {{57, 0}, "25%", 1, 57, 60},    // 25 % of 240 is 60: 57 passes
      {{56, 10}, "25%", 0, 56, 60},   // 56.89 fails
      {{57, 0}, "@minimum", 1, 57, 60},  // an external parameter: absolute 60
  };
  for (const EyeDistanceCase& c : cases) {
    CommandFixture fixture;
    fixture.lend();
    fixture.image("i", 240, 320);
    fixture.eyes("p", {0, 0}, c.right);
    // Registered in every round but used only by the case that passes "@minimum". Its 60 is in
    // pixels and happens to equal 25 % of the width of 240, so both ways must log the same
    // minimum.
    fixture.data().addExternalParameter("minimum", "60");
    fixture.data().addGraph("g", new kqegm::FloatGraph((2u << 1) | (1u << 10) | (1u << 14), 1, 2, {3.0f, 4.0f}));
    fixture.data().addFaceClassifier(
        "fc", new kqegm::FaceClassifier(2, 1, 1, 2, (dir.path() / "P").string(), (dir.path() / "T").string()));
    Command* check = fixture.command("checkTnEyePos", {{"facialFeaturePointsId", "p"},
                                                       {"imageId", "i"},
                                                       {"minEyeDistance", c.minimum},
                                                       {"graphId", "g"},
                                                       {"maxFaceClassifierResidual", "2.5"},
                                                       {"bestFaceClassifierResidual", "1"},
                                                       {"faceClassifierId", "fc"}});
    ASSERT_EQ(fixture.report(), "");
    // The residual of 0 lies below the best residual of 1, so the graph cannot spoil the result
    // and the verdict depends on the eye distance alone.
    EXPECT_EQ(check->execute(), c.result) << c.right.x;
    EXPECT_EQ(fixture.tokenLog(128), 0);
    // Residuals are logged in tenths: the maximum of 2.5 becomes 25.
    EXPECT_EQ(fixture.tokenLog(129), 25);
    // The logged distance is cut off, not rounded: (56, 10) has length 56.89 and logs 56.
    EXPECT_EQ(fixture.tokenLog16(130), c.logged);
    EXPECT_EQ(fixture.tokenLog16(132), c.loggedMin);
    EXPECT_TRUE(fixture.tokenApplied(64) && fixture.tokenApplied(65));
    EXPECT_FALSE(fixture.tokenFailed(64));
    EXPECT_EQ(fixture.tokenFailed(65), c.result == 0);
  }
  // Init does not ask for imageId, because an absolute minimum needs no image. A percentage has no
  // width to refer to without one, so the gap is reported by execute().
  CommandFixture fixture;
  fixture.eyes("p", {0, 0}, {60, 0});
  fixture.data().addGraph("g", new kqegm::FloatGraph((2u << 1) | (1u << 10) | (1u << 14), 1, 2, {3.0f, 4.0f}));
  fixture.data().addFaceClassifier(
      "fc", new kqegm::FaceClassifier(2, 1, 1, 2, (dir.path() / "P").string(), (dir.path() / "T").string()));
  Command* check = fixture.command("checkTnEyePos", {{"facialFeaturePointsId", "p"}, {"minEyeDistance", "25%"},
                                                     {"graphId", "g"}, {"maxFaceClassifierResidual", "2.5"},
                                                     {"bestFaceClassifierResidual", "1"}, {"faceClassifierId", "fc"}});
  EXPECT_NE(thrownText([&] { check->execute(); }).find("minEyeDistance is relative to image width, but imageId is unspecified."),
            std::string::npos);
}

// There is no tolerance here: 481 / 640 = 0.7516 logs as 75, just like the desired value, and
// fails all the same.
TEST(TokenChecks, GeometricFormatExactRatio) {
  // Naming std::tuple in the first element fixes the type for the bare list that follows, so the
  // loop needs it to compile.
  for (auto [width, result, logged] : {std::tuple{480u, 1.0f, 75}, {481u, 0.0f, 75}}) {
    CommandFixture fixture;
    fixture.lend();
    fixture.image("i", width, 640);
    Command* check = fixture.command("checkTnGeometricFormat", {{"imageId", "i"}, {"widthToHeightRatio", "75%"}});
    EXPECT_EQ(check->execute(), result) << width;
    EXPECT_EQ(fixture.tokenLog(134), logged);
    EXPECT_EQ(fixture.tokenLog(135), 75);
    EXPECT_TRUE(fixture.tokenApplied(66));
    EXPECT_EQ(fixture.tokenFailed(66), result == 0);
    // Bit 96 is set by the full-frontal ratio check. The token check has to leave it alone and
    // report through its own bit 66.
    EXPECT_FALSE(fixture.ffApplied(96));
  }
}

}  // namespace
}  // namespace kqcmd::testing
