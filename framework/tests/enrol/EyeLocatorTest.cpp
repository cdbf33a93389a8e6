// The eye locator: set-up from the configuration and the script's external
// parameters (detector choice, face finder modes and settings as a
// recording face engine double sees them), the refusals of the "dorn"
// detector, and location on prepared command data.
#include "framework/EyeLocator.h"

#include "Command/CommandData.h"
#include "ConfigFixture.h"
#include "Failures.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "EGM/FloatMinimalGraph.h"
#include "EGM/VultanQcheckResult.h"
#include "core/Exception.h"
#include "framework/BioDescriptorList.h"
#include "framework/FaceDescriptor.h"
#include "platform/common/CrtRandom.h"
#include "framework/VoltraFaceFinder.h"
#include "platform/testsupport.h"
#include "FaceFinderDoubles.h"
#include "enrol/EyeLocatorShared.h"
#include "tevlib/CRTDex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using wtcva::EyeLocator;
using enroltest::FinderDoubles;
using gallerytest::failureOf;
using enroltest::FinderRecord;
using enroltest::RecordingFinder;

// Drives the eye locator through init, predefineEyes, locateEyes and locateEyesFast and compares
// refusal texts, recorded finder calls and eye coordinates. LocatorSetup writes a script and a
// configuration that init reads. The script's sections are empty, so a test puts the images,
// regions and points they would produce into the locator's command data before it searches.
// Locators with the same engine number share that data, so tests that fill it use numbers of their
// own. The maker of tevlib detectors belongs to the whole process; a test that replaces it sets it
// back through a small scope object.
const std::map<std::string, std::string> baseParametersC = {
    {"minRelEyeDistance", "0.05"}, {"maxRelEyeDistance", "0.9"},  {"fhgFLeft", "0.5"},
    {"fhgFTop", "1.0"},            {"fhgFHeight", "3.0"},         {"fhgWorkingWidth", "160"},
    {"fhgWorkingHeight", "120"},   {"fhgScoreThreshold", "2"},    {"fhgMaxEyeYFactor", "0.8"},
    {"tryOgFaceClassThreshold", "5"}, {"improveEyePos", "false"}, {"numberOfVoltra", "1"},
    {"voltraMode", "MugShot"},
    {"voltraMaxFacesToFind", "default"}, {"voltraAllowFaceFindingAtRoll", "true"},
    {"voltraMinEyeSpacingRatio", "true"}, {"voltraMaxEyeSpacingRatio", "500"},
    {"voltraLandmarksFindingMode", "default"}, {"voltraMinAllowedFaceFindingRoll", "-30"},
    {"voltraMaxAllowedFaceFindingRoll", "30"}, {"voltraFaceFindingConfidenceThreshold", "default"},
    {"voltraAllowFaceFindingAtYaw", "default"}, {"voltraMinAllowedFaceFindingYaw", "default"},
    {"voltraMaxAllowedFaceFindingYaw", "default"}, {"voltraYawEstimationConfidenceThreshold", "default"},
    {"voltraAllowImageROI", "default"}, {"voltraImageROILeftRatio", "default"},
    {"voltraImageROITopRatio", "default"}, {"voltraImageROIRightRatio", "default"},
    {"voltraImageROIBottomRatio", "default"}, {"voltraUseInterFrameRelationship", "default"},
    {"voltraAllowMultipleSearchTrials", "default"}, {"voltraProgressiveModeLevels", "4"},
};

// The sections hold no commands, so running them adds nothing to the command data. A test that
// needs a section's result registers it under the name the locator looks up.
const char* const sectionsC =
    "<startEngine/><preprocessImage/><createFaceFinderWorkingImage/><createGroupFaceFinderWorkingImage/>"
    "<improveEyePos/>"
    "<qCheckWithGivenEyePositions/><objectGrabber/><qualityProfileNuvxA/><qualityProfileNuvxB/>";

// A configuration and a script with the given external parameters.
class LocatorSetup {
public:
  // Starts from baseParametersC, stretches the finder lists to the number of finders, lays the
  // changes over them and writes script and configuration. Names not among the base parameters are
  // added, which is how tests bring in the group settings.
  LocatorSetup(std::map<std::string, std::string> changesA, const std::string& detectorA,
               const std::string& extraKeysA = "") {
    std::map<std::string, std::string> parameters = baseParametersC;
    // Lists not given repeat their one entry for every finder.
    const long given = std::strtol(changesA.count("numberOfVoltra") ? changesA["numberOfVoltra"].c_str() : "1",
                                   nullptr, 10);
    // Bounds the repetition for odd numbers from the fuzz test: an empty text reads as 0 and gives
    // 1, 999999999999 gives 4. The script itself still receives the text as given.
    const int finders = int(std::clamp(given, 1L, 4L));
    for (auto& [name, value] : parameters) {
      // A test for the prefix at position 0, so numberOfVoltra, which contains the word further
      // on, is not repeated.
      if (name.rfind("voltra", 0) != 0) continue;
      const std::string one = value;
      // With two finders "30" becomes "30,30". The copy in one is needed because value grows in
      // the loop.
      for (int i = 1; i < finders; ++i) value += "," + one;
    }
    // Applied after the repetition, so a list from the test stays exactly as written. A case can
    // therefore give too few entries on purpose, such as "true" for two finders.
    for (auto& [name, value] : changesA) parameters[name] = value;
    std::string attributes;
    // Values go into the XML unescaped, so a parameter must not contain a quote, an ampersand or
    // an opening angle bracket.
    for (auto& [name, value] : parameters) attributes += " " + name + "=\"" + value + "\"";
    const std::string script = dirM.path("eyes.xml");
    platform::testsupport::writeFile(script, "<?xml version=\"1.0\"?>\n<script><externalParameters" + attributes +
                                                 "/>" + sectionsC + "</script>\n");
    // Both script keys name the same file, so the parameters are the same whichever key init
    // reads. The extra keys come last and land in the same section.
    config = std::make_unique<gallerytest::ScopedConfiguration>(
        "[FACE_FINDING_FRONTAL]\nXmlFile=" + script + "\nXmlFile_fast=" + script + "\nFaceDetector=" + detectorA +
        "\nuseObjectGrabber=true\nuseDetectionConfidence=false\ntryOgDetectionConfidenceThreshold=4\n"
        "minDetectionConfidenceThreshold=1\n" + extraKeysA);
  }
  std::unique_ptr<gallerytest::ScopedConfiguration> config;

private:
  platform::testsupport::TempDir dirM;
};

// Gives the text of the exception, or "no exception" when init succeeds. The default engine number
// is shared by tests that do not look at command data; the others pass their own.
std::string initFailure(EyeLocator& locatorA, wtcva::TemplateCreationMode modeA = wtcva::TemplateCreationMode(1),
                        KQuint64 engineA = 8301) {
  return failureOf([&] { locatorA.init("cfg", nullptr, engineA, true, modeA); });
}

TEST(EyeLocatorInit, FinderModesAndSettingsReachTheFinders) {
  // Must exist before init runs, as init creates the finders and sends them their settings.
  FinderDoubles doubles;
  LocatorSetup setup({{"numberOfVoltra", "2"},
                      {"voltraMode", "MugShot, Challenge"},
                      {"voltraMaxEyeSpacingRatio", "500,600"},
                      {"voltraMinAllowedFaceFindingRoll", "-30,default"}},
                     "voltra");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator), "no exception");
  ASSERT_EQ(doubles.records.size(), 2u);
  // Mode first, then ascending parameter id; "default" and level 22 never sent.
  EXPECT_EQ(doubles.records[0]->calls,
            (std::vector<std::string>{"mode 0", "6=1", "1=1", "2=500", "7=-30", "8=30"}));
  // Differs from the first finder in three places: mode 6 for Challenge, the second eye spacing
  // 600, and no entry for 7, since its minimum roll is "default" and the first finder's is -30.
  EXPECT_EQ(doubles.records[1]->calls, (std::vector<std::string>{"mode 6", "6=1", "1=1", "2=600", "8=30"}));
  const auto& map = locator.faceFinders()[1].parameterMapM;
  // The progressive level is missing from the calls above but is kept in the locator's own map, as
  // is the marker for "default" checked next.
  EXPECT_EQ(map.at(EyeLocator::voltraProgressiveModeLevelsC).valueM, 4);
  EXPECT_EQ(map.at(EyeLocator::voltraMinAllowedFaceFindingRollC).valueM, EyeLocator::defaultValueC);
  // The box reaches fhgFLeft = 0.5 eye distances beyond each eye: 0.5 + 1 + 0.5 = 2.
  EXPECT_EQ(locator.faceBoxWidth(), 2.0f);
}

