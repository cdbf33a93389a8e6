// The face image generator: set-up from the configuration, the ISO image
// generator's settings, profile checks through a recording portrait script
// (which sections run, which mouth point they see), and token images and
// crops of the PIV mannequin photo through the module's token command.
#include "framework/FaceImageGenerator.h"

#include "Command/Command.h"
#include "Command/CommandData.h"
#include "Command/CommandFactory.h"
#include "Command/SmallCreators.h"
#include "ConfigFixture.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/IsoImageFacialData.h"
#include "core/Exception.h"
#include "platform/testsupport.h"
#include "facetest/DetectedPhotos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using wtcva::FaceImageGenerator;
using wtcva::SIC_InputStruct;

// What the probes saw, in order.
std::string probeTraceS;

// Appends its id and the mouth point the checks were given to probeTraceS.
class MouthProbe : public kqcmd::Command {
public:
  explicit MouthProbe(kqcmd::CommandData* dataA) : Command(dataA) {}
  // The array alternates names and values and ends with a null name, hence the step of two.
  // Attributes other than id are ignored, and without one idM stays empty.
  void init(const char** attributesA) override {
    for (const char** a = attributesA; a[0] != nullptr; a += 2)
      if (std::string(a[0]) == "id") idM = a[1];
  }
  // Reads the point set that the script's startEngine section creates under this id, so the trace
  // shows the mouth as a script command sees it. One run adds an entry such as
  // "tokenGeometryChecks(130,160);".
  float execute() override {
    const wtimg::Point2DT<int> mouth =
        dataM->getFacialFeaturePointsById("ffpInputImage")->point(wtimg::FacialFeaturePoints::mouthCenterC);
    probeTraceS += idM + "(" + std::to_string(mouth.x) + "," + std::to_string(mouth.y) + ");";
    return 1.0f;
  }
  kqcmd::CommandType type() const override { return kqcmd::commandTypeContainer; }

private:
  std::string idM;
};

// The module's token sections and a probe in every check section.
std::string portraitScript() {
  // The startEngine section creates the two point sets that the other commands name by id. Both
  // token sections use the same command, but the crop section gives no destImageId and so asks for
  // the region and points only.
  std::string script =
      "<?xml version=\"1.0\"?>\n<script>\n"
      "<startEngine><createFacialFeaturePoints facialFeaturePointsId=\"ffpInputImage\"/>"
      "<createFacialFeaturePoints facialFeaturePointsId=\"ffpOutputImage\"/></startEngine>\n"
      "<generateTokenImage><createTokenImage srcImageId=\"inputImage\" destImageId=\"outputImage\" "
      "targetWidth=\"#tokenImageWidthId\" srcFacialFeaturePointsId=\"ffpInputImage\" "
      "destFacialFeaturePointsId=\"ffpOutputImage\" destCropRoiId=\"cropRoi\" logScaling=\"true\"/>"
      "</generateTokenImage>\n"
      "<calculateTokenFrontalCropRoi><createTokenImage srcImageId=\"inputImage\" targetWidth=\"#tokenImageWidthId\" "
      "srcFacialFeaturePointsId=\"ffpInputImage\" destFacialFeaturePointsId=\"ffpOutputImage\" "
      "destCropRoiId=\"cropRoi\"/></calculateTokenFrontalCropRoi>\n";
  // The id given to createValue is the section's own name. With MouthProbe registered for that
  // command, the trace therefore tells which section ran.
  for (const char* section : {"tokenGeometryChecks", "tokenCandidateBasicChecks", "fullFrontalGeometryChecks",
                              "fullFrontalCandidateBasicChecks", "fullFrontalWenzA"})
    script += std::string("<") + section + "><createValue id=\"" + section + "\"/></" + section + ">\n";
  return script + "</script>\n";
}

