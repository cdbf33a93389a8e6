// Mistakes an integrator makes in the first week, through the flat C
// interface with the shipped configuration of the installed client folder
// (the examples' install step makes it): each call returns false with a code
// of the error table and a text that names the cause. The images are the
// shared sample data.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"
#include "CorvanaBridgeConstants.h"

#include "PrintFamily.h"
#include "platform/testsupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace wronginputs {
namespace {

namespace fs = std::filesystem;
using bridgetest::lastError;
using testing::HasSubstr;

const fs::path clientFolderC = STATION_CLIENT_DIR;
const fs::path cardC = "fingerprint/nist_an2k_samples/tpcard_extracted";

fs::path sample(const fs::path& relativeA) { return platform::testsupport::sampleData(relativeA); }

// What a refused call must leave in its handle.
struct Refusal {
  int code;
  std::string fragment;
};

void expectRefused(bool returnedA, const void* handleA, const Refusal& expectedA) {
  EXPECT_FALSE(returnedA);
  const auto [code, text] = lastError(handleA);
  EXPECT_EQ(code, expectedA.code) << text;
  EXPECT_THAT(text, HasSubstr(expectedA.fragment));
}

// An 8-bit grey image, rows top down.
struct Grey {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// The grey pixels of an image file, read through the C interface; empty when
// it cannot be read.
Grey greyOf(const fs::path& fileA) {
  CvbImageHandle image = cvbCreateImage();
  Grey grey;
  CvbBlobHandle blob = nullptr;
  if (cvbImageRead(image, fileA.c_str()) && cvbImageGetWidth(image, &grey.width) &&
      cvbImageGetHeight(image, &grey.height) && cvbImageGetGrayscaleBlob(image, &blob)) {
    const std::string bytes = bridgetest::blobBytes(blob);
    grey.pixels.assign(bytes.begin(), bytes.end());
  }
  cvbDestroyBlob(&blob);
  cvbDestroyImage(&image);
  return grey;
}

// greyA turned by degreesA (clockwise on screen) in the middle of a white
// frame that holds all of it with marginA to spare on every side.
Grey turned(const Grey& greyA, double degreesA, int marginA) {
  slap_testing::GreyImage copy = slap_testing::turnedOnWhite({greyA.width, greyA.height, greyA.pixels}, degreesA, marginA);
  return {copy.width, copy.height, std::move(copy.pixels)};
}

// The creators of the shipped template-generation sections, made once for
// the whole suite (the face one loads its scripts and detector).
class WrongInputsTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!fs::exists(clientFolderC / "config/6_0/Corvana.dat")) return;
    ::setenv("STATION_SCRIPTS", (clientFolderC / "scripts").c_str(), 1);
    // Eight query attributes per record, as the examples use, before the
    // first gallery opens.
    if (!cvbSetGlobalConfigurationPath(clientFolderC.c_str()) || !cvbSetQueryLanguageSize(8)) {
      setUpFailureS = "the client folder's configuration or the query language size was refused";
      return;
    }
    for (auto& [creator, section] : {std::pair(&faceS, "face"), std::pair(&fingerS, "fingerprint"),
                                     std::pair(&irisS, "iris")}) {
      *creator = cvbCreateTemplateCreator();
      if (!cvbTemplateCreatorInitString(*creator, section)) {
        setUpFailureS += std::string(section) + ": " + lastError(*creator).second + "\n";
      }
    }
  }
  static void TearDownTestSuite() {
    for (CvbTemplateCreatorHandle* creator : {&faceS, &fingerS, &irisS}) cvbDestroyTemplateCreator(creator);
  }
  void SetUp() override {
    if (!fs::exists(clientFolderC / "config/6_0/Corvana.dat"))
      GTEST_SKIP() << "no installed client folder at " << clientFolderC << " (ctest installs it: examples_install)";
    ASSERT_EQ(setUpFailureS, "");
    SKIP_WITHOUT_SAMPLE_DATA(sample(cardC));
  }

  // One image file with its descriptor through creatorA into recordA; the
  // call's return.
  static bool create(CvbTemplateCreatorHandle creatorA, const fs::path& imageA, int modalityA, int instanceA,
                     int impressionA, CvbIdRecordHandle recordA, int* statusA = nullptr) {
    CvbImageHandle image = cvbCreateImage();
    EXPECT_TRUE(cvbImageRead(image, imageA.c_str())) << imageA << ": " << lastError(image).second;
    return createFrom(creatorA, image, modalityA, instanceA, impressionA, recordA, statusA);
  }

  // A grey image at 500 ppi through the fingerprint creator into recordA.
  static bool createFinger(const Grey& greyA, int instanceA, CvbIdRecordHandle recordA) {
    CvbImageHandle image = cvbCreateImage();
    EXPECT_TRUE(cvbImageLoadRaw(image, greyA.pixels.data(), greyA.width, greyA.height, 0, 0))
        << lastError(image).second;
    return createFrom(fingerS, image, CVB_MODALITY_FINGERPRINT, instanceA, CVB_IMPRESSION_NONLIVE_ROLLED, recordA,
                      nullptr);
  }

  // imageA, which the collection takes over, with its descriptor.
  static bool createFrom(CvbTemplateCreatorHandle creatorA, CvbImageHandle imageA, int modalityA, int instanceA,
                         int impressionA, CvbIdRecordHandle recordA, int* statusA) {
    CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(descriptor, modalityA);
    cvbImageDescriptorSetInstance(descriptor, instanceA);
    if (modalityA == CVB_MODALITY_FINGERPRINT) {
      cvbImageDescriptorSetImpressionType(descriptor, impressionA);
      cvbImageDescriptorSetDPI(descriptor, 500);
    }
    CvbImageCollectionHandle collection = cvbCreateImageCollection();
    EXPECT_TRUE(cvbImageCollectionAddImage(collection, 1, &imageA, &descriptor));
    const bool made = cvbTemplateCreatorCreateTemplates(creatorA, collection, CVB_CREATION_GALLERY_AND_PROBE, recordA,
                                                        1, 1);
    // The collection took the image and the descriptor over.
    CvbImageDescriptorHandle filed = nullptr;
    EXPECT_TRUE(cvbImageCollectionGetImageDescriptor(collection, modalityA, instanceA, 1, &filed));
    if (statusA != nullptr) *statusA = bridgetest::statusOf(filed);
    cvbDestroyImageDescriptor(&filed);
    cvbDestroyImageCollection(&collection);
    return made;
  }

  static CvbTemplateCreatorHandle faceS, fingerS, irisS;
  static std::string setUpFailureS;
};

