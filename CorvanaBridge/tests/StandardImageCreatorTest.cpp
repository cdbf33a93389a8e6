// Standard image creators: their own refusals with codes and texts, the
// handle checks, destroy, and the face image generator's refusal without a
// portrait script.
#include "BridgeTestSupport.h"

#include "CorvanaBridge.h"
#include "ImageDescriptorStruct.h"
#include "StandardImageCreatorStruct.h"


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using bridgetest::lastError;
using testing::HasSubstr;

// The trailing newline belongs to the expected text here and in unknownParameterC: both are
// compared whole, so a reply without it fails the row.
constexpr const char* noLandmarksC = "Landmarks not present, please detect landmarks first.\n";
constexpr const char* unknownParameterC = "Unknown CvbStandardImageCreationParameter.\n";
// Matched as a part of the text, like referenceCopyC below, so whatever surrounds it in the
// message may vary.
constexpr const char* notInitializedC = "Object is not Initialized";
constexpr const char* referenceCopyC = "This structure is a reference copy and can not be modified";

// Gives each test a never initialised creator, a grey image, one descriptor with landmarks and one
// without, and empty outputs. No test here gets the creator initialised, so all of them exercise
// refusals, and which code comes back shows which check ran first.
class StandardImageCreatorTest : public testing::Test {
protected:
  // Runs once, before the first fixture object is built, so the handles made by the member
  // initialisers below already find the configuration in place.
  static void SetUpTestSuite() { bridgetest::useImageConfiguration(); }
  void SetUp() override {
    // 64 x 64 gives 4096 bytes, one per pixel, all of the same grey; the calls are refused before
    // the picture's content could matter.
    std::vector<unsigned char> pixels(64 * 64, 128);
    ASSERT_TRUE(cvbImageLoadRaw(image, pixels.data(), 64, 64, 0, 0));
    cvbImageDescriptorSetModality(descriptor, 1);
    cvbImageDescriptorSetModality(bare, 1);
    CvbLandmarkListHandle eyes = cvbCreateLandmarkListHandle();
    cvbLandmarkListAddFaceLandmark(eyes, 40, 30, 193);
    cvbLandmarkListAddFaceLandmark(eyes, 20, 30, 194);
    // Fatal on failure: without these landmarks the rows that expect 11001 could be stopped
    // earlier by the landmark check with 150.
    ASSERT_TRUE(cvbImageDescriptorSetManualLandmarkList(descriptor, &eyes));
    cvbDestroyLandmarkListHandle(&eyes);
  }
  void TearDown() override {
    // Also a check on the tests: a creator left with referenceCopyM set refuses the release of its
    // last reference, so a test that sets the flag must clear it again.
    EXPECT_TRUE(cvbDestroyStandardImageCreator(&creator));
    for (CvbImageHandle* handle : {&image, &outputImage}) cvbDestroyImage(handle);
    for (CvbImageDescriptorHandle* handle : {&descriptor, &bare, &outputDescriptor}) cvbDestroyImageDescriptor(handle);
    cvbDestroyRoi(&roi);
  }
  // Reaches the struct behind a handle so that tests can read and set fields directly. The lookup
  // result is dereferenced unchecked, so the handle must be live.
  static cvb::BaseStruct& held(const void* handleA) { return *cvb::findHandle(handleA); }
  // The address serves for comparison alone: it reveals a replaced quality object, not a change
  // inside the same one. A handle of another kind makes the reference cast throw std::bad_cast.
  static void* qualityOf(CvbImageDescriptorHandle descriptorA) {
    return dynamic_cast<cvb::ImageDescriptorStruct&>(held(descriptorA)).qualityM.get();
  }

  CvbStandardImageCreatorHandle creator = cvbCreateStandardImageCreator();
  CvbImageHandle image = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();  // with eye landmarks
  CvbImageDescriptorHandle bare = cvbCreateImageDescriptor();        // without landmarks
  CvbImageHandle outputImage = cvbCreateImage();
  CvbImageDescriptorHandle outputDescriptor = cvbCreateImageDescriptor();
  CvbRoiHandle roi = cvbCreateRoi();
};

