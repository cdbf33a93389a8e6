// Template creators over the iris module with the sample eye: the collection
// walk's statuses, codes and texts when some images fail.
#include "BridgeTestSupport.h"

#include "CorvanaBridge.h"
#include "ImageCollectionStruct.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>
#include "platform/testsupport.h"

namespace {

using bridgetest::lastError;
using bridgetest::statusOf;
using testing::HasSubstr;

// Runs a template creator for irises over small collections built from one sample eye, and checks
// the return value, last error, statuses and record afterwards. A test initialises the creator,
// fills the collection through add and then makes the templates, either image by image or as a
// best shot. Creator, collection and record belong to the fixture, and so do the descriptor copies
// through which the tests see what became of each image. The threshold file outlives a single
// test, so TearDown writes it back without thresholds.
const std::filesystem::path sampleEyeC =
    platform::testsupport::sampleData("iris/worldcoin_open_iris/anonymized.png");

class TemplateCreatorIrisTest : public testing::Test {
protected:
  static void SetUpTestSuite() { bridgetest::useImageConfiguration(); }
  void SetUp() override {
    // Skipping here leaves out the test body only; TearDown still runs and releases the handles.
    SKIP_WITHOUT_SAMPLE_DATA(sampleEyeC);
  }
  void TearDown() override {
    for (CvbImageDescriptorHandle& descriptor : descriptors) cvbDestroyImageDescriptor(&descriptor);
    cvbDestroyTemplateCreator(&creator);
    cvbDestroyImageCollection(&collection);
    cvbDestroyIdRecord(&record);
    // Without this, the overallQuality=101 that one test writes would still be in the file for the
    // tests after it.
    platform::testsupport::writeFile(bridgetest::enrolmentQualityFile(), "[Thresholds]\n");
  }

  // The sample eye (mirrored, or a blank image of the given width) as the
  // left iris under sampleIdA.
  void add(uint64_t sampleIdA, int blankWidthA = 0, bool mirroredA = false) {
    CvbImageHandle image = cvbCreateImage();
    // Width 0 stands for the sample eye. Any other width gives an even grey image 480 high: add(2,
    // 20) loads 20 x 480 = 9600 pixels of value 200.
    if (blankWidthA == 0) {
      ASSERT_TRUE(cvbImageRead(image, sampleEyeC.c_str())) << lastError(image).second;
      ASSERT_TRUE(cvbImageConvertToGray(image));
      if (mirroredA) {
        CvbImageHandle mirrored = nullptr;
        ASSERT_TRUE(cvbImageMirror(image, &mirrored));
        // Mirroring delivers a second image, so the first is destroyed before its variable takes
        // over the new handle.
        cvbDestroyImage(&image);
        image = mirrored;
      }
    } else {
      std::vector<unsigned char> pixels(std::size_t(blankWidthA) * 480, 200);
      ASSERT_TRUE(cvbImageLoadRaw(image, pixels.data(), blankWidthA, 480, 0, 0));
    }
    CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(descriptor, 3);
    cvbImageDescriptorSetInstance(descriptor, 200);
    cvbImageDescriptorSetQualityProfile(descriptor, 100);
    ASSERT_TRUE(cvbImageCollectionAddImage(collection, sampleIdA, &image, &descriptor));
    CvbImageDescriptorHandle copy = nullptr;
    ASSERT_TRUE(cvbImageCollectionGetImageDescriptor(collection, 3, 200, sampleIdA, &copy));
    // Kept in the order of the add calls, so descriptors[1] is the second image whatever its
    // sample id.
    descriptors.push_back(copy);
  }
  int samples() {
    // Starts at -1 so that a getter that writes nothing cannot pass for a record with 0 samples.
    int count = -1;
    cvbIdRecordGetNumberOfSamples(record, 3, 200, &count);
    return count;
  }

  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbIdRecordHandle record = cvbCreateIdRecord();
  std::vector<CvbImageDescriptorHandle> descriptors;
};

TEST_F(TemplateCreatorIrisTest, TheSecondOfThreeImagesFailsAndTheOthersGoThrough) {
  ASSERT_TRUE(cvbTemplateCreatorInitString(creator, "irisSection")) << lastError(creator).second;
  add(1);
  add(2, 20);  // narrower than the smallest image size
  add(3);
  EXPECT_FALSE(cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, 41, 42));
  const auto [code, text] = lastError(creator);
  EXPECT_EQ(104, code);
  // First and last occurrence coincide, so the failure is reported once and not repeated for the
  // images around it.
  EXPECT_EQ(text.find("Template creation error at image with sampleId ("),
            text.rfind("Template creation error at image with sampleId ("));
  EXPECT_THAT(text, HasSubstr("sampleId (2,0) .\nError Msg: Input Image to small, width = 20 (min:32.\n"));
  // One failed image is enough to fail the collection, although the first and third reach status 4
  // and their two samples are in the record.
  EXPECT_EQ(2, statusOf(collection));
  EXPECT_EQ((std::vector<int>{4, 2, 4}),
            (std::vector<int>{statusOf(descriptors[0]), statusOf(descriptors[1]), statusOf(descriptors[2])}));
  EXPECT_EQ(2, samples());
  uint64_t person = 0;
  cvbIdRecordGetPersonId(record, &person);
  // The record takes the person id of the call even though the call returned false.
  EXPECT_EQ(41u, person);
  // The found iris and the quality checks are on the descriptor.
  CvbLandmarkListHandle landmarks = nullptr;
  ASSERT_TRUE(cvbImageDescriptorGetAutoLandmarkList(descriptors[0], &landmarks));
  int count = 0;
  cvbLandmarkListGetNumberOfLandmarks(landmarks, &count);
  EXPECT_EQ(1, count);
  cvbDestroyLandmarkListHandle(&landmarks);
  CvbQualityHandle quality = nullptr;
  ASSERT_TRUE(cvbImageDescriptorGetQuality(descriptors[0], &quality));
  int applied = 0;
  cvbQualityGetNumberOfAppliedQualityChecks(quality, &applied);
  EXPECT_GE(applied, 20);
  cvbDestroyQuality(&quality);
}