TEST(EyeLocatorInit, RefusalsAreWrapped) {
  struct Case {
    std::map<std::string, std::string> changes;
    const char* detector;
    const char* text;
  };
  // Each row upsets one setting of an otherwise accepted script. In the first, three finders meet
  // two modes; in the fifth, the roll list is spelled out with one entry because LocatorSetup
  // would otherwise repeat it for both finders. "false" reads as 0 for the eye spacing, which is
  // below the smallest accepted value 1.
  const Case cases[] = {
      {{{"numberOfVoltra", "3"}, {"voltraMode", "MugShot,Challenge"}}, "voltra",
       "Too less voltra configured. MugShot,Challenge"},
      {{{"voltraMode", "Mugshot"}}, "voltra", "Unknown voltraMode: Mugshot"},
      {{{"voltraMinEyeSpacingRatio", "false"}}, "voltra",
       "Invalid value for voltraMinEyeSpacingRatio: false. Value between 1 and 1024 expected."},
      {{{"voltraProgressiveModeLevels", "9"}}, "voltra",
       "Invalid value for voltraProgressiveModeLevels: 9. Value between 1 and 8 expected."},
      {{{"numberOfVoltra", "2"}, {"voltraMode", "MugShot,Video"}, {"voltraAllowFaceFindingAtRoll", "true"}},
       "voltra", "Too less voltra parameter configured: voltraAllowFaceFindingAtRoll (true)"},
      {{{"improveEyePos", "yes"}}, "voltra", "Unknown value for 'improveEyePos': 'yes'. true or false expected."},
      {{}, "other", "Unknown face detector type: other"},
  };
  FinderDoubles doubles;
  for (const Case& c : cases) {
    LocatorSetup setup(c.changes, c.detector);
    EyeLocator locator;
    const std::string text = initFailure(locator);
    // The common text has to open the message and the particular cause has to follow somewhere in
    // it, so callers can rely on the start and still see the reason.
    EXPECT_EQ(text.rfind("Failed to initialize Template Generation.", 0), 0u) << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
  LocatorSetup setup({}, "voltra");
  EyeLocator locator;
  // The configuration is in order here; the mode number alone is refused.
  EXPECT_NE(initFailure(locator, wtcva::TemplateCreationMode(5)).find("unknown EyeLocatorMode: 5"), std::string::npos);
}

TEST(EyeLocatorInit, FinderFailuresName) {
  {
    // The first argument is the code finder creation fails with; 6 has to surface as the out of
    // memory text.
    FinderDoubles doubles(6);
    LocatorSetup setup({}, "voltra");
    EyeLocator locator;
    EXPECT_NE(initFailure(locator).find("VOLTRA error: Could not create FaceFinder: Out of memory"),
              std::string::npos);
  }
  {
    // Creation succeeds with code 0 and the second argument picks the parameter that is refused,
    // so the message must name both the parameter and the value sent.
    FinderDoubles doubles(0, 4);
    LocatorSetup setup({}, "voltra");
    EyeLocator locator;
    EXPECT_NE(initFailure(locator).find("VOLTRA error: Could not set parameter 4 to 1. (One or more arguments are "
                                        "out of range)."),
              std::string::npos);
  }
}

TEST(EyeLocatorInit, FaceEngineWithoutTablesRefusesTheFinder) {
  // The engine library is built beside the tests; its finder tables are
  // not installed, so the engine refuses every finder with code 5.
  const platform::testsupport::TempDir folder;
  // The folder is new and empty, so the path in it does not exist. The variable stays set for the
  // rest of the process; the other tests that configure voltra install finder doubles.
  setenv("CLDVOLTRA_TABLES", folder.path("missing").c_str(), 1);
  // No FinderDoubles here, so init reaches the engine library itself.
  LocatorSetup setup({}, "voltra");
  EyeLocator locator;
  const std::string text = initFailure(locator);
  EXPECT_NE(text.find("Failed to initialize Template Generation."), std::string::npos);
  EXPECT_NE(text.find("VOLTRA error: Could not create FaceFinder: Invalid call. The pre-conditions for the call have "
                      "not been met."),
            std::string::npos)
      << text;
}

TEST(EyeLocatorInit, SecondInitReplacesTheFinders) {
  FinderDoubles doubles;
  LocatorSetup setup({{"numberOfVoltra", "2"}, {"voltraMode", "MugShot,Video"},
                      {"voltraAllowFaceFindingAtRoll", "1,0"}, {"voltraMinEyeSpacingRatio", "2,3"},
                      {"voltraMaxEyeSpacingRatio", "4,5"}, {"voltraMinAllowedFaceFindingRoll", "1,2"},
                      {"voltraMaxAllowedFaceFindingRoll", "3,4"}, {"voltraProgressiveModeLevels", "1,2"}},
                     "voltra");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator), "no exception");
  ASSERT_EQ(initFailure(locator), "no exception");
  // The doubles keep a record for every finder ever made: two from the first init and two from the
  // second.
  ASSERT_EQ(doubles.records.size(), 4u);
  EXPECT_EQ(locator.faceFinders().size(), 2u);
  // The first init's finders are gone; the second's live on.
  EXPECT_TRUE(doubles.records[0]->destroyed && doubles.records[1]->destroyed);
  // Together with the line above this shows that the old finders are released and the new ones are
  // left alone.
  EXPECT_FALSE(doubles.records[2]->destroyed || doubles.records[3]->destroyed);
}

TEST(EyeLocatorInit, DestroyXmlEngineReleasesTheDataOnce) {
  LocatorSetup setup({}, "dorn");
  {
    // Both use engine 8305, and the pointer comparison below shows that they get the same command
    // data object.
    EyeLocator first, second;
    ASSERT_EQ(initFailure(first, wtcva::TemplateCreationMode(1), 8305), "no exception");
    ASSERT_EQ(initFailure(second, wtcva::TemplateCreationMode(1), 8305), "no exception");
    EXPECT_EQ(first.commandData(), second.commandData());
    // Lets go of this locator's share. Its pointer becomes null, which the addObserver refusal
    // shows, while the data lives on through the second locator.
    first.destroyXmlEngine();
    EXPECT_EQ(failureOf([&] { first.addObserver(nullptr); }), "failed to add Observer, command data is null");
    // The other parser of the engine still holds the data.
    EXPECT_NO_THROW(second.commandData()->addFloat("stillThere", 1.0));
    // The last user leaves here, so the data with "stillThere" in it goes away.
    second.destroyXmlEngine();
  }
  // A new parser of that engine gets fresh data.
  EyeLocator third;
  ASSERT_EQ(initFailure(third, wtcva::TemplateCreationMode(1), 8305), "no exception");
  // Looking up a missing name throws, so an exception proves that the third locator did not
  // inherit the old data.
  EXPECT_ANY_THROW(third.commandData()->getFloatById("stillThere"));
}

// Runs before any test that sets the process's detector up.
TEST(EyeLocatorInit, AFailedDetectorSetUpIsNotKept) {
  wtcva::eyelocator::setTevlibDetectorMaker(nullptr);  // no detector left by earlier tests
  {
    // A working size of 10 x 10 is what the detector set-up refuses.
    LocatorSetup setup({{"fhgWorkingWidth", "10"}, {"fhgWorkingHeight", "10"}}, "tevlib");
    EyeLocator locator;
    const std::string text = initFailure(locator, wtcva::TemplateCreationMode(1), 8306);
    EXPECT_NE(text.find("tevlib detector could not be set up"), std::string::npos) << text;
  }
  // Same engine number, now with a size the detector accepts: the failed attempt must not have
  // left anything behind that makes this init fail as well.
  LocatorSetup setup({{"fhgWorkingWidth", "480"}, {"fhgWorkingHeight", "600"}, {"fhgScoreThreshold", "3"}},
                     "tevlib");
  EyeLocator locator;
  EXPECT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8306), "no exception");
}

TEST(EyeLocatorInit, ModeTwoNeverGrabsAndParametersAreRefused) {
  LocatorSetup setup({}, "dorn");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(2)), "no exception");
  // The configuration says useObjectGrabber=true, so the false comes from mode 2 and not from the
  // key.
  EXPECT_FALSE(locator.useObjectGrabber());
  // The ids are refused even after a successful init, and the text must carry the number that was
  // asked for.
  for (int id : {1, 3, 22})
    EXPECT_EQ(failureOf([&] { locator.getParameter(EyeLocator::EyeLocationParameter(id)); }),
              "Not Supported: " + std::to_string(id) + ".");
}

