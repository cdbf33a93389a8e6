// Misuse of every family: null, destroyed and wrong-kind handles never
// crash; changing functions refuse reference copies with code 5.
#include "BridgeTestSupport.h"
#include "CallFrame.h"
#include "MultipassConfigStruct.h"
#include "QualityStruct.h"
#include "CorvanaBridge.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using bridgetest::lastError;

// One row of the table built by calls(). The first test runs each row through null, destroyed,
// wrong-kind, live and reference-copy handles, so call has to reduce its function to a single
// success flag and has to be repeatable. A new row needs the right value in changes, because that
// alone decides whether a reference copy is expected to fail with code 5 or to succeed.
struct Call {
  const char* name;
  std::function<void*()> create;            // a live handle of the right kind
  std::function<bool(void*)> call;          // the function under test
  bool changes;                              // refuses reference copies
};

void* newBlob() { return cvbCreateBlob(); }
// Loads 2 by 2 pixels from four bytes, so the image functions have real content to work on.
// HandleAsItsOwnOutVariable relies on this width of 2.
void* newImage() {
  CvbImageHandle image = cvbCreateImage();
  const unsigned char pixels[4] = {1, 2, 3, 4};
  cvbImageLoadRaw(image, pixels, 2, 2, 0, 0);
  return image;
}
void* newRoi() { return cvbCreateRoi(); }
void* newList() { return cvbCreateLandmarkListHandle(); }
void* newDescriptor() { return cvbCreateImageDescriptor(); }
void* newCollection() { return cvbCreateImageCollection(); }
void* newWriteDescriptor() { return cvbCreateWriteImageDescriptor(); }
void* newRecord() { return cvbCreateIdRecord(); }
void* newResultList() { return cvbCreateResultList(); }
void* newProbe() { return cvbCreateProbeDescriptor(); }
void* newProbeSample() { return cvbCreateProbeSampleDescriptor(); }
// Goes through newHandle directly and sets the stage list to exactly one entry before the handle
// is used by the parameter rows.
void* newMisuseConfiguration() {
  auto* handle = cvb::newHandle<cvb::MultipassConfigStruct>();
  handle->configPtrM->stages.resize(1);
  // The cast to the base comes first because a void pointer keeps just the address it is given,
  // and the handle functions work on BaseStruct.
  return static_cast<cvb::BaseStruct*>(handle);
}

// Ends the caller's reference of a handle of any kind (each destroy function
// takes its own kind only).
void release(void*& handleA) {
  // A handle that findHandle does not know is skipped, so null is harmless here. The variable is
  // cleared in either case, which is why a caller that still needs the old address must keep it in
  // a second variable.
  if (cvb::BaseStruct* handle = cvb::findHandle(handleA)) cvb::releaseReference(handle);
  handleA = nullptr;
}

// Gives the untyped pointer the handle type a function expects, without any check. That lets null,
// destroyed and wrong-kind handles reach the function under test unchanged.
template <class H>
H as(void* handleA) {
  return static_cast<H>(handleA);
}