CvbTemplateCreatorHandle WrongInputsTest::faceS = nullptr;
CvbTemplateCreatorHandle WrongInputsTest::fingerS = nullptr;
CvbTemplateCreatorHandle WrongInputsTest::irisS = nullptr;
std::string WrongInputsTest::setUpFailureS;

// An image of another modality or impression than the creator and the
// descriptor say is refused, and the record stays empty.
TEST_F(WrongInputsTest, ImagesOfAnotherKindAreRefused) {
  const fs::path photo = sample("face/meds_ii/S001-01-t10_01.jpg");
  const fs::path eye = sample("iris/worldcoin_open_iris/anonymized.png");
  struct Case {
    const char* name;
    CvbTemplateCreatorHandle creator;
    fs::path image;
    int modality, instance, impression;
    Refusal refusal;
  };
  const Case cases[] = {
      {"iris image as a fingerprint", fingerS, eye, CVB_MODALITY_FINGERPRINT, CVB_INSTANCE_FINGER_RIGHT_INDEX,
       CVB_IMPRESSION_LIVE_PLAIN, {100, "No fingerprint was found in the image: the finger engine rates its ridges"}},
      {"four-finger slap as one rolled index", fingerS, sample(cardC / "fgp13_R_four_finger_slap.wsq"),
       CVB_MODALITY_FINGERPRINT, CVB_INSTANCE_FINGER_RIGHT_INDEX, CVB_IMPRESSION_NONLIVE_ROLLED,
       {100, "The image holds 4 fingerprints side by side (a slap), but the descriptor names one finger"}},
      {"face photo through the iris creator", irisS, photo, CVB_MODALITY_IRIS, CVB_INSTANCE_IRIS_LEFT, 0,
       {100, "The image shows a face, not an eye: the face detector finds 1 in it"}},
      {"right slap through the iris creator", irisS, sample(cardC / "fgp13_R_four_finger_slap.wsq"),
       CVB_MODALITY_IRIS, CVB_INSTANCE_IRIS_LEFT, 0, {100, "No iris was found"}},
      {"left slap through the iris creator", irisS, sample(cardC / "fgp14_L_four_finger_slap.wsq"),
       CVB_MODALITY_IRIS, CVB_INSTANCE_IRIS_RIGHT, 0, {100, "No iris was found"}},
      {"rolled print through the iris creator", irisS, sample(cardC / "fgp01_R_thumb_rolled.wsq"),
       CVB_MODALITY_IRIS, CVB_INSTANCE_IRIS_LEFT, 0, {100, "No iris was found"}},
      {"face descriptor to the finger creator", fingerS, photo, CVB_MODALITY_FACE, CVB_INSTANCE_FACE_FRONTAL, 0,
       {1, "The image descriptor's modality face is not the template creator's: it was initialised for fingerprint."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CvbIdRecordHandle record = cvbCreateIdRecord();
    int status = -1;
    expectRefused(create(c.creator, c.image, c.modality, c.instance, c.impression, record, &status), c.creator,
                  c.refusal);
    EXPECT_EQ(status, 2) << "the descriptor says failed";
    int samples = -1;
    EXPECT_TRUE(cvbIdRecordGetNumberOfSamples(record, CVB_MODALITY_ANY, CVB_INSTANCE_ANY, &samples));
    EXPECT_EQ(samples, 0);
    cvbDestroyIdRecord(&record);
  }
}

// The refusals leave the right kinds alone: single prints of the card (one
// of them a thumb 1.6 inches wide) and the eye image make their templates.
TEST_F(WrongInputsTest, ImagesOfTheirOwnKindStillMakeTemplates) {
  struct Case {
    CvbTemplateCreatorHandle creator;
    fs::path image;
    int modality, instance, impression;
  };
  const Case cases[] = {
      {fingerS, sample(cardC / "fgp02_R_index_rolled.wsq"), CVB_MODALITY_FINGERPRINT, CVB_INSTANCE_FINGER_RIGHT_INDEX,
       CVB_IMPRESSION_NONLIVE_ROLLED},
      {fingerS, sample(cardC / "fgp01_R_thumb_rolled.wsq"), CVB_MODALITY_FINGERPRINT, CVB_INSTANCE_FINGER_RIGHT_THUMB,
       CVB_IMPRESSION_NONLIVE_ROLLED},
      {fingerS, sample(cardC / "fgp11_R_thumb_plain.wsq"), CVB_MODALITY_FINGERPRINT,
       CVB_INSTANCE_FINGER_PLAIN_RIGHT_THUMB, CVB_IMPRESSION_NONLIVE_PLAIN},
      {irisS, sample("iris/worldcoin_open_iris/anonymized.png"), CVB_MODALITY_IRIS, CVB_INSTANCE_IRIS_LEFT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.filename().string());
    CvbIdRecordHandle record = cvbCreateIdRecord();
    EXPECT_TRUE(create(c.creator, c.image, c.modality, c.instance, c.impression, record)) << lastError(c.creator).second;
    int samples = 0;
    // A plain thumb is kept under its thumb's instance.
    EXPECT_TRUE(cvbIdRecordGetNumberOfSamples(record, c.modality, CVB_INSTANCE_ANY, &samples));
    EXPECT_EQ(samples, 1);
    cvbDestroyIdRecord(&record);
  }
}

// A single rolled print in a white frame wider than 1.7 inches, upright or
// turned up to 30 degrees, is still one finger: the card's rolled thumb and
// index make their templates, while the card's two slaps in the same frames
// are still refused as slaps.
TEST_F(WrongInputsTest, TurnedRolledPrintsMakeTemplatesAndTurnedSlapsStayRefused) {
  constexpr int marginC = 60;
  struct Print {
    const char* file;
    int instance;
  };
  const Print rolled[] = {{"fgp01_R_thumb_rolled.wsq", CVB_INSTANCE_FINGER_RIGHT_THUMB},
                          {"fgp02_R_index_rolled.wsq", CVB_INSTANCE_FINGER_RIGHT_INDEX}};
  for (const Print& print : rolled) {
    const Grey grey = greyOf(sample(cardC / print.file));
    ASSERT_GT(grey.width, 0) << print.file;
    for (int degrees : {-30, -15, 0, 15, 30}) {
      SCOPED_TRACE(std::string(print.file) + " turned " + std::to_string(degrees));
      CvbIdRecordHandle record = cvbCreateIdRecord();
      EXPECT_TRUE(createFinger(turned(grey, degrees, marginC), print.instance, record))
          << lastError(fingerS).second;
      int samples = 0;
      EXPECT_TRUE(cvbIdRecordGetNumberOfSamples(record, CVB_MODALITY_FINGERPRINT, CVB_INSTANCE_ANY, &samples));
      EXPECT_EQ(samples, 1);
      cvbDestroyIdRecord(&record);
    }
  }
  for (const char* slap : {"fgp13_R_four_finger_slap.wsq", "fgp14_L_four_finger_slap.wsq"}) {
    const Grey grey = greyOf(sample(cardC / slap));
    ASSERT_GT(grey.width, 0) << slap;
    for (int degrees : {0, -15, 15, -30, 30}) {
      SCOPED_TRACE(std::string(slap) + " turned " + std::to_string(degrees));
      CvbIdRecordHandle record = cvbCreateIdRecord();
      expectRefused(createFinger(turned(grey, degrees, marginC), CVB_INSTANCE_FINGER_RIGHT_INDEX, record),
                    fingerS, {100, "fingerprints side by side (a slap), but the descriptor names one finger"});
      cvbDestroyIdRecord(&record);
    }
  }
}

// Every single print of the shared data, turned on a white canvas as wide as
// a slap with a live scanner's noise over the whole image, makes its
// template; every slap, turned and noisy alike, is still refused as a slap.
// Copies as PrintFamily.h makes them (PRINT_FAMILY_FULL=1: every copy of
// the sweep).
TEST_F(WrongInputsTest, TurnedNoisySinglePrintsMakeTemplatesAndSlapsStayRefused) {
  const std::vector<slap_testing::FamilyPrint> prints = slap_testing::familyPrints();
  ASSERT_FALSE(prints.empty());
  int singles = 0, refusedSingles = 0, slaps = 0, takenSlaps = 0;
  for (std::size_t i = 0; i < prints.size(); ++i) {
    const slap_testing::FamilyPrint& print = prints[i];
    for (const slap_testing::Copy& c : slap_testing::copiesOf(i)) {
      const slap_testing::GreyImage copy = slap_testing::copyOf(print.image, c, i);
      SCOPED_TRACE(print.name + " turned " + std::to_string(c.degrees) + " sigma " + std::to_string(c.sigma));
      CvbIdRecordHandle record = cvbCreateIdRecord();
      const bool made = createFinger({copy.width, copy.height, copy.pixels}, CVB_INSTANCE_FINGER_RIGHT_INDEX, record);
      if (print.fingers == 1) {
        ++singles;
        refusedSingles += !made;
        EXPECT_TRUE(made) << lastError(fingerS).second;
        int samples = 0;
        EXPECT_TRUE(cvbIdRecordGetNumberOfSamples(record, CVB_MODALITY_FINGERPRINT, CVB_INSTANCE_ANY, &samples));
        EXPECT_EQ(samples, made ? 1 : 0);
      } else {
        ++slaps;
        takenSlaps += made;
        expectRefused(made, fingerS, {100, "fingerprints side by side (a slap), but the descriptor names one finger"});
      }
      cvbDestroyIdRecord(&record);
    }
  }
  std::printf("single prints refused: %d of %d; slaps taken for one finger: %d of %d\n", refusedSingles, singles,
              takenSlaps, slaps);
}

// A face record is refused by the fingerprint storage, which then still
// holds no record.
TEST_F(WrongInputsTest, AFaceRecordIsRefusedByTheFingerprintStorage) {
  platform::testsupport::TempDir gallery;
  CvbIdRecordHandle face = cvbCreateIdRecord();
  ASSERT_TRUE(create(faceS, sample("face/meds_ii/S001-01-t10_01.jpg"), CVB_MODALITY_FACE, CVB_INSTANCE_FACE_FRONTAL,
                     0, face))
      << lastError(faceS).second;
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "fingerprint", gallery.path().c_str(), 0)) << lastError(matcher).second;
  expectRefused(cvbTemplateMatcherAdd(matcher, face, nullptr), matcher,
                {1, "The record holds no templates the storage keeps: storage 'fingerprint' keeps fingerprint "
                    "templates, the record holds face templates."});
  unsigned count = 99;
  EXPECT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count));
  EXPECT_EQ(count, 0u);
  cvbDestroyTemplateMatcher(&matcher);
  cvbDestroyIdRecord(&face);
}