TEST(EyeLocatorInit, ObserversNeedCommandData) {
  // Left without init on purpose, since command data is first attached there.
  EyeLocator locator;
  EXPECT_EQ(failureOf([&] { locator.addObserver(nullptr); }), "failed to add Observer, command data is null");
  EXPECT_EQ(failureOf([&] { locator.deleteObserver(nullptr); }), "failed to delete Observer, command data is null");
}

wtimg::ByteImage plainGreyImage(unsigned widthA, unsigned heightA) {
  return wtimg::ByteImage(widthA, heightA, wtimg::channelSequenceGray, 0, nullptr, wtimg::unitNone, 0, 0);
}

// The objects the script sections would leave, registered up front.
void prepareExamination(kqcmd::CommandData& dataA, const wtimg::FacialFeaturePoints& derotatedA) {
  // The images differ in width, 200, 128 and 64, so a test can tell by the width which one it got
  // back; the predefined eyes test expects 64. Registering a name again replaces the earlier
  // object, and tests use that to put in their own photo afterwards.
  dataA.addImage("preprocessedImage", new wtimg::ByteImage(plainGreyImage(200, 150)), nullptr, nullptr, 0, 0);
  dataA.addRoi("inputRoi", new wtimg::Roi(1, 2, 3, 4));
  dataA.addMinimalGraph("qCheckGraph", new kqegm::FloatMinimalGraph());
  dataA.addImage("workingImage128", new wtimg::ByteImage(plainGreyImage(128, 128)), nullptr, nullptr, 0, 0);
  dataA.addImage("derotatedImage", new wtimg::ByteImage(plainGreyImage(64, 64)), nullptr, nullptr, 0, 0);
  dataA.addFacialFeaturePoints("ffpDerotatedImage", new wtimg::FacialFeaturePoints(derotatedA));
}

// The first pair goes to the left eye centre and the second to the right one; the tests read them
// back as points 1 and 5. No ordering is done here, so a test can hand the eyes over swapped.
wtimg::FacialFeaturePoints eyes(int axA, int ayA, int bxA, int byA) {
  wtimg::FacialFeaturePoints points;
  points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {axA, ayA});
  points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {bxA, byA});
  return points;
}

TEST(EyeLocatorLocation, DornRefuses) {
  LocatorSetup setup({}, "dorn");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8302), "no exception");
  prepareExamination(*locator.commandData(), eyes(1, 1, 2, 1));
  const wtimg::ByteImage image = plainGreyImage(200, 150);
  wtcva::BioDescriptorList list;
  // The slow search gets as far as the detector, whose refusal starts with its name. The fast
  // search below turns the detector type down by number instead.
  const std::string slow = failureOf([&] { locator.locateEyes(image, list, wtcva::qualityProfileNoChecks, nullptr, 1); });
  EXPECT_EQ(slow.rfind("dorn", 0), 0u) << slow;
  EXPECT_NE(slow.find("This build doesn't support the Calder Engine!"), std::string::npos);
  EXPECT_NE(failureOf([&] { locator.locateEyesFast(image, list, 1); }).find("unknown faceDetectorType: 3"),
            std::string::npos);
}

TEST(EyeLocatorLocation, PredefinedEyesAreOrderedAndKeptWithoutImprovement) {
  LocatorSetup setup({}, "dorn");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8303), "no exception");
  prepareExamination(*locator.commandData(), eyes(20, 30, 40, 30));
  const wtimg::ByteImage image = plainGreyImage(200, 150);
  wtcva::BioDescriptorList list;
  // The eyes come in swapped, x = 120 first and 80 second. The result must have the eye with the
  // smaller x at point 1, so (80, 60) comes before (120, 61), each with its own y.
  locator.predefineEyes(image, eyes(120, 61, 80, 60), list, wtcva::qualityProfileMinChecks, false, nullptr);
  ASSERT_EQ(list.size(), 1u);
  wtcva::FaceDescriptor* face = list.getFaceDescriptor(0);
  EXPECT_TRUE(face->isValid());
  EXPECT_EQ(face->facialFeaturePoints()->point(1), (wtimg::Point2DT<int>(80, 60)));
  EXPECT_EQ(face->facialFeaturePoints()->point(5), (wtimg::Point2DT<int>(120, 61)));
  EXPECT_NE(face->imageQualityCheckAppliedBitString(), nullptr);
  // Width 64 marks the derotated image that prepareExamination registered.
  EXPECT_EQ(face->derotatedImage()->width(), 64u);
  // The derotated image was taken over; a placeholder stands in its place.
  EXPECT_EQ(locator.commandData()->getImageById("derotatedImage")->width(), 10u);
}

TEST(EyeLocatorLocation, VoltraCandidatesAreFilteredRankedAndFailuresReachTheCaller) {
  FinderDoubles doubles;
  LocatorSetup setup({{"numberOfVoltra", "2"}, {"voltraMode", "MugShot,Video"},
                      {"voltraAllowFaceFindingAtRoll", "1,0"}, {"voltraMinEyeSpacingRatio", "2,3"},
                      {"voltraMaxEyeSpacingRatio", "4,5"}, {"voltraMinAllowedFaceFindingRoll", "1,2"},
                      {"voltraMaxAllowedFaceFindingRoll", "3,4"}, {"voltraProgressiveModeLevels", "1,2"},
                      {"maxRelEyeDistance", "0.5"}},
                     "voltra");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(2), 8304), "no exception");
  prepareExamination(*locator.commandData(), eyes(1, 1, 2, 1));
  // Image 200 wide: eye distances 10 .. 100 pass.
  doubles.finders[0]->faces = {{{50, 50}, {80, 50}}, {{0, 0}, {5, 0}}};
  // These eyes are 140 and 40 pixels apart, so the first pair is dropped and the second kept. Of
  // the first finder's pairs the one 30 apart stays and the one 5 apart goes, which leaves one
  // face from each finder.
  doubles.finders[1]->faces = {{{10, 100}, {150, 100}}, {{100, 20}, {140, 20}}};
  const wtimg::ByteImage image = plainGreyImage(200, 150);
  wtcva::BioDescriptorList list;
  locator.locateEyesFast(image, list, 5);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.getEyeDescriptor(0)->facialFeaturePoints()->point(5), (wtimg::Point2DT<int>(80, 50)));
  EXPECT_EQ(list.getEyeDescriptor(1)->facialFeaturePoints()->point(1), (wtimg::Point2DT<int>(100, 20)));
  EXPECT_EQ(list.getEyeDescriptor(0)->detectionConfidence(), 2.5f);
  // Face box: 2 eye distances wide, centred on the eyes.
  EXPECT_EQ(*list.getEyeDescriptor(0)->roi(), wtimg::Roi(35, 20, 60, 90));

  // Just the second finder fails now. Its error must reach the caller although the first finder
  // still has a usable face.
  doubles.finders[1]->findCodeM = 3;
  const std::string text = failureOf([&] { locator.locateEyesFast(image, list, 5); });
  EXPECT_NE(text.find("VOLTRA error: Error during face detection: One or more arguments are invalid"),
            std::string::npos) << text;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

std::unique_ptr<wtimg::Image> greyPhoto(const fs::path& fileA) {
  std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(fileA.string()));
  // The grey image is a new object; the colour image it was made from is freed on return.
  return std::unique_ptr<wtimg::Image>(image->convertToGray(0.212671f, 0.71516f, 0.072169f));
}

// The photo scaled into the working size as the eye locator maps it back
// (one scale, the larger of the two ratios; nearest pixel).
wtimg::Image* workingImage(const wtimg::Image& greyA, unsigned widthA, unsigned heightA) {
  // One scale for both axes keeps the proportions. A photo of 960 x 1000 for a size of 480 x 600
  // gives the larger of 2 and 1.67, so it fills 480 x 500 and the last 100 rows stay black.
  const float scale = std::max(float(greyA.width()) / float(widthA), float(greyA.height()) / float(heightA));
  std::vector<std::uint8_t> pixels(std::size_t(widthA) * heightA, 0);
  for (unsigned y = 0; y < heightA; ++y)
    for (unsigned x = 0; x < widthA; ++x) {
      // The conversion cuts the fraction off: at scale 1.25, column 3 reads source column 3, from
      // 3.75.
      const unsigned sx = unsigned(float(x) * scale), sy = unsigned(float(y) * scale);
      // Leaves pixels beyond the photo at 0 and keeps the read inside the source, which has one
      // byte per pixel and rows without padding.
      if (sx < greyA.width() && sy < greyA.height())
        pixels[std::size_t(y) * widthA + x] = greyA.bytePixelPtr()[std::size_t(sy) * greyA.width() + sx];
    }
  return new wtimg::ByteImage(widthA, heightA, wtimg::channelSequenceGray, 0, pixels.data(), wtimg::unitNone, 0, 0);
}