// Builds the table anew on each call. The output variables are static so that the lambdas can
// write to them without capturing anything; the values written are not examined, only the success
// flag is.
std::vector<Call> calls() {
  static int i;
  static float f;
  static bool b;
  static const int* ip;
  static const unsigned char* bytes;
  static uint32_t sum[2];
  static uint64_t id;
  // Made before any handle of the table, so that no handle of its own takes
  // the address of a destroyed one.
  static const std::string emptyRecord = [] {
    // Runs once, on the first call of calls(), and gives cvbIdRecordSerializeIn valid input for
    // its live handle. The bytes are copied into a string before the blob that holds them is
    // destroyed.
    CvbIdRecordHandle source = cvbCreateIdRecord();
    CvbBlobHandle bytes = nullptr;
    cvbIdRecordSerializeOut(source, &bytes);
    std::string serialized = bridgetest::blobBytes(bytes);
    cvbDestroyBlob(&bytes);
    cvbDestroyIdRecord(&source);
    return serialized;
  }();
  // The arguments of each row must be ones that succeed on a live handle, since the test expects
  // true there. cvbBlobGetCStr returns a pointer instead of a flag, so its row counts a non-null
  // result as success.
  return {
      {"cvbBlobGetDataPointer", newBlob, [](void* h) { return cvbBlobGetDataPointer(as<CvbBlobHandle>(h), &bytes, &i); }, false},
      {"cvbBlobLoadFromMemory", newBlob, [](void* h) { return cvbBlobLoadFromMemory(as<CvbBlobHandle>(h), "x", 1); }, false},
      {"cvbBlobCalculateChecksum", newBlob, [](void* h) { return cvbBlobCalculateChecksum(as<CvbBlobHandle>(h), sum); }, false},
      {"cvbBlobGetCStr", newBlob, [](void* h) { return cvbBlobGetCStr(as<CvbBlobHandle>(h)) != nullptr; }, false},
      {"cvbImageGetWidth", newImage, [](void* h) { return cvbImageGetWidth(as<CvbImageHandle>(h), &i); }, false},
      {"cvbImageLoadRaw", newImage,
       [](void* h) {
         const unsigned char p[1] = {0};
         return cvbImageLoadRaw(as<CvbImageHandle>(h), p, 1, 1, 0, 0);
       },
       true},
      {"cvbImageReadMem", newImage, [](void* h) { return cvbImageReadMem(as<CvbImageHandle>(h), "P5 1 1 255\n\x7f", 12, 0, 0); }, true},
      {"cvbImageConvertToGray", newImage, [](void* h) { return cvbImageConvertToGray(as<CvbImageHandle>(h)); }, true},
      {"cvbImageMirror", newImage,
       [](void* h) {
         // The row destroys its own result, because the test releases just the handles it made
         // itself. The variable starts at null since a handle already in it would be treated as
         // the caller's old reference.
         CvbImageHandle out = nullptr;
         const bool ok = cvbImageMirror(as<CvbImageHandle>(h), &out);
         cvbDestroyImage(&out);
         return ok;
       },
       false},
      {"cvbRoiSetWidth", newRoi, [](void* h) { return cvbRoiSetWidth(as<CvbRoiHandle>(h), -4); }, true},
      {"cvbRoiGetWidth", newRoi, [](void* h) { return cvbRoiGetWidth(as<CvbRoiHandle>(h), &i); }, false},
      {"cvbLandmarkListAddFaceLandmark", newList,
       [](void* h) { return cvbLandmarkListAddFaceLandmark(as<CvbLandmarkListHandle>(h), 1, 2, 193); }, true},
      {"cvbLandmarkListGetNumberOfLandmarks", newList,
       [](void* h) { return cvbLandmarkListGetNumberOfLandmarks(as<CvbLandmarkListHandle>(h), &i); }, false},
      {"cvbImageDescriptorSetDPI", newDescriptor,
       [](void* h) { return cvbImageDescriptorSetDPI(as<CvbImageDescriptorHandle>(h), 500); }, true},
      {"cvbImageDescriptorSetAlgorithms", newDescriptor,
       [](void* h) { return cvbImageDescriptorSetAlgorithms(as<CvbImageDescriptorHandle>(h), nullptr, 0); }, true},
      {"cvbImageDescriptorGetAlgorithms", newDescriptor,
       [](void* h) { return cvbImageDescriptorGetAlgorithms(as<CvbImageDescriptorHandle>(h), &ip, &i); }, false},
      {"cvbImageCollectionGetSize", newCollection,
       [](void* h) { return cvbImageCollectionGetSize(as<CvbImageCollectionHandle>(h), &i); }, false},
      {"cvbImageCollectionAddSample", newCollection,
       [](void* h) {
         // Made anew for each call and destroyed on both outcomes; the result is stored first so
         // that the clean-up cannot change it.
         CvbImageDescriptorHandle d = cvbCreateImageDescriptor();
         const bool ok = cvbImageCollectionAddSample(as<CvbImageCollectionHandle>(h), 1, &d);
         cvbDestroyImageDescriptor(&d);
         return ok;
       },
       true},
      {"cvbWriteImageDescriptorSetPngCompressionLevel", newWriteDescriptor,
       [](void* h) { return cvbWriteImageDescriptorSetPngCompressionLevel(as<CvbWriteImageDescriptorHandle>(h), 3); },
       true},
      {"cvbQualityGetOverallQualityResult", [] { return static_cast<void*>(cvb::newHandle<cvb::QualityStruct>()); },
       [](void* h) { return cvbQualityGetOverallQualityResult(as<CvbQualityHandle>(h), &f, &b); }, false},
      {"cvbIdRecordSetPersonId", newRecord, [](void* h) { return cvbIdRecordSetPersonId(as<CvbIdRecordHandle>(h), 3); }, true},
      {"cvbIdRecordSetSID", newRecord, [](void* h) { return cvbIdRecordSetSID(as<CvbIdRecordHandle>(h), "ab", 2); }, true},
      {"cvbIdRecordSerializeIn", newRecord,
       [](void* h) { return cvbIdRecordSerializeIn(as<CvbIdRecordHandle>(h), emptyRecord.data(), int(emptyRecord.size()), 0); },
       true},
      {"cvbIdRecordGetTransactionId", newRecord,
       [](void* h) { return cvbIdRecordGetTransactionId(as<CvbIdRecordHandle>(h), &id); }, false},
      {"cvbIdRecordGetNumberOfSamples", newRecord,
       [](void* h) { return cvbIdRecordGetNumberOfSamples(as<CvbIdRecordHandle>(h), 3, 200, &i); }, false},
      {"cvbIdRecordToXml", newRecord,
       [](void* h) {
         CvbBlobHandle xml = nullptr;
         const bool ok = cvbIdRecordToXml(as<CvbIdRecordHandle>(h), &xml);
         cvbDestroyBlob(&xml);
         return ok;
       },
       false},
      {"cvbTemplateMatcherConfigurationSetParameter", newMisuseConfiguration,
       [](void* h) {
         return cvbTemplateMatcherConfigurationSetParameter(as<CvbTemplateMatcherConfigurationHandle>(h), 65535, 65535,
                                                            255, 1, 3.0f);
       },
       true},
      {"cvbTemplateMatcherConfigurationGetParameter", newMisuseConfiguration,
       [](void* h) {
         return cvbTemplateMatcherConfigurationGetParameter(as<CvbTemplateMatcherConfigurationHandle>(h), 65535, 65535,
                                                            255, 1, &f);
       },
       false},
      {"cvbProbeDescriptorSetIdForMissanalysis", newProbe,
       [](void* h) { return cvbProbeDescriptorSetIdForMissanalysis(as<CvbProbeDescriptorHandle>(h), 4); }, true},
      {"cvbProbeSampleDescriptorSetFingerMaxRotation", newProbeSample,
       [](void* h) { return cvbProbeSampleDescriptorSetFingerMaxRotation(as<CvbProbeSampleDescriptorHandle>(h), 4); },
       true},
      {"cvbResultListNumberResults", newResultList,
       [](void* h) { return cvbResultListNumberResults(as<CvbResultListHandle>(h), &i); }, false},
      {"cvbResultListToCsvString", newResultList,
       [](void* h) {
         // Here the caller supplies the blob to be filled, unlike cvbIdRecordToXml above, which is
         // handed the address of a null variable.
         CvbBlobHandle csv = cvbCreateBlob();
         const bool ok = cvbResultListToCsvString(as<CvbResultListHandle>(h), csv);
         cvbDestroyBlob(&csv);
         return ok;
       },
       false},
  };
}