// Gives each test a configuration, a portrait script in a temporary folder and a record to fill.
// Tests point the record's inputs at their own local objects, while outputs left in it are
// released by TearDown.
class FaceImageGeneratorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Replaced before a test can call init(), so scripts loaded in this fixture get the probe
    // wherever they say createValue.
    kqcmd::registerCommandFactory("createValue", &kqcmd::makeCommand<MouthProbe>);
    configure(true);
  }
  void TearDown() override {
    // The engine's own command again, for the suites that run later.
    kqcmd::registerCommandFactory("createValue", &kqcmd::makeCommand<kqcmd::CreateValue>);
    clear(record);
  }
  void configure(bool withScriptA) {
    // The old configuration must end before the next begins. Assignment alone would build the new
    // one first and destroy the old one afterwards, so the two would overlap in the wrong order.
    config.reset();
    // Without the script the section is present but has no XmlFile key, which is the case that
    // makes init() fail.
    config = std::make_unique<gallerytest::ScopedConfiguration>(
        withScriptA ? "[ISO_IMAGE_GENERATION]\nXmlFile=" + script() + "\n" : "[ISO_IMAGE_GENERATION]\n");
  }
  // Writes the file on first use and then returns the same path, so a test that configures twice
  // reads one script. The empty path marks that nothing has been written yet.
  std::string script() {
    if (scriptPathM.empty()) {
      scriptPathM = dirM.path("portrait.xml");
      platform::testsupport::writeFile(scriptPathM, portraitScript());
    }
    return scriptPathM;
  }
  // Takes every output over, as a caller reusing the record must.
  static void clear(SIC_InputStruct& recordA) {
    // Deleting a null pointer does nothing, so outputs that were never made need no test. The
    // pointers are nulled below because a test may call this itself before TearDown does, and the
    // second call must not delete again. The inputs are left alone, as the record does not own
    // them.
    delete recordA.outputImagePtrM;
    delete recordA.outputLandmarksPtrM;
    delete recordA.inputQualityResultPtrM;
    delete recordA.outputQualityResultPtrM;
    recordA.outputImagePtrM = nullptr;
    recordA.outputLandmarksPtrM = nullptr;
    recordA.inputQualityResultPtrM = nullptr;
    recordA.outputQualityResultPtrM = nullptr;
  }
  // Declared before config and so destroyed after it: the script's folder outlives the
  // configuration that names the script.
  platform::testsupport::TempDir dirM;
  std::string scriptPathM;
  std::unique_ptr<gallerytest::ScopedConfiguration> config;
  SIC_InputStruct record;
};

// Turns a framework exception into text that a test can compare. Other exception types pass
// through and fail the test. codeA is written only when a framework exception is caught, so
// callers set it beforehand.
std::string figFailureOf(const std::function<void()>& callA, unsigned* codeA = nullptr) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    if (codeA != nullptr) *codeA = e.errorCode();
    const std::string text = e.getMessage() != nullptr ? e.getMessage() : "";
    // Drops the trailing part that begins with "\nin ". If the text has no such part, find()
    // returns npos and substr() keeps the whole message.
    return text.substr(0, text.find("\nin "));
  }
  return "<no exception>";
}

// Takes the right eye first, whereas detectEyes fills the left one first; swapped arguments would
// compile without a warning.
wtimg::LandmarkList eyes(wtimg::Point2DT<int> rightA, wtimg::Point2DT<int> leftA) {
  wtimg::LandmarkList list;
  list.push_back(wtimg::Landmark(wtimg::Landmark::rightEyeCenterC, rightA));
  list.push_back(wtimg::Landmark(wtimg::Landmark::leftEyeCenterC, leftA));
  return list;
}

// The generator opened for its profile checks.
class CheckingGenerator : public FaceImageGenerator {
public:
  using FaceImageGenerator::performImageChecks_internal;
};

TEST_F(FaceImageGeneratorTest, InitSetsTheDefaultsAndReplacesTheIsoGenerator) {
  FaceImageGenerator generator;
  ASSERT_TRUE(generator.init());
  EXPECT_EQ(generator.standard(), kqiso::iso19794_5C);
  EXPECT_FLOAT_EQ(generator.fullFrontalAspectratio(), 0.75f);
  EXPECT_FLOAT_EQ(generator.fullFrontalMaxDestWidthToEyeDistRatio(), 5.0f);
  EXPECT_EQ(generator.fullFrontalImageTargetWidth(), 0u);
  // Both values differ from the defaults, so the checks after the second init() can tell a fresh
  // generator from one that kept its settings.
  generator.setFullFrontalAspectratio(0.8f);
  generator.setFullFrontalImageTargetWidth(420);
  ASSERT_TRUE(generator.init());
  EXPECT_FLOAT_EQ(generator.fullFrontalAspectratio(), 0.75f);
  EXPECT_EQ(generator.fullFrontalImageTargetWidth(), 0u);

  // Position 0 means that the message begins with this text; more may follow it. The words must
  // match letter for letter.
  EXPECT_EQ(figFailureOf([&] { generator.setTokenImageEyeDistance(90); }).find("EyeDistance must be a muliplicator of 60: 90"),
            0u);
  // Zero passes the multiple-of-60 rule and is accepted, while 90 is refused.
  EXPECT_EQ(figFailureOf([&] { generator.setTokenImageEyeDistance(0); }), "<no exception>");
  generator.setImageTypeAndStandard(kqiso::fullFrontalC, kqiso::ansi385_2004C);
  EXPECT_EQ(generator.standard(), kqiso::ansi385_2004C);
}