// The tevlib detector on the portraits with hand-marked eye centres; the
// test stands in for the script's preprocessing and working image (the
// photo itself, 480 x 600) and examination at the found eyes.
TEST(EyeLocatorRealPhotos, EyesOfPortraitsNearTheirMarkedCentres) {
  const fs::path faces = platform::testsupport::sampleData("face");
  const fs::path table = faces / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(table);
  LocatorSetup setup({{"fhgWorkingWidth", "480"}, {"fhgWorkingHeight", "600"}, {"fhgScoreThreshold", "3"},
                      {"minRelEyeDistance", "0.1"}, {"maxRelEyeDistance", "0.6"}},
                     "tevlib");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8310), "no exception");
  kqcmd::CommandData& data = *locator.commandData();
  std::ifstream in(table);
  std::string line;
  // Skips the heading row of the table.
  std::getline(in, line);
  std::vector<float> errors;
  while (std::getline(in, line)) {
    // With the commas turned into blanks the stream operators can split the fields. A file name
    // must therefore not contain a blank or a comma.
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    std::string file;
    float lx, ly, rx, ry;
    fields >> file >> lx >> ly >> rx >> ry;
    const std::unique_ptr<wtimg::Image> grey = greyPhoto(faces / "meds_ii" / file);
    prepareExamination(data, eyes(1, 1, 2, 1));
    // Replaces the 200 x 150 grey image that prepareExamination has just registered, so this line
    // has to come after that call.
    data.addImage("preprocessedImage", grey->copy(), nullptr, nullptr, 0, 0);
    data.addImage("faceFinderWorkingImage", workingImage(*grey, 480, 600), nullptr, nullptr, 0, 0);
    data.addRoi("faceFinderWorkingImageRoi", new wtimg::Roi(0, 0, 480, 600));
    wtcva::BioDescriptorList list;
    locator.locateEyes(*grey, list, wtcva::qualityProfileNoChecks, nullptr, 1);
    ASSERT_EQ(list.size(), 1u) << file;
    const wtcva::FaceDescriptor* face = list.getFaceDescriptor(0);
    ASSERT_TRUE(face->isValid()) << file;
    const auto a = face->facialFeaturePoints()->point(1), b = face->facialFeaturePoints()->point(5);
    // The worse of the two eyes counts, as a share of the marked eye distance. An eye off by 3 and
    // 4 pixels is off by 5, which at a distance of 100 gives 0.05.
    const float error = std::max(std::hypot(a.x - lx, a.y - ly), std::hypot(b.x - rx, b.y - ry)) /
                        std::hypot(rx - lx, ry - ly);
    errors.push_back(error);
    std::cout << file << ": eye error " << error << " eye distances\n";

    // Given eyes without improvement come back exactly.
    locator.predefineEyes(*grey, eyes(int(lx), int(ly), int(rx), int(ry)), list, wtcva::qualityProfileNoChecks,
                          false, nullptr);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.getFaceDescriptor(0)->facialFeaturePoints()->point(1), (wtimg::Point2DT<int>(int(lx), int(ly))));
    EXPECT_EQ(list.getFaceDescriptor(0)->facialFeaturePoints()->point(5), (wtimg::Point2DT<int>(int(rx), int(ry))));
  }
  ASSERT_EQ(errors.size(), 10u);
  // Detector eyes without the script's refinement: all within a quarter
  // eye distance, nine of ten within a tenth.
  EXPECT_GE(std::count_if(errors.begin(), errors.end(), [](float e) { return e <= 0.10f; }), 9);
  EXPECT_LE(*std::max_element(errors.begin(), errors.end()), 0.25f);
}

// The group photo with the boxes a reference cascade detector found: 29
// faces and one false box on the wall (detection_0). The detector is made
// afresh for this photo's size and dropped again afterwards.
TEST(EyeLocatorRealPhotos, GroupPhotoFacesInsideTheReferenceBoxes) {
  const fs::path folder = platform::testsupport::sampleData("face/misc");
  const fs::path photo = folder / "solvay_conference_1927_1280px.png";
  const fs::path boxFile = folder / "solvay_conference_1927_ground_truth_detection.txt";
  for (const fs::path& file : {photo, boxFile}) SKIP_WITHOUT_SAMPLE_DATA(file);
  struct Box {
    // Starts inside out, so the first point sets all four edges. A box that never receives a point
    // has left > right and contains nothing.
    int top = 1 << 30, left = 1 << 30, bottom = -1, right = -1;
  };
  std::vector<Box> boxes;
  std::ifstream in(boxFile);
  std::string word;
  while (in >> word) {
    // A name line opens the next box, and the number pairs after it belong to that box. The file
    // must start with such a line, as boxes.back() needs an entry.
    if (word.rfind("detection_", 0) == 0) {
      boxes.emplace_back();
      continue;
    }
    // Pairs are row first, then column; the row has already been read as the loop's word.
    int row = std::stoi(word), column = 0;
    in >> column;
    Box& box = boxes.back();
    box.top = std::min(box.top, row), box.bottom = std::max(box.bottom, row);
    box.left = std::min(box.left, column), box.right = std::max(box.right, column);
  }
  ASSERT_EQ(boxes.size(), 30u);

  std::unique_ptr<wtimg::Image> grey(kqioi::IOImageFactory::createFromFile(photo.string()));
  // The grey copy is made before reset frees the image it is made from. A photo that already has
  // one channel is kept as it is.
  if (grey->channels() != 1) grey.reset(grey->convertToGray(0.212671f, 0.71516f, 0.072169f));
  wtcva::eyelocator::setTevlibDetectorMaker(nullptr);
  // Declared ahead of the set-up and the locator, so its destructor runs after both are gone, and
  // also when an assertion leaves the test early.
  struct DropDetector {
    ~DropDetector() { wtcva::eyelocator::setTevlibDetectorMaker(nullptr); }
  } drop;
  const std::string width = std::to_string(grey->width()), height = std::to_string(grey->height());
  // The faces are small and spread over the whole picture. At a width of 1280 the limits are 6.4
  // and 256 pixels, and a factor of 1.0 for the eye line accepts faces down to the lower edge.
  LocatorSetup setup({{"fhgWorkingWidth", width}, {"fhgWorkingHeight", height}, {"fhgScoreThreshold", "3"},
                      {"minRelEyeDistance", "0.005"}, {"maxRelEyeDistance", "0.2"}, {"fhgMaxEyeYFactor", "1.0"}},
                     "tevlib");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8313), "no exception");
  kqcmd::CommandData& data = *locator.commandData();
  prepareExamination(data, eyes(1, 1, 2, 1));
  data.addImage("preprocessedImage", grey->copy(), nullptr, nullptr, 0, 0);
  data.addImage("faceFinderWorkingImage", grey->copy(), nullptr, nullptr, 0, 0);
  data.addRoi("faceFinderWorkingImageRoi", new wtimg::Roi(0, 0, grey->width(), grey->height()));
  wtcva::BioDescriptorList list;
  // The limit of 100 is far above the 30 boxes, so it does not decide how many faces are found.
  locator.locateEyes(*grey, list, wtcva::qualityProfileNoChecks, nullptr, 100);

  std::vector<int> hits(boxes.size(), 0);
  unsigned outside = 0;
  for (unsigned i = 0; i < list.size(); ++i) {
    const wtcva::FaceDescriptor* face = list.getFaceDescriptor(i);
    if (!face->isValid()) continue;
    const auto a = face->facialFeaturePoints()->point(1), b = face->facialFeaturePoints()->point(5);
    // A face is placed by the middle between its eyes, which has to lie in a box, edges included.
    const int x = (a.x + b.x) / 2, y = (a.y + b.y) / 2;
    bool inside = false;
    // Goes on after a hit, because boxes may overlap and one face then counts for each of them. A
    // face is counted as outside when no box matched.
    for (std::size_t k = 0; k < boxes.size(); ++k) {
      if (x >= boxes[k].left && x <= boxes[k].right && y >= boxes[k].top && y <= boxes[k].bottom) {
        ++hits[k];
        inside = true;
      }
    }
    if (!inside) ++outside;
  }
  // Starts at the second entry, since entry 0 is the false box on the wall. The highest possible
  // count is 29.
  const long found = std::count_if(hits.begin() + 1, hits.end(), [](int h) { return h > 0; });
  std::cout << "group photo: " << list.size() << " faces, " << found << " of 29 reference faces hit, " << outside
            << " outside every box, " << hits[0] << " in the false box\n";
  EXPECT_GE(found, 25);
  // Nothing may be found on the wall. Faces outside every box are printed but not limited.
  EXPECT_EQ(hits[0], 0);
}

}  // namespace