// The error code is asked of the handle itself, so it is checked only in the steps where a live
// object stands behind the handle, not for null or destroyed ones.
TEST(Misuse, EveryFamilyRefusesBadHandlesWithoutCrashing) {
  for (const Call& c : calls()) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.call(nullptr)) << "null";

    // The address is kept twice: release clears variable, while stale still holds the old value
    // for the call. Some rows create a helper handle inside the call, which could take over that
    // address, but the helper is of another kind than the row's own handle, so the call must still
    // be refused.
    void* stale = c.create();
    void* variable = stale;
    release(variable);
    EXPECT_FALSE(c.call(stale)) << "destroyed";

    // Wrong kind: an image for the blob functions, a blob for all others.
    void* wrong = std::string(c.name).rfind("cvbBlob", 0) == 0 ? newImage() : newBlob();
    // The rfind with position 0 is a prefix test: cvbBlobGetCStr gives 0 and gets an image,
    // cvbImageMirror gives no match and gets a blob.
    EXPECT_FALSE(c.call(wrong)) << "wrong kind";
    // The refusal is recorded on the handle that was passed in, although it is not of the kind the
    // function works on.
    EXPECT_EQ(lastError(wrong).first, 2);
    release(wrong);

    void* live = c.create();
    // Success here shows that the row's arguments are good, so the refusals before it come from
    // the handle alone.
    EXPECT_TRUE(c.call(live)) << lastError(live).second;
    void* copy = nullptr;
    // The copy is a second handle with a reference of its own, so both copy and live have to be
    // released below.
    cvb::handOutReferenceCopy(cvb::findHandle(live), &copy);
    if (c.changes) {
      EXPECT_FALSE(c.call(copy)) << "reference copy";
      EXPECT_EQ(lastError(copy).first, 5);
    } else {
      EXPECT_TRUE(c.call(copy)) << "reading a reference copy";
    }
    release(copy);
    release(live);
  }
  // The summary has no entries between its heading and its closing line once everything is
  // released. A row that leaves a helper object behind is meant to show up here.
  EXPECT_EQ(std::string(cvbGetObjectInformation(0)), "=================== Summary ===================\n===================\n");
}

