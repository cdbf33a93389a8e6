// Image descriptors, descriptor lists and image collections.
#include "BridgeTestSupport.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ImageCollectionStruct.h"
#include "ImageDescriptorStruct.h"

#include "framework/TemplateBlockImp.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using bridgetest::lastError;

// Four bytes fill the 2 x 2 pixels. The caller owns the handle until cvbImageCollectionAddImage
// takes it over.
CvbImageHandle smallImage() {
  CvbImageHandle image = cvbCreateImage();
  const unsigned char pixels[4] = {1, 2, 3, 4};
  cvbImageLoadRaw(image, pixels, 2, 2, 0, 0);
  return image;
}

// The results of the setters are not checked here; a refused value would surface later as a wrong
// key in the collection tests. Ownership passes to the caller.
CvbImageDescriptorHandle descriptorOf(int modalityA, int instanceA) {
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, modalityA);
  cvbImageDescriptorSetInstance(descriptor, instanceA);
  return descriptor;
}

// Gives the descriptor a quality handle with an overall value and verdict.
void giveQuality(CvbImageDescriptorHandle descriptorA, float valueA, bool passedA) {
  // A dynamic_cast to a reference throws std::bad_cast when the handle is of another type, so a
  // wrong handle ends the test instead of being written through.
  auto& descriptor = dynamic_cast<cvb::ImageDescriptorStruct&>(*cvb::findHandle(descriptorA));
  auto* quality = cvb::newHandle<cvb::QualityStruct>();
  quality->qualityResultPtrM = std::make_unique<wtcva::QualityResultStruct>();
  quality->qualityResultPtrM->overallQualityM = valueA;
  quality->qualityResultPtrM->overallPassedM = passedA;
  // From here the descriptor owns the quality handle, so the tests do not destroy it themselves.
  descriptor.qualityM.reset(quality);
}