namespace {

// Eight eye locators on their own engines share the process's two tevlib
// detectors (the portrait's and the group search's) from eight threads, four
// lanes each; each finds what a serial run of its kind finds. The photo
// stands in for the script's preprocessing and working images.
TEST(EyeLocatorThreads, LocatorsSharingTheDetectorEqualASerialRun) {
  const fs::path photo = platform::testsupport::sampleData("face/meds_ii/S002-01-t10_01.jpg");
  SKIP_WITHOUT_SAMPLE_DATA(photo);
  const std::unique_ptr<wtimg::Image> grey = greyPhoto(photo);
  LocatorSetup setup({{"fhgWorkingWidth", "480"}, {"fhgWorkingHeight", "600"}, {"fhgScoreThreshold", "3"},
                      {"minRelEyeDistance", "0.1"}, {"maxRelEyeDistance", "0.6"}, {"groupWorkingWidth", "240"},
                      {"groupWorkingHeight", "300"}, {"groupMinRelEyeDistance", "0.1"},
                      {"groupMaxRelEyeDistance", "0.6"}, {"groupConfirmFaces", "true"}},
                     "tevlib");
  constexpr int lanes = 8;
  std::vector<std::unique_ptr<EyeLocator>> locators;
  for (int i = 0; i < lanes; ++i) {
    locators.push_back(std::make_unique<EyeLocator>());
    // Init runs one after the other on this thread. Each locator has its own engine number, 8320
    // to 8327, and so its own command data, which leaves the detectors as the part the threads
    // share.
    ASSERT_EQ(initFailure(*locators.back(), wtcva::TemplateCreationMode(1), 8320 + i), "no exception");
  }
  // Registers fresh copies of all inputs before each search, since the first locator is used three
  // times: twice for the serial results and once as lane 0. The eyes come back as one text, so
  // that results compare with a plain equality.
  auto run = [&](EyeLocator& locatorA, unsigned maxFacesA) {
    kqcmd::CommandData& data = *locatorA.commandData();
    data.addImage("preprocessedImage", grey->copy(), nullptr, nullptr, 0, 0);
    data.addImage("faceFinderWorkingImage", workingImage(*grey, 480, 600), nullptr, nullptr, 0, 0);
    data.addRoi("faceFinderWorkingImageRoi", new wtimg::Roi(0, 0, 480, 600));
    data.addImage("groupFaceFinderWorkingImage", workingImage(*grey, 240, 300), nullptr, nullptr, 0, 0);
    // The region is given in photo pixels, so the group's image of 240 x 300 maps back with scale
    // 2, while the portrait's image above has scale 1.
    data.addRoi("groupFaceFinderWorkingImageRoi", new wtimg::Roi(0, 0, 480, 600));
    wtcva::BioDescriptorList list;
    locatorA.locateEyesFast(*grey, list, maxFacesA);
    std::string found;
    for (unsigned i = 0; i < list.size(); ++i) {
      const auto* points = list.getEyeDescriptor(i)->facialFeaturePoints();
      found += std::to_string(points->point(1).x) + "," + std::to_string(points->point(1).y) + "," +
               std::to_string(points->point(5).x) + "," + std::to_string(points->point(5).y) + ";";
    }
    return found;
  };
  // Even lanes look for one face, odd ones for several.
  const unsigned maxFaces[2] = {1, 3};
  // Taken before any thread starts, so these are the undisturbed results. They must not be empty,
  // or the comparison at the end would pass with nothing found.
  const std::string serial[2] = {run(*locators[0], maxFaces[0]), run(*locators[0], maxFaces[1])};
  ASSERT_FALSE(serial[0].empty());
  ASSERT_FALSE(serial[1].empty());
  // Sized in advance: each thread writes its own element, and the vector does not grow while they
  // run, so no lock is needed.
  std::vector<std::string> parallel(lanes);
  std::vector<std::thread> threads;
  // The index is captured by value, as the loop variable moves on while the threads run. What is
  // captured by reference lives until after the joins.
  for (int i = 0; i < lanes; ++i) threads.emplace_back([&, i] { parallel[i] = run(*locators[i], maxFaces[i % 2]); });
  for (std::thread& thread : threads) thread.join();
  // Compared after all joins, on the test's own thread. Lane 5 asks for three faces and is held
  // against serial[1].
  for (int i = 0; i < lanes; ++i) EXPECT_EQ(parallel[i], serial[i % 2]) << "lane " << i;
}

}  // namespace