// Each destroy function takes its own kind only: a handle of another kind
// (a busy matcher among them) is refused with code 2 and stays alive.
TEST(Misuse, DestroyFunctionsRefuseOtherKinds) {
  // The destroy functions take the address of the caller's typed variable. A static_cast cannot
  // turn a void** into that type, hence the reinterpret_cast in each row.
  const std::pair<const char*, std::function<bool(void**)>> destroys[] = {
      {"cvbDestroyIdRecord", [](void** h) { return cvbDestroyIdRecord(reinterpret_cast<CvbIdRecordHandle*>(h)); }},
      {"cvbDestroyBlob", [](void** h) { return cvbDestroyBlob(reinterpret_cast<CvbBlobHandle*>(h)); }},
      {"cvbDestroyImage", [](void** h) { return cvbDestroyImage(reinterpret_cast<CvbImageHandle*>(h)); }},
      {"cvbDestroyResultList",
       [](void** h) { return cvbDestroyResultList(reinterpret_cast<CvbResultListHandle*>(h)); }},
      {"cvbDestroyVerifier", [](void** h) { return cvbDestroyVerifier(reinterpret_cast<CvbVerifierHandle*>(h)); }},
      {"cvbDestroyTemplateCreator",
       [](void** h) { return cvbDestroyTemplateCreator(reinterpret_cast<CvbTemplateCreatorHandle*>(h)); }},
      {"cvbDestroyAlignedFaceImageGenerator",
       [](void** h) {
         return cvbDestroyAlignedFaceImageGenerator(reinterpret_cast<CvbAlignedFaceImageGeneratorHandle*>(h));
       }},
      {"cvbDestroyWriteImageDescriptor",
       [](void** h) { return cvbDestroyWriteImageDescriptor(reinterpret_cast<CvbWriteImageDescriptorHandle*>(h)); }},
      {"cvbDestroyTemplateMatcher",
       [](void** h) { return cvbDestroyTemplateMatcher(reinterpret_cast<CvbTemplateMatcherHandle*>(h)); }},
  };
  for (const auto& [name, destroy] : destroys) {
    SCOPED_TRACE(name);
    void* wrong = std::string(name) == "cvbDestroyBlob" ? newImage() : newBlob();
    void* variable = wrong;
    EXPECT_FALSE(destroy(&variable));
    EXPECT_EQ(variable, wrong) << "the variable is kept";
    // An assertion that ends the test, because the lines after it use the handle and would mean
    // nothing if it were gone.
    ASSERT_NE(cvb::findHandle(wrong), nullptr) << "the handle lives on";
    EXPECT_EQ(lastError(wrong).first, 2);
    release(wrong);
  }
  // A matcher is not destroyed through a record's destroy function.
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  // Remembers the object, so that the comparison after the refused destroy shows the same one is
  // still registered, not merely that something is.
  auto& handle = dynamic_cast<cvb::BaseStruct&>(*cvb::findHandle(matcher));
  // A separate variable, so that matcher keeps its value for the proper destroy at the end. That
  // destroy succeeding shows the refused one did not use up the reference.
  void* variable = matcher;
  EXPECT_FALSE(cvbDestroyIdRecord(reinterpret_cast<CvbIdRecordHandle*>(&variable)));
  EXPECT_EQ(lastError(matcher).first, 2);
  EXPECT_EQ(cvb::findHandle(matcher), &handle);
  EXPECT_TRUE(cvbDestroyTemplateMatcher(&matcher));
}