TEST(ImageDescriptor, DefaultsAndModalityBoundSettings) {
  CvbImageDescriptorHandle d = cvbCreateImageDescriptor();
  // The start value -1 differs from both expected defaults, 0 for the modality and 1 for the
  // status, so a getter that returned true without writing would be caught.
  int value = -1, confidence = -1;
  ASSERT_TRUE(cvbImageDescriptorGetModality(d, &value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(cvbImageDescriptorGetStatus(d, &value));
  EXPECT_EQ(value, 1);
  // With the modality still at its default 0, both the getter and the setter of a fingerprint
  // setting must refuse.
  EXPECT_FALSE(cvbImageDescriptorGetMaxMinutiaCount(d, &value));
  EXPECT_EQ(lastError(d), std::make_pair(1, std::string("Function not supported for current modality.")));
  EXPECT_FALSE(cvbImageDescriptorSetMaxMinutiaCount(d, 100));

  // Modality 2 opens the settings refused above. The first reads show their defaults, before any
  // setter has run.
  ASSERT_TRUE(cvbImageDescriptorSetModality(d, 2));
  struct Read {
    bool (*get)(CvbImageDescriptorHandle, int*);
    int expected;
  };
  // The four getters share one signature, so a table of function pointers can check each against
  // its default. The rotation angle has two outputs and is checked apart.
  for (const Read& r : {Read{cvbImageDescriptorGetMaxMinutiaCount, 250}, Read{cvbImageDescriptorGetFingerRotationTolerance, 181},
                        Read{cvbImageDescriptorGetSlapAlgorithm, 1}, Read{cvbImageDescriptorGetFingerPalmRotationTolerance, 181}}) {
    ASSERT_TRUE(r.get(d, &value));
    EXPECT_EQ(value, r.expected);
  }
  ASSERT_TRUE(cvbImageDescriptorGetFingerRotationAngle(d, &value, &confidence));
  EXPECT_EQ(std::make_pair(value, confidence), std::make_pair(0, 0));
  EXPECT_TRUE(cvbImageDescriptorSetMaxMinutiaCount(d, 100));
  // Written through the FingerPalm setter and read back through the Finger getter: both calls must
  // work on the same angle and confidence, here -30 and 1.
  EXPECT_TRUE(cvbImageDescriptorSetFingerPalmRotationAngle(d, -30, 1));
  ASSERT_TRUE(cvbImageDescriptorGetFingerRotationAngle(d, &value, &confidence));
  EXPECT_EQ(std::make_pair(value, confidence), std::make_pair(-30, 1));

  // The same setter worked under modality 2 a moment ago. The refusal now shows that the check
  // looks at the modality set at the time of the call.
  ASSERT_TRUE(cvbImageDescriptorSetModality(d, 4));
  EXPECT_FALSE(cvbImageDescriptorSetFingerPalmRotationAngle(d, 5, 1)) << "palm is refused like any non-fingerprint";
  EXPECT_EQ(lastError(d).first, 1);
  EXPECT_FALSE(cvbImageDescriptorEnableIlmDataCreation(d, 1));
  EXPECT_FALSE(cvbImageDescriptorSetIrisOutputISOImageType(d, 1));
  cvbDestroyImageDescriptor(&d);
}

TEST(ImageDescriptor, AlgorithmsNameAndTemplates) {
  CvbImageDescriptorHandle d = cvbCreateImageDescriptor();
  const int algorithms[] = {1, 152};
  // Pointer and count must agree: an array with count 0 and a null pointer with count 2 are both
  // refused, each with its own text under code 1.
  EXPECT_FALSE(cvbImageDescriptorSetAlgorithms(d, algorithms, 0));
  EXPECT_EQ(lastError(d), std::make_pair(1, std::string("number of algorithms is 0.")));
  EXPECT_FALSE(cvbImageDescriptorSetAlgorithms(d, nullptr, 2));
  EXPECT_EQ(lastError(d), std::make_pair(1, std::string("Pointer to algorithms is Null.")));
  ASSERT_TRUE(cvbImageDescriptorSetAlgorithms(d, algorithms, 2));
  // The getter hands out a pointer to the numbers, not a copy for the caller to free. The test
  // reads through it before the list is replaced.
  const int* read = nullptr;
  int count = 0;
  ASSERT_TRUE(cvbImageDescriptorGetAlgorithms(d, &read, &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(read[1], 152);
  // Null together with 0 is accepted and clears the list, after which the getter reports a null
  // pointer and a count of 0.
  ASSERT_TRUE(cvbImageDescriptorSetAlgorithms(d, nullptr, 0));
  ASSERT_TRUE(cvbImageDescriptorGetAlgorithms(d, &read, &count));
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(count, 0);

  // This blob has two uses: it receives the name, and its ten bytes "left index" then serve as
  // template data. That is where the data size of 10 further down comes from.
  CvbBlobHandle blob = cvbCreateBlob();
  ASSERT_TRUE(cvbImageDescriptorSetName(d, "left index"));
  ASSERT_TRUE(cvbImageDescriptorGetName(d, &blob));
  EXPECT_EQ(bridgetest::blobBytes(blob), "left index");

  auto& descriptor = dynamic_cast<cvb::ImageDescriptorStruct&>(*cvb::findHandle(d));
  // The standard type is mapped, not stored as given: 4 is refused, while 0 is accepted and shows
  // up as data type 3 in the stored template.
  EXPECT_FALSE(cvbImageDescriptorSetStandardTemplate(d, blob, 4));
  EXPECT_EQ(lastError(d), std::make_pair(1, std::string("Function not supported for the specified standard type.")));
  ASSERT_TRUE(cvbImageDescriptorSetStandardTemplate(d, blob, 0));
  EXPECT_EQ(descriptor.standardTemplateM->dataType(), 3);
  ASSERT_TRUE(cvbImageDescriptorSetRqMNativeTemplate(d, blob));
  EXPECT_EQ(descriptor.nativeTemplateM->dataSize(), 10u);

  // A block of another algorithm keeps the native template.
  std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::TemplateBlockImp::createTemplateBlock(wtidy::Algorithm(1)));
  // The block is serialised in binary mode and loaded with an explicit length, because its bytes
  // may include zeros that would end a C string.
  std::ostringstream serialised(std::ios::binary);
  block->write(serialised);
  const std::string bytes = serialised.str();
  ASSERT_TRUE(cvbBlobLoadFromMemory(blob, bytes.data(), int(bytes.size())));
  // The size is still 10 after the refusal with code 400, so the block has to be checked before
  // the template in place is replaced.
  EXPECT_FALSE(cvbImageDescriptorSetRqMNativeTemplateBlock(d, blob));
  EXPECT_EQ(lastError(d).first, 400);
  EXPECT_EQ(descriptor.nativeTemplateM->dataSize(), 10u);
  cvbDestroyBlob(&blob);
  cvbDestroyImageDescriptor(&d);
}

// A descriptor without automatic landmarks empties the list in the caller's
// variable, but not a reference copy there: that is another descriptor's.
TEST(ImageDescriptor, NoAutomaticLandmarksLeaveAnotherDescriptorsListAlone) {
  CvbImageDescriptorHandle found = cvbCreateImageDescriptor();
  CvbImageDescriptorHandle none = cvbCreateImageDescriptor();
  auto* landmarks = cvb::newHandle<cvb::LandmarkListStruct>();
  cvbLandmarkListAddFaceLandmark(cvb::toC<CvbLandmarkList>(landmarks), 40, 30, 193);
  // The list is put straight into the struct, and the descriptor owns it from here on. The
  // variable landmarks must not be destroyed separately.
  static_cast<cvb::ImageDescriptorStruct*>(cvb::findHandle(found))->autoLandmarkListM.reset(landmarks);
  CvbLandmarkListHandle list = nullptr;
  ASSERT_TRUE(cvbImageDescriptorGetAutoLandmarkList(found, &list)) << lastError(found).second;
  // At this point list holds the reference copy taken from the found descriptor, so emptying it
  // would reach that descriptor's landmarks. The call has to fail with code 5 instead.
  EXPECT_FALSE(cvbImageDescriptorGetAutoLandmarkList(none, &list));
  EXPECT_EQ(lastError(none).first, 5);
  EXPECT_NE(lastError(none).second.find("reference copy"), std::string::npos) << lastError(none).second;
  int count = -1;
  cvbLandmarkListGetNumberOfLandmarks(list, &count);
  EXPECT_EQ(count, 1) << "the found descriptor keeps its landmark";
  // A reference copy is a handle of its own and needs its own destroy call, besides that of the
  // descriptor it came from.
  cvbDestroyLandmarkListHandle(&list);
  cvbDestroyImageDescriptor(&found);
  cvbDestroyImageDescriptor(&none);
}

// Follows the result handles through their life: absent results fail with a code of their own (17,
// 2 and 105), present ones come back as copies that refuse changes, and such a copy stays usable
// after its descriptor is destroyed.
TEST(ImageDescriptor, ResultHandlesComeBackAsReferenceCopies) {
  CvbImageDescriptorHandle d = cvbCreateImageDescriptor();
  CvbLandmarkListHandle list = nullptr;
  EXPECT_FALSE(cvbImageDescriptorGetManualLandmarkList(d, &list));
  EXPECT_EQ(lastError(d), std::make_pair(17, std::string("ManualLandmarkList was not set on this image descriptor.")));
  EXPECT_EQ(list, nullptr);
  CvbQualityHandle quality = nullptr;
  EXPECT_FALSE(cvbImageDescriptorGetQuality(d, &quality));
  EXPECT_EQ(lastError(d), std::make_pair(2, std::string("No quality check results available.")));
  CvbImageHandle iso = nullptr;
  EXPECT_FALSE(cvbImageDescriptorGetIrisOutputISOImage(d, &iso));
  EXPECT_EQ(lastError(d).first, 105);

  CvbLandmarkListHandle mine = cvbCreateLandmarkListHandle();
  cvbLandmarkListAddFaceLandmark(mine, 1, 2, 193);
  // The setter takes the address of the handle yet leaves the handle with the caller, unlike
  // cvbImageCollectionAddImage, which sets it to null. The test therefore still has to destroy
  // mine at the end.
  ASSERT_TRUE(cvbImageDescriptorSetManualLandmarkList(d, &mine));
  EXPECT_NE(mine, nullptr) << "the caller keeps its list";
  ASSERT_TRUE(cvbImageDescriptorGetManualLandmarkList(d, &list));
  EXPECT_NE(list, mine) << "the descriptor holds a copy";
  // Code 5 is the refusal to change a reference copy; the same call on the caller's own list
  // worked above.
  EXPECT_FALSE(cvbLandmarkListAddFaceLandmark(list, 3, 4, 194));
  EXPECT_EQ(lastError(list).first, 5);

  // Without an automatic list, the caller's own list is emptied.
  ASSERT_TRUE(cvbImageDescriptorGetAutoLandmarkList(d, &mine));
  int count = -1;
  cvbLandmarkListGetNumberOfLandmarks(mine, &count);
  EXPECT_EQ(count, 0);

  // The value 0.5 has an exact float form and is passed through without arithmetic, so the plain
  // equality check below holds.
  giveQuality(d, 0.5f, true);
  ASSERT_TRUE(cvbImageDescriptorGetQuality(d, &quality));
  // The descriptor goes before the quality is read. The result must therefore be kept alive by the
  // handle in quality, not just by the descriptor.
  cvbDestroyImageDescriptor(&d);
  float value = 0;
  bool passed = false;
  EXPECT_TRUE(cvbQualityGetOverallQualityResult(quality, &value, &passed)) << "outlives the descriptor";
  EXPECT_EQ(value, 0.5f);
  cvbDestroyQuality(&quality);
  cvbDestroyLandmarkListHandle(&list);
  cvbDestroyLandmarkListHandle(&mine);
}

// Checks that the descriptor handed out is a full copy: it keeps its instance and its nested
// landmark list after the whole list is gone.
TEST(ImageDescriptorList, AtCopiesTheElement) {
  CvbImageDescriptorListHandle list = cvbCreateImageDescriptorList();
  auto& listStruct = dynamic_cast<cvb::ImageDescriptorListStruct&>(*cvb::findHandle(list));
  // The list is filled through its struct. Instances 11 and 12 tell the two elements apart, and
  // the landmark list gives each element a nested handle that the copy has to duplicate.
  for (int instance : {11, 12}) {
    cvb::HandlePtr<cvb::ImageDescriptorStruct> element(cvb::newHandle<cvb::ImageDescriptorStruct>());
    element->instanceM = instance;
    element->manualLandmarkListM.reset(cvb::newHandle<cvb::LandmarkListStruct>());
    // The element pointer is moved in, so the list becomes the owner and the loop variable has
    // nothing left to release.
    listStruct.descriptorsM.push_back(std::move(element));
  }
  int size = 0;
  ASSERT_TRUE(cvbImageDescriptorListGetSize(list, &size));
  EXPECT_EQ(size, 2);
  CvbImageDescriptorHandle d = nullptr;
  ASSERT_TRUE(cvbImageDescriptorListAt(list, 0, &d));
  int instance = 0;
  cvbImageDescriptorGetInstance(d, &instance);
  EXPECT_EQ(instance, 11);
  // The variable d still holds the first copy here: the call must accept a filled variable as well
  // as a null one.
  ASSERT_TRUE(cvbImageDescriptorListAt(list, 1, &d));
  cvbImageDescriptorGetInstance(d, &instance);
  EXPECT_EQ(instance, 12);
  // Index 2 equals the size and is the first one out of range. After the refusal d must still hold
  // a usable descriptor, since the last step reads from it.
  EXPECT_FALSE(cvbImageDescriptorListAt(list, 2, &d));
  EXPECT_EQ(lastError(list).first, 401);
  // The list is destroyed on purpose before the copy is used; a copy that shared its landmark list
  // with the element could not pass the next check.
  cvbDestroyImageDescriptorList(&list);
  CvbLandmarkListHandle copy = nullptr;
  EXPECT_TRUE(cvbImageDescriptorGetManualLandmarkList(d, &copy)) << "the copy owns its own handles";
  cvbDestroyLandmarkListHandle(&copy);
  cvbDestroyImageDescriptor(&d);
}

// Builds four entries that share parts of their keys, then looks them up by index and by key. An
// entry is told apart by modality, instance and the two halves of the sample id together.
TEST(ImageCollection, AddLookUpAndIndexInKeyOrder) {
  CvbImageCollectionHandle c = cvbCreateImageCollection();
  int status = -1, size = -1;
  cvbImageCollectionGetStatus(c, &status);
  cvbImageCollectionGetSize(c, &size);
  EXPECT_EQ(std::make_pair(status, size), std::make_pair(0, 0));

  // The ids go in as 7 and then 3, so that key order and order of adding give different answers
  // for index 0.
  for (std::uint64_t id : {7u, 3u}) {
    CvbImageHandle image = smallImage();
    CvbImageDescriptorHandle d = descriptorOf(1, 11);
    // On success the collection takes over both handles and sets the caller's variables to null,
    // so the loop has nothing to destroy.
    ASSERT_TRUE(cvbImageCollectionAddImage(c, id, &image, &d));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(d, nullptr);
  }
  cvbImageCollectionGetStatus(c, &status);
  EXPECT_EQ(status, 1);

  CvbImageHandle image = smallImage();
  CvbImageDescriptorHandle d = descriptorOf(1, 11);
  // Modality 1, instance 11 and id 3 are already present, so the whole call is refused. Both
  // handles stay with the caller and are used again for the next add.
  EXPECT_FALSE(cvbImageCollectionAddImage(c, 3, &image, &d));
  EXPECT_EQ(lastError(c), std::make_pair(1, std::string("Sample Id already exists in this collection.")));
  EXPECT_NE(image, nullptr) << "the caller keeps both handles";
  // With instance 12 and 9 in the high half of the id the key is new, so the same image and
  // descriptor are now accepted.
  cvbImageDescriptorSetInstance(d, 12);
  ASSERT_TRUE(cvbImageCollectionAddImage128(c, 3, 9, &image, &d));
  // This entry has a descriptor but no image. It is needed below to show that a known key alone
  // does not make the image lookup succeed.
  CvbImageDescriptorHandle sampleOnly = descriptorOf(2, 101);
  ASSERT_TRUE(cvbImageCollectionAddSample(c, 3, &sampleOnly));

  int modality = 0, instance = 0;
  std::uint64_t low = 0, high = 0;
  ASSERT_TRUE(cvbImageCollectionGetSampleId128(c, 0, &modality, &instance, &low, &high));
  EXPECT_EQ(low, 3u) << "key order, not the order of adding";
  // The last of the four entries is the one whose high half is 9, although its modality 1 is below
  // the 2 of the sample without image. So the modality is not what decides the order first.
  ASSERT_TRUE(cvbImageCollectionGetSampleId128(c, 3, &modality, &instance, &low, &high));
  EXPECT_EQ(std::make_tuple(modality, instance, low, high), std::make_tuple(1, 12, 3ull, 9ull));
  // Four entries give the valid indexes 0 to 3, so -1 and 4 lie just outside. The outputs are set
  // to 5 beforehand to show that a refusal resets them to 0 and does not leave old values behind.
  for (int index : {-1, 4}) {
    modality = instance = 5;
    EXPECT_FALSE(cvbImageCollectionGetSampleId(c, index, &modality, &instance, &low));
    EXPECT_EQ(lastError(c), std::make_pair(1, std::string("Index does not exist in this collection.")));
    EXPECT_EQ(std::make_tuple(modality, instance, low), std::make_tuple(0, 0, 0ull));
  }

  CvbImageHandle found = nullptr;
  ASSERT_TRUE(cvbImageCollectionGetImage(c, 1, 11, 7, &found));
  int width = 0;
  EXPECT_TRUE(cvbImageGetWidth(found, &width));
  // The variable found still holds the image of the lookup before. A failed lookup must set it to
  // null, so a caller can't mistake the old image for the result.
  EXPECT_FALSE(cvbImageCollectionGetImage(c, 1, 11, 8, &found));
  EXPECT_EQ(lastError(c), std::make_pair(1, std::string("Sample id does not exist in this collection.")));
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(cvbImageCollectionGetImage(c, 2, 101, 3, &found)) << "a sample without image";
  CvbImageDescriptorHandle foundDescriptor = nullptr;
  ASSERT_TRUE(cvbImageCollectionGetImageDescriptor128(c, 1, 12, 3, 9, &foundDescriptor));
  // The lookup succeeds, but the descriptor it gives refuses changes. Its modality and instance
  // are part of the entry's key.
  EXPECT_FALSE(cvbImageDescriptorSetDPI(foundDescriptor, 500)) << "a reference copy";
  EXPECT_EQ(lastError(foundDescriptor).first, 5);
  cvbDestroyImageDescriptor(&foundDescriptor);
  cvbDestroyImageCollection(&c);
  // The summary must list no objects once the collection is gone. This also covers the handles the
  // collection took over and the image that the failed lookup cleared from found.
  EXPECT_EQ(std::string(cvbGetObjectInformation(0)), "=================== Summary ===================\n===================\n");
}

// Each modality has its own rule: for modality 1 the lowest value wins, for modality 2 the
// highest. The verdict has to come from the same sample as the value.
TEST(ImageCollection, ModalityQualityPicksTheWorstFaceAndBestFinger) {
  CvbImageCollectionHandle c = cvbCreateImageCollection();
  std::uint64_t id = 1;
  // The winners 0.4 and 5.0 stand in the middle of their groups, so code that took the first or
  // the last sample would fail. Their verdicts, false and true, differ from those of the first
  // sample of the group.
  for (const auto& [modality, value, passed] : std::initializer_list<std::tuple<int, float, bool>>{
           {1, 0.7f, true}, {1, 0.4f, false}, {1, 0.9f, true}, {2, 2.0f, false}, {2, 5.0f, true}, {2, 3.0f, false}}) {
    CvbImageDescriptorHandle d = descriptorOf(modality, 11);
    giveQuality(d, value, passed);
    // All the descriptors use instance 11, so the rising id is what keeps the keys apart.
    ASSERT_TRUE(cvbImageCollectionAddSample(c, id++, &d));
  }
  CvbQualityHandle quality = nullptr;
  float value = 0;
  // Starts as true because the first expected verdict is false; a verdict that was never written
  // would be noticed.
  bool passed = true;
  ASSERT_TRUE(cvbImageCollectionGetModalityQuality(c, 1, &quality));
  cvbQualityGetOverallQualityResult(quality, &value, &passed);
  EXPECT_EQ(std::make_pair(value, passed), std::make_pair(0.4f, false));
  ASSERT_TRUE(cvbImageCollectionGetModalityQuality(c, 2, &quality));
  cvbQualityGetOverallQualityResult(quality, &value, &passed);
  EXPECT_EQ(std::make_pair(value, passed), std::make_pair(5.0f, true));
  // Modality 3 is supported but has no samples here, which gives code 2. Modality 4 is refused as
  // such with code 1. In the first case the result of the call before must be cleared from
  // quality.
  EXPECT_FALSE(cvbImageCollectionGetModalityQuality(c, 3, &quality));
  EXPECT_EQ(lastError(c), std::make_pair(2, std::string("No quality check results available.")));
  EXPECT_EQ(quality, nullptr);
  EXPECT_FALSE(cvbImageCollectionGetModalityQuality(c, 4, &quality));
  EXPECT_EQ(lastError(c),
            std::make_pair(1, std::string("Only fingerprint, face and iris modalities are supported in this function.")));
  cvbDestroyImageCollection(&c);
}

}  // namespace