namespace {

// Detection records a scripted tevlib detector hands out; it writes at most
// three and reports the count it is told, then fails when told to.
struct DetectorScript {
  std::vector<tevlib::Detection> records;
  // Independent of the number of records, so a test can make the detector claim more faces than it
  // wrote, or a negative number.
  int count = 0;
  bool failAfterWriting = false;
};

class ScriptedDetector : public wtcva::eyelocator::TevlibDetector {
public:
  explicit ScriptedDetector(const DetectorScript& scriptA) : scriptM(scriptA) {}
  int GetMaxFaces() const override { return 3; }
  void Process(const unsigned char*, tevlib::Detection* detectionsA, int& countA) override {
    // Stops at three, the size announced by GetMaxFaces, even if the script holds more records.
    for (std::size_t i = 0; i < scriptM.records.size() && i < 3; ++i) detectionsA[i] = scriptM.records[i];
    countA = scriptM.count;
    // Thrown after records and count are written, so the caller has to deal with a buffer that is
    // already filled.
    if (scriptM.failAfterWriting) throw std::runtime_error("detector failed");
  }

private:
  // A reference, so a test can change the script between searches and the detector made at init
  // follows without a new init.
  const DetectorScript& scriptM;
};

// Installs the scripted detector for one test; the real one comes back after.
struct ScriptedDetectorScope {
  // The maker captures this scope, so declare it before the locator is initialised and keep it
  // until the last search.
  ScriptedDetectorScope() {
    wtcva::eyelocator::setTevlibDetectorMaker(
        [this](const wtcva::eyelocator::DetectorSettings&) { return std::make_unique<ScriptedDetector>(script); });
  }
  ~ScriptedDetectorScope() { wtcva::eyelocator::setTevlibDetectorMaker(nullptr); }
  DetectorScript script;
};

// Boxes and eyes are in working image pixels. Eyes given as 0, 0 stand for an eye the detector did
// not find; the confidence is the same for all records.
tevlib::Detection record(float boxXA, float boxYA, float boxWA, float boxHA, float axA, float ayA, float bxA,
                         float byA) {
  tevlib::Detection detection;
  detection.boxX = boxXA, detection.boxY = boxYA, detection.boxWidth = boxWA, detection.boxHeight = boxHA;
  detection.leftEyeX = axA, detection.leftEyeY = ayA, detection.rightEyeX = bxA, detection.rightEyeY = byA;
  detection.confidence = 4;
  return detection;
}

// Records in the 160 x 120 working image of a 320 x 240 image placed at
// (5, 7): scaled by 2, moved and taken half a pixel back (the detector's
// coordinates run along pixel edges, the eyes are pixel centres, so that
// 2 x 68.33 + 5 - 0.5 rounds to 141); a missing eye (0, 0) sits at 25 % or
// 70.833 % of the box width and 29.1667 % of its height; distances outside
// 5 %..90 % of the image width and eye lines below 80 % of its height are
// dropped; the count is bounded by the buffer, also after a failed run.
TEST(EyeLocatorLocation, TevlibRecordsAreMappedAndFiltered) {
  ScriptedDetectorScope detector;
  LocatorSetup setup({}, "tevlib");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8312), "no exception");
  kqcmd::CommandData& data = *locator.commandData();
  data.addImage("faceFinderWorkingImage", new wtimg::ByteImage(plainGreyImage(160, 120)), nullptr, nullptr, 0, 0);
  data.addRoi("faceFinderWorkingImageRoi", new wtimg::Roi(5, 7, 320, 240));
  using Eyes = std::vector<std::array<int, 4>>;
  // Left eye: 2 x 30 + 5 - 0.5 = 64.5 rounds to 65, and 2 x 30 + 7 - 0.5 = 66.5 rounds to 67. The
  // right eye (60, 32) lands on (125, 71) in the same way.
  const tevlib::Detection given = record(40, 20, 40, 48, 30, 30, 60, 32);
  struct Case {
    const char* name;
    std::vector<tevlib::Detection> records;
    int count;
    bool fail;
    Eyes expected;
  };
  // The allowed distances are 16 to 288 pixels: 7 working pixels make 14, and 0.5 to 150 makes
  // 299, so both are dropped. The eye line must stay above 0.8 x 240 = 192: row 93 maps to 192.5
  // and fails, row 92 to 190.5 and passes. Without eyes the box gives x = 40 + 0.25 x 40 = 50 and
  // y = 20 + 14 = 34, which map to (105, 75).
  const Case cases[] = {
      {"eyes given", {given}, 1, false, {{65, 67, 125, 71}}},
      {"no eyes: box proportions", {record(40, 20, 40, 48, 0, 0, 0, 0)}, 1, false, {{105, 75, 141, 75}}},
      {"right eye missing", {record(40, 20, 40, 48, 30, 30, 0, 0)}, 1, false, {{65, 67, 141, 75}}},
      {"eyes too close", {record(40, 20, 40, 48, 30, 30, 37, 30)}, 1, false, {}},
      {"eyes too far apart", {record(0, 0, 160, 120, 0.5f, 30, 150, 30)}, 1, false, {}},
      {"eye line too low", {record(40, 60, 40, 48, 30, 93, 60, 93)}, 1, false, {}},
      {"eye line just high enough", {record(40, 60, 40, 48, 30, 92, 60, 92)}, 1, false, {{65, 191, 125, 191}}},
      {"count beyond the buffer", {given, given, given}, 1000, false, Eyes(3, {65, 67, 125, 71})},
      {"negative count", {given}, -5, false, {}},
      {"failed run keeps what it wrote", {given}, 1, true, {{65, 67, 125, 71}}},
  };
  for (const Case& c : cases) {
    detector.script.records = c.records;
    detector.script.count = c.count;
    detector.script.failAfterWriting = c.fail;
    // Put in anew for every case, while the working image and its region are registered once and
    // serve all cases.
    data.addImage("preprocessedImage", new wtimg::ByteImage(plainGreyImage(320, 240)), nullptr, nullptr, 0, 0);
    wtcva::BioDescriptorList list;
    const wtimg::ByteImage image = plainGreyImage(320, 240);
    // Two faces are asked for, yet the buffer case expects three: this search hands back its
    // candidates without cutting them to that number.
    ASSERT_EQ(failureOf([&] { locator.locateEyesFast(image, list, 2); }), "no exception") << c.name;
    Eyes found;
    for (unsigned i = 0; i < list.size(); ++i) {
      const wtimg::FacialFeaturePoints& p = *list.getEyeDescriptor(i)->facialFeaturePoints();
      found.push_back({p.point(1).x, p.point(1).y, p.point(5).x, p.point(5).y});
    }
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

// Reports one face whose eyes are 5 working pixels apart and notes its
// working width in ranA when it runs.
class WidthNotingDetector : public wtcva::eyelocator::TevlibDetector {
public:
  // The list belongs to the test and is shared by all detectors of this kind, so it shows the
  // order in which the sizes were searched.
  WidthNotingDetector(int widthA, std::vector<int>& ranA) : widthM(widthA), ranM(ranA) {}
  int GetMaxFaces() const override { return 1; }
  void Process(const unsigned char*, tevlib::Detection* detectionsA, int& countA) override {
    ranM.push_back(widthM);
    // The distance of 5 is the point: at 160 wide it means 10 image pixels, at 320 wide it means
    // 5.
    detectionsA[0] = record(10, 10, 40, 48, 20, 30, 25, 30);
    countA = 1;
  }

private:
  int widthM;
  std::vector<int>& ranM;
};

// Eyes the fast search finds on the 320 x 240 image asked for maxFacesA
// faces, as "x,y x,y", with the portrait's 160 x 120 and the group's
// 320 x 240 working images in place.
std::string eyesOfFastSearch(EyeLocator& locatorA, const wtimg::ByteImage& imageA, unsigned maxFacesA) {
  // Registers all inputs anew, so consecutive searches on one locator start from the same state.
  // The group's objects are there even when the script has no group settings, and a locator
  // without them must leave them alone.
  kqcmd::CommandData& data = *locatorA.commandData();
  data.addImage("faceFinderWorkingImage", new wtimg::ByteImage(plainGreyImage(160, 120)), nullptr, nullptr, 0, 0);
  data.addRoi("faceFinderWorkingImageRoi", new wtimg::Roi(0, 0, 320, 240));
  data.addImage("groupFaceFinderWorkingImage", new wtimg::ByteImage(plainGreyImage(320, 240)), nullptr, nullptr, 0, 0);
  data.addRoi("groupFaceFinderWorkingImageRoi", new wtimg::Roi(0, 0, 320, 240));
  data.addImage("preprocessedImage", new wtimg::ByteImage(imageA), nullptr, nullptr, 0, 0);
  wtcva::BioDescriptorList list;
  std::string eyes;
  EXPECT_EQ(failureOf([&] { locatorA.locateEyesFast(imageA, list, maxFacesA); }), "no exception");
  // Faces follow each other without a separator, so the texts in the tests stand for at most one
  // face.
  for (unsigned i = 0; i < list.size(); ++i) {
    const wtimg::FacialFeaturePoints& p = *list.getEyeDescriptor(i)->facialFeaturePoints();
    eyes += std::to_string(p.point(1).x) + "," + std::to_string(p.point(1).y) + " " + std::to_string(p.point(5).x) +
            "," + std::to_string(p.point(5).y);
  }
  return eyes;
}

// Asked for several faces, the locator searches with the script's group
// settings: their own detector (made once per configuration, confirming its
// faces), working image and eye-distance limits (also for the face engine's
// finders); one face asked for, or a script without them, keeps the
// portrait's search.
TEST(EyeLocatorLocation, SeveralFacesAreSoughtWithTheScriptsGroupSearch) {
  using wtcva::eyelocator::DetectorSettings;
  std::vector<DetectorSettings> made;
  std::vector<int> ran;
  wtcva::eyelocator::setTevlibDetectorMaker([&](const DetectorSettings& settingsA) {
    made.push_back(settingsA);
    return std::make_unique<WidthNotingDetector>(settingsA.workingWidth, ran);
  });
  // Declared after made and ran, so the detectors and the maker that refer to them are dropped
  // before the two lists are destroyed.
  struct DropDetectors {
    ~DropDetectors() { wtcva::eyelocator::setTevlibDetectorMaker(nullptr); }
  } drop;
  const wtimg::ByteImage image = plainGreyImage(320, 240);
  auto search = [&](EyeLocator& locatorA, unsigned maxFacesA) { return eyesOfFastSearch(locatorA, image, maxFacesA); };
  const std::map<std::string, std::string> group = {{"groupWorkingWidth", "320"},
                                                    {"groupWorkingHeight", "240"},
                                                    {"groupMinRelEyeDistance", "0.01"},
                                                    {"groupMaxRelEyeDistance", "0.9"},
                                                    {"groupConfirmFaces", "true"}};
  {
    LocatorSetup setup(group, "tevlib");
    EyeLocator locator, second;
    ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8340), "no exception");
    ASSERT_EQ(initFailure(second, wtcva::TemplateCreationMode(1), 8341), "no exception");
    EXPECT_TRUE(locator.groupSearch());
    // Two locators with the same configuration, but still one portrait and one group detector: the
    // second init reuses what the first one made.
    ASSERT_EQ(made.size(), 2u);
    // Size 160 x 120 and threshold 2 come from baseParametersC. The group's detector takes the
    // same threshold and differs in size and in confirming its faces.
    EXPECT_EQ(made[0], (DetectorSettings{160, 120, 2.0f, false}));
    EXPECT_EQ(made[1], (DetectorSettings{320, 240, 2.0f, true}));
    // 10 image pixels (scale 2) are below 5 % of the width; 5 (scale 1) are above 1 %, but the
    // single-face search's second look at the group's size keeps to 5 %.
    EXPECT_EQ(search(locator, 1), "");
    // At scale 1 the eye at (20, 30) maps to 19.5 and 29.5, which round back to 20 and 30. The
    // distance of 5 is above the group's limit of 0.01 x 320 = 3.2.
    EXPECT_EQ(search(locator, 2), "20,30 25,30");
    EXPECT_EQ(search(second, 100), "20,30 25,30");
    // The search for one face accounts for the first two entries, 160 and then the second look at
    // 320. The two group searches ran once each at 320.
    EXPECT_EQ(ran, (std::vector<int>{160, 320, 320, 320}));
  }
  ran.clear();
  {
    LocatorSetup setup({}, "tevlib");
    EyeLocator locator;
    ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8342), "no exception");
    EXPECT_FALSE(locator.groupSearch());
    // Two faces asked for without group settings: the portrait's detector runs alone, and its
    // eyes, 10 pixels apart, fall below the limit of 16.
    EXPECT_EQ(search(locator, 2), "");
    EXPECT_EQ(ran, (std::vector<int>{160}));
    // No new detector was made, as one with the portrait's settings was left from the block above
    // and is used again.
    EXPECT_EQ(made.size(), 2u);
  }
  {
    // The face engine's finders take the group's eye-distance limits too.
    FinderDoubles doubles;
    LocatorSetup setup(group, "voltra");
    EyeLocator locator;
    ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8344), "no exception");
    // Finder coordinates are image pixels already, so the distance is 5 in both searches below.
    // Just the limit changes, from 16 for one face to 3.2 for several.
    doubles.finders[0]->faces = {{{20, 30}, {25, 30}}};
    EXPECT_EQ(search(locator, 1), "");
    EXPECT_EQ(search(locator, 2), "20,30 25,30");
  }
  // Present but unreadable group settings fail init instead of falling back to the portrait search.
  const std::pair<std::string, std::string> refused[] = {
      {"groupConfirmFaces", "yes"}, {"groupWorkingWidth", "$GROUP_WIDTH_NOT_SET_ANYWHERE"}};
  const char* const texts[] = {"Unknown value for 'groupConfirmFaces': 'yes'. true or false expected.",
                               "Environment variable not found : GROUP_WIDTH_NOT_SET_ANYWHERE"};
  for (int i = 0; i < 2; ++i) {
    // A fresh copy for each round, so the setting spoiled first is in order again when the second
    // one is tried.
    std::map<std::string, std::string> bad = group;
    bad[refused[i].first] = refused[i].second;
    LocatorSetup setup(bad, "tevlib");
    EyeLocator locator;
    // Gives engines 8343 and 8345 and so steps over 8344, which the finder block above uses.
    const std::string text = initFailure(locator, wtcva::TemplateCreationMode(1), 8343 + 2 * i);
    EXPECT_NE(text.find(texts[i]), std::string::npos) << text;
  }
}