TEST(Misuse, HandleAsItsOwnOutVariable) {
  void* image = newImage();
  auto variable = static_cast<CvbImageHandle>(image);
  // The handle goes in by value and the same variable receives the mirrored image, so the call
  // replaces the caller's only reference to its source while still working on it.
  EXPECT_TRUE(cvbImageMirror(variable, &variable)) << "the source lives until the call ends";
  EXPECT_NE(variable, image);
  int width = 0;
  EXPECT_TRUE(cvbImageGetWidth(variable, &width));
  EXPECT_EQ(width, 2);
  // This is also why image is not released here: it is just the old address, and the one reference
  // left to end is that of the mirrored image in variable.
  EXPECT_EQ(cvb::findHandle(image), nullptr) << "the caller's reference of the source went with the variable";
  cvbDestroyImage(&variable);
}

// Every handle here is live and of the right kind, so the null argument is the only thing to
// refuse. Code 1 thereby stays distinct from 2 for a wrong kind and 5 for a reference copy.
TEST(Misuse, NullOutputsGiveCodeOne) {
  CvbBlobHandle blob = cvbCreateBlob();
  EXPECT_FALSE(cvbBlobGetDataPointer(blob, nullptr, nullptr));
  EXPECT_EQ(lastError(blob).first, 1);
  CvbImageHandle image = static_cast<CvbImageHandle>(newImage());
  EXPECT_FALSE(cvbImageGetWidth(image, nullptr));
  EXPECT_EQ(lastError(image).first, 1);
  EXPECT_FALSE(cvbImageRead(image, nullptr));
  EXPECT_EQ(lastError(image).first, 1);
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  // The null stands for the address of the descriptor variable, so code 1 covers a missing input
  // as well as a missing output.
  EXPECT_FALSE(cvbImageCollectionAddSample(collection, 1, nullptr));
  EXPECT_EQ(lastError(collection).first, 1);
  cvbDestroyImageCollection(&collection);
  cvbDestroyImage(&image);
  cvbDestroyBlob(&blob);
}

}  // namespace