// A configuration without the script key fails init and keeps the earlier generator with its settings.
TEST_F(FaceImageGeneratorTest, MissingScriptKeyFailsInitAndKeepsTheEarlierGenerator) {
  FaceImageGenerator generator;
  ASSERT_TRUE(generator.init());
  // Moves the ratio off its default of 0.75, so that the last check can tell the kept generator
  // from a new one.
  generator.setFullFrontalAspectratio(0.8f);
  configure(false);
  unsigned code = 0;
  // rfind with position 0 can match only at the start of the text, so this is a prefix test.
  EXPECT_EQ(figFailureOf([&] { generator.init(); }, &code).rfind("kqxcp caught: Initialization Exception Key not found", 0),
            0u);
  EXPECT_EQ(code, kqxcp::Exception::noCodeC);
  // Reading the ratio also shows that the generator still counts as initialised after the failed
  // call; otherwise this getter would throw.
  EXPECT_FLOAT_EQ(generator.fullFrontalAspectratio(), 0.8f);
}

TEST_F(FaceImageGeneratorTest, OperationsRefuseUninitialised) {
  configure(false);
  FaceImageGenerator generator;
  // A failed first init() must leave the object as uninitialised as one on which init() was never
  // called.
  EXPECT_THROW(generator.init(), kqxcp::Exception);
  wtimg::Roi region;
  const auto token = kqiso::tokenFrontalC;
  // Setters, getters and image operations are all held as callables, so one loop can demand the
  // same message and code from each. A new public operation that needs init() belongs in this
  // list.
  const std::vector<std::function<void()>> operations = {
      [&] { generator.performImageChecks(record); },
      [&] { generator.createStandardImage(record, token); },
      [&] { generator.calculateCropCoordinates(record, token, region); },
      [&] { generator.setImageTypeAndStandard(token, kqiso::iso19794_5C); },
      [&] { generator.standard(); },
      [&] { generator.setImageDataType(kqiso::jpegC); },
      [&] { generator.setFullFrontalAspectratio(0.8f); },
      [&] { generator.fullFrontalAspectratio(); },
      [&] { generator.setFullFrontalMaxDestWidthToEyeDistRatio(4.0f); },
      [&] { generator.fullFrontalMaxDestWidthToEyeDistRatio(); },
      [&] { generator.setFullFrontalImageTargetWidth(300); },
      [&] { generator.fullFrontalImageTargetWidth(); },
      [&] { generator.setTokenImageEyeDistance(60); },
      [&] { generator.setMaxImageSize(0); },
  };
  for (std::size_t i = 0; i < operations.size(); ++i) {
    // Set back to 0 for each operation, so a code left by the previous one cannot hide a call that
    // did not throw.
    unsigned code = 0;
    EXPECT_EQ(figFailureOf(operations[i], &code), "Object is not Initialized") << i;
    EXPECT_EQ(code, 11001u) << i;
  }
  // The refusal has to come before a result or an image is allocated, so the record is still empty
  // after all the calls.
  EXPECT_EQ(record.inputQualityResultPtrM, nullptr);
  EXPECT_EQ(record.outputImagePtrM, nullptr);
}