// Reports, by its working width, the face of that width's script row (none
// when the row is empty), and notes each run's width in ranA.
class FacesByWidthDetector : public wtcva::eyelocator::TevlibDetector {
public:
  // Both the faces and the list are references to the test's variables, so the test can script the
  // next case without a new init.
  FacesByWidthDetector(int widthA, const std::map<int, std::vector<tevlib::Detection>>& facesA, std::vector<int>& ranA)
      : widthM(widthA), facesM(facesA), ranM(ranA) {}
  int GetMaxFaces() const override { return 1; }
  void Process(const unsigned char*, tevlib::Detection* detectionsA, int& countA) override {
    ranM.push_back(widthM);
    const auto at = facesM.find(widthM);
    // A width without a row and a width with an empty row both report no face, and the buffer is
    // then left unwritten.
    countA = at == facesM.end() || at->second.empty() ? 0 : 1;
    if (countA == 1) detectionsA[0] = at->second.front();
  }

private:
  int widthM;
  const std::map<int, std::vector<tevlib::Detection>>& facesM;
  std::vector<int>& ranM;
};

// One face asked for: when the portrait's working size shows no face, the
// group's working image and detector are searched once, with the portrait's
// eye-distance limits; a face the portrait's size finds is not searched for
// again, and a group search finding nothing falls back to the portrait's.
TEST(EyeLocatorLocation, ASingleFaceThePortraitsSizeMissesIsSoughtOnceAtTheGroupsSize) {
  using wtcva::eyelocator::DetectorSettings;
  std::map<int, std::vector<tevlib::Detection>> faces;
  std::vector<int> ran;
  wtcva::eyelocator::setTevlibDetectorMaker([&](const DetectorSettings& settingsA) {
    return std::make_unique<FacesByWidthDetector>(settingsA.workingWidth, faces, ran);
  });
  struct DropDetectors {
    ~DropDetectors() { wtcva::eyelocator::setTevlibDetectorMaker(nullptr); }
  } drop;
  LocatorSetup setup({{"groupWorkingWidth", "320"},
                      {"groupWorkingHeight", "240"},
                      {"groupMinRelEyeDistance", "0.01"},
                      {"groupMaxRelEyeDistance", "0.9"},
                      {"groupConfirmFaces", "true"}},
                     "tevlib");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8348), "no exception");
  const wtimg::ByteImage image = plainGreyImage(320, 240);
  auto search = [&](unsigned maxFacesA) { return eyesOfFastSearch(locator, image, maxFacesA); };
  // The portrait face is doubled and the large face is not, so both end at (100, 80) and (140,
  // 80). The eyes alone cannot tell the two searches apart; the list of widths in each case does.
  const tevlib::Detection portraitFace = record(40, 20, 40, 48, 50, 40, 70, 40);  // 40 image pixels apart
  const tevlib::Detection largeFace = record(80, 40, 80, 96, 100, 80, 140, 80);    // 40 apart, 12.5 %
  // Above the group's limit of 1 % but below the portrait's 5 %, so it is accepted or refused
  // depending on whose limits apply.
  const tevlib::Detection smallFace = record(80, 40, 20, 24, 100, 80, 110, 80);    // 10 apart, 3 %
  struct Case {
    const char* name;
    std::vector<tevlib::Detection> atPortraitSize, atGroupSize;
    unsigned maxFaces;
    std::string eyes;
    std::vector<int> ran;
  };
  // The widths give the order of the searches: 160 and then 320 when one face is asked for, 320
  // and then 160 when several are. The second size is listed just where the first one gave no
  // face. The small face is refused in a search for one and accepted in a search for two, though
  // both find it at 320.
  const Case cases[] = {
      {"found at the portrait's size", {portraitFace}, {largeFace}, 1, "100,80 140,80", {160}},
      {"found only at the group's size", {}, {largeFace}, 1, "100,80 140,80", {160, 320}},
      {"at the group's size too small for a portrait", {}, {smallFace}, 1, "", {160, 320}},
      {"nowhere", {}, {}, 1, "", {160, 320}},
      {"several asked, found at the group's size", {portraitFace}, {smallFace}, 2, "100,80 110,80", {320}},
      {"several asked, found only at the portrait's", {portraitFace}, {}, 2, "100,80 140,80", {320, 160}},
  };
  for (const Case& c : cases) {
    // The detectors made at init read this map by reference, so the new rows take effect with the
    // next search.
    faces = {{160, c.atPortraitSize}, {320, c.atGroupSize}};
    ran.clear();
    EXPECT_EQ(search(c.maxFaces), c.eyes) << c.name;
    EXPECT_EQ(ran, c.ran) << c.name;
  }
}

TEST(EyeLocatorLocation, LocateEyesKeepsAtMostMaxFacesAndMarksNoFace) {
  FinderDoubles doubles;
  LocatorSetup setup({{"maxRelEyeDistance", "0.5"}}, "voltra");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(2), 8307), "no exception");
  prepareExamination(*locator.commandData(), eyes(1, 1, 2, 1));
  const wtimg::ByteImage image = plainGreyImage(200, 150);
  wtcva::BioDescriptorList list;

  // Both pairs, 30 and 40 pixels apart, lie within the limits, so the number of faces below is
  // decided by the maximum asked for.
  doubles.finders[0]->faces = {{{50, 50}, {80, 50}}, {{100, 20}, {140, 20}}};
  locator.commandData()->addImage("preprocessedImage", new wtimg::ByteImage(image), nullptr, nullptr, 0, 0);
  // A maximum of 0 still gives one face, and it is the first finder candidate, with its left eye
  // at (50, 50).
  locator.locateEyes(image, list, wtcva::qualityProfileNoChecks, nullptr, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list.getFaceDescriptor(0)->isValid());
  EXPECT_EQ(list.getFaceDescriptor(0)->facialFeaturePoints()->point(1), (wtimg::Point2DT<int>(50, 50)));
  EXPECT_NE(list.getFaceDescriptor(0)->textureImage(), nullptr);

  // Eye distances outside 10 .. 100 pixels: nothing survives.
  doubles.finders[0]->faces = {{{0, 0}, {5, 0}}, {{0, 10}, {190, 10}}};
  locator.commandData()->addImage("preprocessedImage", new wtimg::ByteImage(image), nullptr, nullptr, 0, 0);
  locator.locateEyes(image, list, wtcva::qualityProfileNoChecks, nullptr, 3);
  // Finding nothing gives a list with one invalid descriptor, not an empty one. Callers have to
  // ask isValid and cannot go by the size.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list.getFaceDescriptor(0)->isValid());
  // The high residual goes with the invalid face, so code that looks at this number does not take
  // it for a good match.
  EXPECT_EQ(list.getFaceDescriptor(0)->faceClassifierResidual(), 10000.0f);
}

}  // namespace