TEST_F(StandardImageCreatorTest, RefusalsCarryTheirCodesAndTexts) {
  CvbImageHandle emptyImage = cvbCreateImage();
  // Each call is stored rather than run, so the loop below can note the descriptor's state just
  // before it.
  struct Case {
    const char* name;
    std::function<bool()> call;
    int code;
    std::string text;  // the whole text, or a part of it for framework exceptions
    bool whole;
  };
  // A sentinel that the get rows capture by reference; a failing call that wrote a result would
  // change it.
  float value = -7.0f;
  // The creator stays uninitialised throughout, so the codes show the order of the checks. Width
  // (parameter 3) as NaN gives 1 but 299.7 gives 11001: the value is judged before the missing
  // Init. Likewise an unknown parameter number gives 1, not 11001.
  const std::vector<Case> cases = {
      {"init fingerprint", [&] { return cvbStandardImageCreatorInit(creator, 2); }, 1,
       "Standard image creation only implemented for face currently.", true},
      {"init iris", [&] { return cvbStandardImageCreatorInit(creator, 3); }, 1,
       "Standard image creation only implemented for face currently.", true},
      {"set parameter 4", [&] { return cvbStandardImageCreatorSetParameter(creator, 4, 1.0f); }, 1,
       unknownParameterC, true},
      {"set parameter 0", [&] { return cvbStandardImageCreatorSetParameter(creator, 0, 1.0f); }, 1,
       unknownParameterC, true},
      {"get parameter 4", [&] { return cvbStandardImageCreatorGetParameter(creator, 4, &value); }, 1,
       unknownParameterC, true},
      {"set width NaN",
       [&] { return cvbStandardImageCreatorSetParameter(creator, 3, std::numeric_limits<float>::quiet_NaN()); }, 1,
       "Invalid input parameter: the target width is not a finite number in range.", true},
      {"set parameter 1 uninitialised", [&] { return cvbStandardImageCreatorSetParameter(creator, 1, 0.8f); },
       11001, notInitializedC, false},
      {"set width uninitialised", [&] { return cvbStandardImageCreatorSetParameter(creator, 3, 299.7f); }, 11001,
       notInitializedC, false},
      {"get parameter 2 uninitialised", [&] { return cvbStandardImageCreatorGetParameter(creator, 2, &value); },
       11001, notInitializedC, false},
      {"create without landmarks",
       [&] {
         // Differs from an otherwise valid call by the bare descriptor; 150 instead of 11001 means
         // landmarks are looked for before the Init state.
         return cvbStandardImageCreatorCreateStandardImage(creator, image, bare, outputImage, outputDescriptor, 1);
       },
       150, noLandmarksC, true},
      {"checks without landmarks", [&] { return cvbStandardImageCreatorPerformImageChecks(creator, image, bare); },
       150, noLandmarksC, true},
      {"crop without landmarks",
       [&] { return cvbStandardImageCreatorCalculateCropCoordinates(creator, image, bare, roi, 1); }, 150,
       noLandmarksC, true},
      {"crop token type",
       [&] { return cvbStandardImageCreatorCalculateCropCoordinates(creator, image, descriptor, roi, 2); }, 1,
       "Standard image type 'cvbStandardImageTypeFaceTokenC' not supported.\n", true},
      {"create uninitialised",
       [&] {
         // The type that the crop call refuses by name with code 1 gets as far as the Init check
         // here.
         return cvbStandardImageCreatorCreateStandardImage(creator, image, descriptor, outputImage, outputDescriptor,
                                                           cvbStandardImageTypeFaceTokenC);
       },
       11001, notInitializedC, false},
      {"checks uninitialised", [&] { return cvbStandardImageCreatorPerformImageChecks(creator, image, descriptor); },
       11001, notInitializedC, false},
      {"crop uninitialised",
       [&] { return cvbStandardImageCreatorCalculateCropCoordinates(creator, image, descriptor, roi, 1); }, 11001,
       notInitializedC, false},
      {"image without pixels",
       [&] { return cvbStandardImageCreatorPerformImageChecks(creator, emptyImage, descriptor); }, 2, "Internal image pointer is null.", false},
      {"null descriptor", [&] { return cvbStandardImageCreatorPerformImageChecks(creator, image, nullptr); }, 2,
       "Invalid Handle: image descriptor is null or destroyed.", true},
      {"descriptor as region",
       [&] {
         // A live handle under a false type: the lookup finds a struct, so the refusal has to come
         // from its kind, and the text names both kinds.
         auto* region = reinterpret_cast<CvbRoiHandle>(descriptor);
         return cvbStandardImageCreatorCalculateCropCoordinates(creator, image, descriptor, region, 1);
       },
       2,
       "Invalid Handle: region of interest is a ImageDescriptorStruct, not a RoiStruct.", true},
      {"null output image",
       [&] {
         // Code 2 rather than 11001: the output handles are checked before the Init state.
         return cvbStandardImageCreatorCreateStandardImage(creator, image, descriptor, nullptr, outputDescriptor, 1);
       },
       2, "Invalid Handle: output image is null or destroyed.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each row, so a replacement is blamed on the row that caused it.
    void* quality = qualityOf(descriptor);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(c.code, lastError(creator).first);
    if (c.whole) {
      EXPECT_EQ(c.text, lastError(creator).second);
    } else {
      EXPECT_THAT(lastError(creator).second, HasSubstr(c.text));
    }
    EXPECT_EQ(quality, qualityOf(descriptor));  // no failed call replaces the quality
    EXPECT_EQ(-7.0f, value);                    // nor writes the out value
  }
  cvbDestroyImage(&emptyImage);
}

TEST_F(StandardImageCreatorTest, ARefusalLeavesTheCallersHandlesAsTheyWere) {
  // Recognisable values that a refused crop calculation must not overwrite or reset.
  cvbRoiSetLeft(roi, 3);
  cvbRoiSetWidth(roi, 9);
  EXPECT_FALSE(cvbStandardImageCreatorCalculateCropCoordinates(creator, image, descriptor, roi, 2));
  int left = 0, width = 0;
  cvbRoiGetLeft(roi, &left);
  cvbRoiGetWidth(roi, &width);
  EXPECT_EQ(3, left);
  EXPECT_EQ(9, width);
  EXPECT_FALSE(cvbStandardImageCreatorCreateStandardImage(creator, image, bare, outputImage, outputDescriptor, 1));
  CvbLandmarkListHandle landmarks = nullptr;
  EXPECT_TRUE(cvbImageDescriptorGetAutoLandmarkList(outputDescriptor, &landmarks));
  // Stays -1 if a list is returned but its count cannot be read, which fails the check below; no
  // list and an empty list both pass.
  int count = -1;
  if (landmarks != nullptr) cvbLandmarkListGetNumberOfLandmarks(landmarks, &count);
  EXPECT_TRUE(landmarks == nullptr || count == 0);
  cvbDestroyLandmarkListHandle(&landmarks);
  EXPECT_EQ(nullptr, dynamic_cast<cvb::ImageStruct&>(held(outputImage)).imagePtrM.get());
}

// An automatic landmark handle that holds no list (what a failed landmark
// search leaves) counts as no landmarks.
TEST_F(StandardImageCreatorTest, AnEmptyAutomaticLandmarkHandleIsNoLandmarks) {
  // Builds a handle that is itself not null but whose inner list is, so testing the handle alone
  // would not notice the missing landmarks.
  auto* empty = cvb::newHandle<cvb::LandmarkListStruct>();
  empty->landmarkListPtrM.reset();
  dynamic_cast<cvb::ImageDescriptorStruct&>(held(bare)).autoLandmarkListM.reset(empty);
  EXPECT_FALSE(cvbStandardImageCreatorPerformImageChecks(creator, image, bare));
  EXPECT_EQ(150, lastError(creator).first);
}

// The test configuration names no portrait script.
TEST_F(StandardImageCreatorTest, InitForFaceFailsWithoutItsPortraitScript) {
  EXPECT_FALSE(cvbStandardImageCreatorInit(creator, 1));
  EXPECT_EQ(401, lastError(creator).first);
  EXPECT_THAT(lastError(creator).second, HasSubstr("kqxcp caught: Initialization Exception Key not found"));
  // Still uninitialised afterwards.
  float value = 0.0f;
  // Parameter 1 is a known one, so this refusal comes from the Init state and not from the
  // parameter check.
  EXPECT_FALSE(cvbStandardImageCreatorGetParameter(creator, 1, &value));
  EXPECT_EQ(11001, lastError(creator).first);
}

TEST_F(StandardImageCreatorTest, AReferenceCopyIsNotModified) {
  // Set directly on the struct; no second reference is made.
  held(creator).referenceCopyM = true;
  EXPECT_FALSE(cvbStandardImageCreatorInit(creator, 1));
  EXPECT_EQ(5, lastError(creator).first);
  EXPECT_THAT(lastError(creator).second, HasSubstr(referenceCopyC));
  // Parameter 4 would give code 1 on an ordinary creator; 5 shows that the reference copy check
  // comes first.
  EXPECT_FALSE(cvbStandardImageCreatorSetParameter(creator, 4, 1.0f));
  EXPECT_EQ(5, lastError(creator).first);
  // Cleared so that the refusals below can come from the output handles alone, and so that
  // TearDown can destroy the creator.
  held(creator).referenceCopyM = false;

  held(outputImage).referenceCopyM = true;
  EXPECT_FALSE(
      cvbStandardImageCreatorCreateStandardImage(creator, image, descriptor, outputImage, outputDescriptor, 1));
  // The flag sits on the output image, yet the error is read from the creator, the handle the call
  // was made on.
  EXPECT_EQ(5, lastError(creator).first);
  held(outputImage).referenceCopyM = false;
  held(outputDescriptor).referenceCopyM = true;
  EXPECT_FALSE(
      cvbStandardImageCreatorCreateStandardImage(creator, image, descriptor, outputImage, outputDescriptor, 1));
  EXPECT_EQ(5, lastError(creator).first);
  held(outputDescriptor).referenceCopyM = false;
}

TEST_F(StandardImageCreatorTest, DestroyReleasesOneReferenceButNotTheLastOfAReferenceCopy) {
  // A second reference to the same creator, so the flag set through creator below holds for copy
  // as well.
  CvbStandardImageCreatorHandle copy =
      static_cast<CvbStandardImageCreatorHandle>(cvbGetReferenceCountedCopy(creator));
  held(creator).referenceCopyM = true;
  EXPECT_TRUE(cvbDestroyStandardImageCreator(&copy));  // one of two references
  EXPECT_EQ(nullptr, copy);
  // A separate variable, so the fixture's creator keeps its value for TearDown whatever the call
  // does to the one passed in.
  CvbStandardImageCreatorHandle last = creator;
  EXPECT_FALSE(cvbDestroyStandardImageCreator(&last));  // the last one of a reference copy
  EXPECT_EQ(creator, last);
  // Fatal, because the next line dereferences the lookup result.
  ASSERT_NE(nullptr, cvb::findHandle(creator));
  held(creator).referenceCopyM = false;

  // A variable holding null counts as released already and succeeds; a null pointer in place of
  // the variable is refused.
  CvbStandardImageCreatorHandle none = nullptr;
  EXPECT_TRUE(cvbDestroyStandardImageCreator(&none));
  EXPECT_FALSE(cvbDestroyStandardImageCreator(nullptr));
  auto* wrongKind = reinterpret_cast<CvbStandardImageCreatorHandle>(roi);
  EXPECT_FALSE(cvbDestroyStandardImageCreator(&wrongKind));
  // The refused destroy must leave the region alive, as TearDown still releases it.
  EXPECT_NE(nullptr, cvb::findHandle(roi));

  CvbStandardImageCreatorHandle other = cvbCreateStandardImageCreator();
  // Keeps the old address after other is set to null. No handle is made in between, so the address
  // cannot have passed to a new live one, and the second destroy has to fail.
  CvbStandardImageCreatorHandle stale = other;
  EXPECT_TRUE(cvbDestroyStandardImageCreator(&other));
  EXPECT_EQ(nullptr, other);
  EXPECT_FALSE(cvbDestroyStandardImageCreator(&stale));
}

}  // namespace