// Quality profiles that name no set of checks are refused where they are set.
TEST_F(WrongInputsTest, UndefinedQualityProfilesAreRefused) {
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  for (int profile : {6, 19, 24, 25, 26, 27, 28, 29, 35, -1}) {
    SCOPED_TRACE(profile);
    expectRefused(cvbImageDescriptorSetQualityProfile(descriptor, profile), descriptor,
                  {3, "Quality profile " + std::to_string(profile) + " is not defined"});
    int kept = -1;
    EXPECT_TRUE(cvbImageDescriptorGetQualityProfile(descriptor, &kept));
    EXPECT_EQ(kept, 0) << "the earlier profile stays";
  }
  for (int profile : {0, 5, 20, 34, 100, 200, 201}) EXPECT_TRUE(cvbImageDescriptorSetQualityProfile(descriptor, profile));
  cvbDestroyImageDescriptor(&descriptor);
}

// A face standard image creator with a booking photo and its face
// descriptor, for the standard image creator's refusals.
class StandardImageInputs : public WrongInputsTest {
protected:
  void SetUp() override {
    WrongInputsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(cvbStandardImageCreatorInit(creator, CVB_MODALITY_FACE)) << lastError(creator).second;
    ASSERT_TRUE(cvbImageRead(image, sample("face/meds_ii/S001-01-t10_01.jpg").c_str()));
    cvbImageDescriptorSetModality(descriptor, CVB_MODALITY_FACE);
  }
  void TearDown() override {
    cvbDestroyImageDescriptor(&descriptor);
    cvbDestroyImage(&image);
    cvbDestroyStandardImageCreator(&creator);
  }
  CvbStandardImageCreatorHandle creator = cvbCreateStandardImageCreator();
  CvbImageHandle image = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
};