// Which section each profile runs and the mouth point it sees: placed one
// eye distance below the eyes' midpoint for either landmark order.
TEST_F(FaceImageGeneratorTest, ProfilesRunTheirChecksWithTheMouthBelowTheEyes) {
  // The derived class makes the check function callable directly, with an image, a profile and
  // landmarks, and without a record.
  CheckingGenerator generator;
  ASSERT_TRUE(generator.init());
  struct Case {
    int profile;
    wtimg::Point2DT<int> right, left;
    const char* trace;
  };
  // Eyes at x 100 and 160 on y 100 have their midpoint at (130,100) and lie 60 apart, which puts
  // the mouth at (130,160). The case with (161,101) has its midpoint at (130.5,100.5) and a
  // distance of about 61, so the expected (130,162) pins the rounding of halves.
  const Case cases[] = {
      {21, {160, 100}, {100, 100}, "tokenGeometryChecks(130,160);"},
      {21, {100, 100}, {160, 100}, "tokenGeometryChecks(130,160);"},
      {23, {161, 101}, {100, 100}, "tokenCandidateBasicChecks(130,162);"},
      {31, {160, 100}, {100, 100}, "fullFrontalGeometryChecks(130,160);"},
      {33, {160, 100}, {100, 100}, "fullFrontalCandidateBasicChecks(130,160);"},
      {34, {160, 100}, {100, 100}, "fullFrontalWenzA(130,160);"},
  };
  std::vector<unsigned char> pixels(320 * 240, 128);
  const wtimg::ByteImage image(320, 240, 0, 1, pixels.data(), wtimg::UnitResolution(0), 0, 0);
  for (const Case& c : cases) {
    const wtimg::LandmarkList list = eyes(c.right, c.left);
    wtcva::QualityResultStruct result;
    // The trace is a file-level string that the probes only append to, so it must be emptied
    // before each case.
    probeTraceS.clear();
    // Comparing the text instead of using EXPECT_NO_THROW prints the exception's message when a
    // case fails.
    ASSERT_EQ(figFailureOf([&] {
                generator.performImageChecks_internal(&image, wtcva::QualityProfile(c.profile), &list, &result);
              }),
              "<no exception>");
    EXPECT_EQ(probeTraceS, c.trace) << c.profile;
    EXPECT_EQ(list.size(), 2u) << "the caller's list gains no mouth";
  }
}

// Profiles 0 to 3 neither check nor read landmarks; 4, 5 and the other
// traits' profiles check nothing. Each call gives a new, empty result.
TEST_F(FaceImageGeneratorTest, OtherProfilesGiveAnEmptyResult) {
  FaceImageGenerator generator;
  ASSERT_TRUE(generator.init());
  std::vector<unsigned char> pixels(64 * 64, 128);
  wtimg::ByteImage image(64, 64, 0, 1, pixels.data(), wtimg::UnitResolution(0), 0, 0);
  const wtimg::LandmarkList list = eyes({40, 30}, {20, 30});
  record.inputImagePtrM = &image;
  for (int profile : {0, 2, 3, 4, 5, 100, 200}) {
    // Profiles up to 3 get no landmarks at all, so a check that tried to use them would show up.
    // The higher ones get a valid pair and still must not run a section.
    record.inputLandmarksPtrM = profile <= 3 ? nullptr : const_cast<wtimg::LandmarkList*>(&list);
    record.inputQualityProfileM = wtcva::QualityProfile(profile);
    // Holds the address of the previous profile's result. It is null in the first round, where
    // there is nothing to compare with.
    const wtcva::QualityResultStruct* before = record.inputQualityResultPtrM;
    probeTraceS.clear();
    generator.performImageChecks(record);
    ASSERT_NE(record.inputQualityResultPtrM, nullptr) << profile;
    if (before != nullptr) {
      EXPECT_NE(record.inputQualityResultPtrM, before) << profile;
    }
    EXPECT_TRUE(record.inputQualityResultPtrM->qualityResultsM.empty()) << profile;
    EXPECT_EQ(probeTraceS, "") << profile;
  }
  // The image and the list are locals of this test, so the record, which outlives the test body,
  // must not keep pointing at them.
  record.inputImagePtrM = nullptr;
  record.inputLandmarksPtrM = nullptr;
}

}  // namespace