namespace {

// The station's script declares every external parameter the eye locator
// reads, in ranges it accepts.
TEST(EyeLocatorInit, StationScriptIsAccepted) {
  FinderDoubles doubles;
  // Goes without LocatorSetup, because the script is the station's own file and not one written
  // from baseParametersC.
  gallerytest::ScopedConfiguration config(
      std::string("[FACE_FINDING_FRONTAL]\nXmlFile=") + STATION_EYE_LOCATOR_SCRIPT +
      "\nFaceDetector=voltra\nuseObjectGrabber=true\nuseDetectionConfidence=false\n"
      "tryOgDetectionConfidenceThreshold=4\nminDetectionConfidenceThreshold=1\n");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8308), "no exception");
  ASSERT_EQ(doubles.records.size(), 1u);
  // The comparison is exact, order included, so a setting added to, removed from or changed in the
  // station's script shows up here if it reaches the finder.
  EXPECT_EQ(doubles.records[0]->calls,
            (std::vector<std::string>{"mode 0", "0=100", "6=1", "7=-30", "8=30"}));
  EXPECT_TRUE(locator.improveEyePos());
  EXPECT_TRUE(locator.groupSearch());
}

}  // namespace

namespace {

// Bounded fuzz: odd finder outputs never crash location, and odd parameter
// texts end init with a framework exception at most.
// Seeded draws for the fuzz tests: numbers, and coordinates that are now and
// then odd (zero, negative, huge, infinite, NaN).
struct OddDraws {
  // A fixed seed gives the same draws in every run, so a failing round number can be reproduced.
  explicit OddDraws(std::uint32_t seedA) : random(seedA) {}
  unsigned next() { return unsigned(random.next()); }
  // About one draw in three comes from the odd values; the others are whole numbers from -50 to
  // 149. The factor 9 must match the length of the table.
  float coordinate() {
    static const float odd[] = {0.0f, -1.0f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), 3.0e9f, 50.0f, 120.0f};
    return next() % 3 == 0 ? odd[next() % 9] : float(next() % 200) - 50.0f;
  }
  platform::CrtRandom random;
};

TEST(EyeLocatorFuzz, OddDetectorRecordsAndCounts) {
  ScriptedDetectorScope detector;
  OddDraws draw(8314);
  LocatorSetup setup({}, "tevlib");
  EyeLocator locator;
  ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(1), 8314), "no exception");
  kqcmd::CommandData& data = *locator.commandData();
  prepareExamination(data, eyes(1, 1, 2, 1));
  data.addImage("faceFinderWorkingImage", new wtimg::ByteImage(plainGreyImage(160, 120)), nullptr, nullptr, 0, 0);
  // Goes with the draw modulo 9 below. The smallest and largest int are there to show that the
  // count is bounded before it is used as a size.
  const int counts[] = {-1, 0, 1, 2, 3, 50, 1000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  unsigned accepted = 0;
  for (int round = 0; round < 300; ++round) {
    detector.script.records.clear();
    for (unsigned i = 0, n = draw.next() % 4; i < n; ++i) {
      // Drawn in a loop and not inside the call, because C++ leaves the order of argument
      // evaluation open and the sequence of draws would then depend on the compiler.
      float values[8];
      for (float& value : values) value = draw.coordinate();
      detector.script.records.push_back(
          record(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]));
    }
    detector.script.count = counts[draw.next() % 9];
    detector.script.failAfterWriting = draw.next() % 5 == 0;
    const unsigned width = 8 + draw.next() % 400, height = 8 + draw.next() % 400;
    // The left edge runs from -25 to 24, so the region also starts outside the image or reaches
    // beyond it.
    data.addRoi("faceFinderWorkingImageRoi", new wtimg::Roi(int(draw.next() % 50) - 25, 0, width, height));
    data.addImage("preprocessedImage", new wtimg::ByteImage(plainGreyImage(width, height)), nullptr, nullptr, 0, 0);
    // What an object grabber section would leave.
    data.addFacialFeaturePoints("ffpInputImage", new wtimg::FacialFeaturePoints(eyes(10, 10, 30, 10)));
    const wtimg::ByteImage image = plainGreyImage(width, height);
    wtcva::BioDescriptorList list;
    const unsigned maxFaces = draw.next() % 4;
    ASSERT_EQ(failureOf([&] {
                // Even rounds take the fast search and odd rounds the full one, both on the same
                // locator and the same command data.
                if (round % 2 == 0)
                  locator.locateEyesFast(image, list, maxFaces);
                else
                  locator.locateEyes(image, list, wtcva::qualityProfileNoChecks, nullptr, maxFaces);
              }),
              "no exception")
        << round;
    // Detector candidates: face boxes twice the eye distance, which is at most 90 % of the width.
    for (unsigned i = 0; round % 2 == 0 && i < list.size(); ++i, ++accepted)
      EXPECT_LE(list.getEyeDescriptor(i)->roi()->width(), 2u * width) << round;
  }
  std::cout << accepted << " detector candidates accepted\n";
  // Guards the test against passing for nothing: if every odd record were dropped, the box check
  // above would not have run at all.
  EXPECT_GT(accepted, 10u) << "the draws must reach the accepting path too";
}

TEST(EyeLocatorFuzz, OddFinderOutputsAndParameterTexts) {
  FinderDoubles doubles;
  OddDraws draw(83);
  auto next = [&draw] { return draw.next(); };
  {
    LocatorSetup setup({}, "voltra");
    EyeLocator locator;
    ASSERT_EQ(initFailure(locator, wtcva::TemplateCreationMode(2), 8309), "no exception");
    prepareExamination(*locator.commandData(), eyes(1, 1, 2, 1));
    for (int round = 0; round < 200; ++round) {
      // Sides from 8 to 71 pixels, smaller than many of the drawn coordinates, so faces outside
      // the image are common.
      const unsigned side = 8 + next() % 64;
      const wtimg::ByteImage image = plainGreyImage(side, side);
      // The finder's list is changed in place between searches; the locator keeps the finder it
      // got at init.
      auto& faces = doubles.finders[0]->faces;
      faces.clear();
      for (unsigned i = 0, n = next() % 5; i < n; ++i) {
        faces.push_back({{draw.coordinate(), draw.coordinate()}, {draw.coordinate(), draw.coordinate()}});
      }
      wtcva::BioDescriptorList list;
      EXPECT_NO_THROW(locator.locateEyesFast(image, list, next() % 4));
      for (unsigned i = 0; i < list.size(); ++i) {
        const wtimg::Roi* roi = list.getEyeDescriptor(i)->roi();
        // NaN, infinite or huge eyes must not get through the distance limits, as their boxes
        // would be far wider than the image.
        EXPECT_LE(roi->width(), 4u * side);
      }
    }
  }
  // The draws below use the lengths 14 and 7, so change them together with these two tables.
  const char* const texts[] = {"", " ", "nan", "inf", "-1", "1e40", "999999999999", "true", "default", ",", "1,",
                               "$NO_SUCH_VARIABLE_83", "0x10", "-2147483648"};
  const char* const names[] = {"fhgFLeft", "minRelEyeDistance", "numberOfVoltra", "voltraMode",
                               "voltraMaxFacesToFind", "voltraProgressiveModeLevels", "improveEyePos"};
  for (int round = 0; round < 60; ++round) {
    LocatorSetup setup({{names[next() % 7], texts[next() % 14]}}, "voltra");
    EyeLocator locator;
    // Both a normal return and a framework exception are accepted. An exception of another type
    // leaves the test body and fails it.
    try {
      locator.init("cfg", nullptr, 8311, true, wtcva::TemplateCreationMode(1));
    } catch (const kqxcp::Exception&) {
    }
  }
}

}  // namespace