// The image checks of the standard image creator refuse a profile that has
// no portrait checks instead of reporting none as passed.
TEST_F(StandardImageInputs, ImageChecksRefuseProfilesWithoutPortraitChecks) {
  ASSERT_TRUE(cvbTemplateCreatorFindLandmarks(faceS, image, descriptor)) << lastError(faceS).second;
  for (int profile : {0, 1, 2, 3, 4, 5, 100, 200, 201}) {
    SCOPED_TRACE(profile);
    ASSERT_TRUE(cvbImageDescriptorSetQualityProfile(descriptor, profile));
    expectRefused(cvbStandardImageCreatorPerformImageChecks(creator, image, descriptor), creator,
                  {3, "Quality profile " + std::to_string(profile) + " has no portrait checks"});
  }
  ASSERT_TRUE(cvbImageDescriptorSetQualityProfile(descriptor, CVB_QUALITY_PROFILE_FULL_FRONTAL_CHECKS));
  EXPECT_TRUE(cvbStandardImageCreatorPerformImageChecks(creator, image, descriptor)) << lastError(creator).second;
  CvbQualityHandle quality = nullptr;
  ASSERT_TRUE(cvbImageDescriptorGetQuality(descriptor, &quality));
  int applied = 0;
  EXPECT_TRUE(cvbQualityGetNumberOfAppliedQualityChecks(quality, &applied));
  EXPECT_GT(applied, 0);
  cvbDestroyQuality(&quality);
}