namespace {

const fs::path pivPhotoC = platform::testsupport::sampleData("face/nist_an2k_samples/piv_mannequin_480x640.jpg");

using facetest::loadPhoto;

using facetest::detectEyes;

TEST_F(FaceImageGeneratorTest, PivMannequinTokenImageAndCrops) {
  SKIP_WITHOUT_SAMPLE_DATA(pivPhotoC);
  const std::unique_ptr<wtimg::Image> photo = loadPhoto(pivPhotoC);
  ASSERT_NE(photo, nullptr) << "not readable: " << pivPhotoC;
  wtimg::Point2DT<int> left, right;
  // Fails the test instead of skipping it: once the photo is there, its eyes must be found. The
  // positions are passed on with the right eye first.
  ASSERT_TRUE(detectEyes(*photo, left, right));
  wtimg::LandmarkList landmarks = eyes(right, left);
  FaceImageGenerator generator;
  ASSERT_TRUE(generator.init());
  record.inputImagePtrM = photo.get();
  record.inputLandmarksPtrM = &landmarks;
  // Checks are switched off for both input and output, so the test depends only on the image and
  // crop commands.
  record.inputQualityProfileM = wtcva::qualityProfileNoChecks;
  record.outputQualityProfileM = wtcva::qualityProfileNoChecks;

  generator.createStandardImage(record, kqiso::tokenFrontalC);
  ASSERT_NE(record.outputImagePtrM, nullptr);
  EXPECT_EQ(record.outputImagePtrM->width(), 240u);
  EXPECT_EQ(record.outputImagePtrM->height(), 320u);
  ASSERT_NE(record.outputLandmarksPtrM, nullptr);
  const wtimg::Landmark tokenLeft = record.outputLandmarksPtrM->landmark(wtimg::Landmark::leftEyeCenterC);
  const wtimg::Landmark tokenRight = record.outputLandmarksPtrM->landmark(wtimg::Landmark::rightEyeCenterC);
  ASSERT_TRUE(tokenLeft.isValid() && tokenRight.isValid());
  EXPECT_NEAR(tokenLeft.position().x, 89, 1);
  EXPECT_NEAR(tokenLeft.position().y, 144, 1);
  EXPECT_NEAR(tokenRight.position().x, 149, 1);
  EXPECT_NEAR(tokenRight.position().y, 144, 1);
  // A result object is delivered even though the output profile asks for no checks.
  ASSERT_NE(record.outputQualityResultPtrM, nullptr);
  // Kept so that the crop call below can be shown to leave this very object in place, not merely
  // an image of the same size.
  wtimg::Image* firstImage = record.outputImagePtrM;

  // Type 0: the whole image, the input points as output landmarks.
  wtimg::Roi region;
  generator.calculateCropCoordinates(record, kqiso::basicC, region);
  EXPECT_EQ(region, wtimg::Roi(0, 0, photo->width(), photo->height()));
  // The landmarks now hold the input position and no longer the token position from the call
  // before, so the crop call has replaced them.
  EXPECT_EQ(record.outputLandmarksPtrM->landmark(wtimg::Landmark::leftEyeCenterC).position(), left);
  EXPECT_EQ(record.outputImagePtrM, firstImage) << "the crop leaves the output image alone";

  // The token crop lies around the eyes and keeps the token's proportions.
  generator.calculateCropCoordinates(record, kqiso::tokenFrontalC, region);
  // The region is measured in pixels of the input photo, so its size depends on the photo. Only
  // the proportion of 4 to 3 is fixed, with room for whole-pixel rounding.
  EXPECT_NEAR(double(region.height()) / double(region.width()), 320.0 / 240.0, 0.02);
  record.inputImagePtrM = nullptr;
  record.inputLandmarksPtrM = nullptr;
}

// Seeded landmark lists and profiles: each call succeeds or fails with a
// framework exception, and the caller's list is never changed.
TEST_F(FaceImageGeneratorTest, RandomLandmarksAndProfilesFailCleanly) {
  CheckingGenerator generator;
  ASSERT_TRUE(generator.init());
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(8408);
  std::vector<unsigned char> pixels(160 * 120, 100);
  const wtimg::ByteImage image(160, 120, 0, 1, pixels.data(), wtimg::UnitResolution(0), 0, 0);
  // The list mixes profiles that have a check section with others that have none, and includes a
  // negative number. The draw below uses random() % 15, so that number must change together with
  // the length of this list.
  const int profiles[] = {0, 1, 4, 20, 21, 22, 23, 30, 31, 32, 33, 34, 35, 100, -7};
  for (int round = 0; round < 80; ++round) {
    wtimg::LandmarkList list;
    // Between none and three landmarks, so a round may lack an eye or hold the same type twice.
    for (int i = int(random() % 4); i > 0; --i) {
      const wtimg::Landmark::Type types[] = {193, 194, 197, 2049};
      // Coordinates run from -200 to 399 on an image of 160 by 120, so many points lie outside the
      // frame.
      list.push_back(wtimg::Landmark(types[random() % 4], {int(random() % 600) - 200, int(random() % 600) - 200}));
    }
    const std::size_t size = list.size();
    wtcva::QualityResultStruct result;
    // Only framework exceptions are accepted here; another type escapes the handler and fails the
    // test.
    try {
      generator.performImageChecks_internal(&image, wtcva::QualityProfile(profiles[random() % 15]), &list, &result);
    } catch (const kqxcp::Exception&) {
    }
    EXPECT_EQ(list.size(), size);
  }
}

// The station's portrait script with the face module's own commands: token
// and full-frontal images of the PIV mannequin, and every check section present.
TEST_F(FaceImageGeneratorTest, StationPortraitScriptMakesBothPortraits) {
  SKIP_WITHOUT_SAMPLE_DATA(pivPhotoC);
  const std::unique_ptr<wtimg::Image> photo = loadPhoto(pivPhotoC);
  ASSERT_NE(photo, nullptr) << "not readable: " << pivPhotoC;
  wtimg::Point2DT<int> left, right;
  ASSERT_TRUE(detectEyes(*photo, left, right));
  wtimg::LandmarkList landmarks = eyes(right, left);
  // The fixture's own configuration goes first, for the reason given by the order in configure().
  // The generator below then loads the station's script in place of the test script.
  config.reset();
  config = std::make_unique<gallerytest::ScopedConfiguration>(std::string("[ISO_IMAGE_GENERATION]\nXmlFile=") +
                                                              STATION_SCRIPTS_DIR + "/portrait.xml\n");
  FaceImageGenerator generator;
  ASSERT_EQ(figFailureOf([&] { generator.init(); }), "<no exception>");
  record.inputImagePtrM = photo.get();
  record.inputLandmarksPtrM = &landmarks;

  ASSERT_EQ(figFailureOf([&] { generator.createStandardImage(record, kqiso::tokenFrontalC); }), "<no exception>");
  ASSERT_NE(record.outputImagePtrM, nullptr);
  EXPECT_EQ(record.outputImagePtrM->width(), 240u);
  EXPECT_EQ(record.outputImagePtrM->height(), 320u);
  // Releases the token outputs, so that a non-null image after the next call can only be the
  // full-frontal one.
  clear(record);

  ASSERT_EQ(figFailureOf([&] { generator.createStandardImage(record, kqiso::fullFrontalC); }), "<no exception>");
  ASSERT_NE(record.outputImagePtrM, nullptr);
  // 0.75 is the aspect ratio that init() sets by default, and this test does not change it. The
  // tolerance covers whole-pixel sizes.
  EXPECT_NEAR(double(record.outputImagePtrM->width()) / double(record.outputImagePtrM->height()), 0.75, 0.01);
  const wtimg::Landmark portraitLeft = record.outputLandmarksPtrM->landmark(wtimg::Landmark::leftEyeCenterC);
  const wtimg::Landmark portraitRight = record.outputLandmarksPtrM->landmark(wtimg::Landmark::rightEyeCenterC);
  ASSERT_TRUE(portraitLeft.isValid() && portraitRight.isValid());
  // Eyes between 50 % and 70 % of the height from the bottom.
  const double eyeLine = 1.0 - double(portraitLeft.position().y) / double(record.outputImagePtrM->height());
  // Image rows count from the top, hence the subtraction from 1: an eye at row 160 of 400 gives
  // 0.6.
  EXPECT_GE(eyeLine, 0.5);
  EXPECT_LE(eyeLine, 0.7);
  wtimg::Roi region;
  generator.calculateCropCoordinates(record, kqiso::fullFrontalC, region);
  EXPECT_GT(region.width(), 0u);
  record.inputImagePtrM = nullptr;
  record.inputLandmarksPtrM = nullptr;

  // Each profile gets a fresh generator, so none depends on what an earlier one left in the script
  // engine. Only the absence of an exception is required; the results are not judged, since they
  // depend on the photo.
  for (int profile : {20, 21, 22, 23, 30, 31, 32, 33, 34}) {
    CheckingGenerator checking;
    ASSERT_TRUE(checking.init());
    wtcva::QualityResultStruct result;
    EXPECT_EQ(figFailureOf([&] {
                checking.performImageChecks_internal(photo.get(), wtcva::QualityProfile(profile), &landmarks, &result);
              }),
              "<no exception>")
        << profile;
  }
}

}  // namespace