TEST_F(TemplateCreatorIrisTest, ChecksThatDoNotPassLeaveStatusThreeWithTheTemplate) {
  platform::testsupport::writeFile(bridgetest::enrolmentQualityFile(), "[Thresholds]\noverallQuality=101\n");
  ASSERT_TRUE(cvbTemplateCreatorInit(creator, 3, 1, nullptr, 0, 1)) << lastError(creator).second;
  add(5);
  EXPECT_TRUE(cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, 1, 2)) << lastError(creator).second;
  // The sample eye misses the threshold of 101, yet its template is made: the call succeeds, and
  // status 3 on descriptor and collection is the only sign.
  EXPECT_EQ(3, statusOf(descriptors[0]));
  EXPECT_EQ(3, statusOf(collection));
  EXPECT_EQ(1, samples());
}

TEST_F(TemplateCreatorIrisTest, BestShotWithoutAnAcceptableImageGivesTheSampleCode) {
  ASSERT_TRUE(cvbTemplateCreatorInit(creator, 3, 1, nullptr, 0, 1)) << lastError(creator).second;
  // Both images go in as instance 200, so they compete as shots of the same eye although their
  // patterns differ.
  add(1);
  add(2, 0, true);  // another iris pattern
  EXPECT_FALSE(cvbTemplateCreatorCreateTemplatesBestShot(creator, collection, 3, record, 1, 2));
  EXPECT_EQ(103, lastError(creator).first);
  EXPECT_THAT(lastError(creator).second, HasSubstr("Error Msg: Iris best shot analysis failed..\n"));
  // Unlike the image by image walk, which keeps the templates of the good images, a failed best
  // shot adds nothing to the record.
  EXPECT_EQ(0, samples());
}

TEST_F(TemplateCreatorIrisTest, BestShotMakesOneTemplateForAnEye) {
  ASSERT_TRUE(cvbTemplateCreatorInit(creator, 3, 1, nullptr, 0, 1)) << lastError(creator).second;
  add(1);
  add(2);
  EXPECT_TRUE(cvbTemplateCreatorCreateTemplatesBestShot(creator, collection, 3, record, 1, 2))
      << lastError(creator).second;
  // Two shots of instance 200 under sample ids 1 and 2 end as one sample.
  EXPECT_EQ(1, samples());
}

}  // namespace