// The facelikeness check of profile 5 cannot be measured without its trained
// data: the result lists it as a failed check that says so, so the failed
// verdict has a failed check.
TEST_F(WrongInputsTest, ProfileFiveNamesTheCheckItCouldNotMeasure) {
  CvbImageHandle image = cvbCreateImage();
  ASSERT_TRUE(cvbImageRead(image, sample("face/meds_ii/S001-01-t10_01.jpg").c_str()));
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, CVB_MODALITY_FACE);
  cvbImageDescriptorSetInstance(descriptor, CVB_INSTANCE_FACE_FRONTAL);
  ASSERT_TRUE(cvbImageDescriptorSetQualityProfile(descriptor, CVB_QUALITY_PROFILE_NUVX_B));
  ASSERT_TRUE(cvbTemplateCreatorFindLandmarks(faceS, image, descriptor)) << lastError(faceS).second;
  CvbQualityHandle quality = nullptr;
  ASSERT_TRUE(cvbImageDescriptorGetQuality(descriptor, &quality));
  float overall = -1;
  bool passed = true;
  EXPECT_TRUE(cvbQualityGetOverallQualityResult(quality, &overall, &passed));
  EXPECT_FALSE(passed);
  int failed = 0;
  EXPECT_TRUE(cvbQualityGetNumberOfFailedQualityChecks(quality, &failed));
  EXPECT_GE(failed, 1) << "a failed verdict names a failed check";
  bool applied = false, facePassed = true;
  float value = -1, raw = -1;
  EXPECT_TRUE(cvbQualityGetRawQualityResult(quality, 41, &applied, &value, &raw, &facePassed));
  EXPECT_TRUE(applied);
  EXPECT_FALSE(facePassed);
  CvbBlobHandle csv = cvbCreateBlob();
  ASSERT_TRUE(cvbQualityGetCsvFormatedString(quality, 1, &csv));
  EXPECT_THAT(bridgetest::blobBytes(csv),
              HasSubstr("not measured: the facelikeness metric needs trained data of the face-quality library, "
                        "which is not available"));
  cvbDestroyBlob(&csv);
  cvbDestroyQuality(&quality);
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImage(&image);
}

// A grey PNG header of the given size with a valid CRC and a few data bytes.
std::string pngHeaderOf(std::uint32_t widthA, std::uint32_t heightA) {
  const auto chunk = [](const std::string& typeA, const std::string& dataA) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((dataA.size() >> shift) & 0xFF);
    const std::string body = typeA + dataA;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    bytes += body;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((crc >> shift) & 0xFF);
    return bytes;
  };
  std::string header;
  for (std::uint32_t value : {widthA, heightA})
    for (int shift = 24; shift >= 0; shift -= 8) header += char((value >> shift) & 0xFF);
  header += std::string("\x08\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", std::string(16, '\0')) +
         chunk("IEND", "");
}

// Texts that used to point elsewhere name the cause.
TEST_F(WrongInputsTest, TextsNameTheCause) {
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  for (const auto& [algorithm, fragment] : {std::pair(CVB_ALGORITHM_VFA, "VFA data not available"),
                                            std::pair(CVB_ALGORITHM_HGM_PYR, "hgm pyramid data not available")}) {
    SCOPED_TRACE(fragment);
    const int algorithms[] = {algorithm};
    EXPECT_FALSE(cvbTemplateCreatorInit(creator, CVB_MODALITY_FACE, CVB_CREATION_MODE_ACCURATE, algorithms, 1, 1));
    const auto [code, text] = lastError(creator);
    EXPECT_THAT(text, HasSubstr(fragment));
    EXPECT_THAT(text, HasSubstr("the configuration does not name it"));
    EXPECT_NE(code, 0);
  }
  cvbDestroyTemplateCreator(&creator);

  const std::string huge = pngHeaderOf(20000, 20000);
  CvbImageHandle image = cvbCreateImage();
  expectRefused(cvbImageReadMem(image, huge.data(), int(huge.size()), 0, 0), image,
                {6400, "the image is too large: 20000x20000 pixels, and at most 16384 pixels a side are read"});
  cvbDestroyImage(&image);

  // A fingerprint where an iris is expected: the localisation's result says
  // what it means.
  CvbIdRecordHandle record = cvbCreateIdRecord();
  expectRefused(create(irisS, sample(cardC / "fgp02_R_index_rolled.wsq"), CVB_MODALITY_IRIS, CVB_INSTANCE_IRIS_LEFT, 0,
                       record),
                irisS, {100, "No iris was found: no pupil and iris boundary could be localised in the image "
                             "(HalvekDLLEnrollImageOutputISO failed, error code: 5)"});
  cvbDestroyIdRecord(&record);

  // A face photo as a fingerprint: the finger engine's refusal carries the
  // place of the source file that raised it, not a made-up one.
  record = cvbCreateIdRecord();
  expectRefused(create(fingerS, sample("face/meds_ii/S001-01-t10_01.jpg"), CVB_MODALITY_FINGERPRINT,
                       CVB_INSTANCE_FINGER_RIGHT_INDEX, CVB_IMPRESSION_LIVE_PLAIN, record),
                fingerS, {100, "no usable fingerprint in the image"});
  EXPECT_THAT(lastError(fingerS).second, HasSubstr("src/enrol/FingerprintTemplateGenerator.cpp("));
  EXPECT_THAT(lastError(fingerS).second, testing::Not(HasSubstr("..\\")));
  cvbDestroyIdRecord(&record);
}

// Both eyes at one place: the standard image creator names the eyes.
TEST_F(StandardImageInputs, AStandardImageNeedsTwoEyes) {
  CvbLandmarkListHandle eyes = cvbCreateLandmarkListHandle();
  cvbLandmarkListAddFaceLandmark(eyes, 0, 0, 194);
  cvbLandmarkListAddFaceLandmark(eyes, 0, 0, 193);
  ASSERT_TRUE(cvbImageDescriptorSetManualLandmarkList(descriptor, &eyes));
  CvbImageHandle output = cvbCreateImage();
  CvbImageDescriptorHandle outputDescriptor = cvbCreateImageDescriptor();
  expectRefused(cvbStandardImageCreatorCreateStandardImage(creator, image, descriptor, output, outputDescriptor, 1),
                creator, {1, "Both eyes are at (0, 0): a standard image needs the left and the right eye centre"});
  cvbDestroyLandmarkListHandle(&eyes);
  cvbDestroyImageDescriptor(&outputDescriptor);
  cvbDestroyImage(&output);
}

}  // namespace
}  // namespace wronginputs
