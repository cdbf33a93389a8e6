// The fingerprint segmentor over a finger image module the test registers.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "CvaFinger/FingerImageModule.h"
#include "CvaImage/ByteImage.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>
#include "platform/testsupport.h"

namespace {

using bridgetest::lastError;

// Reports `fingers` fingers, each box (10i, 1) (10i+5, 1) (10i+5, 9) (10i, 9)
// with instance 2 + i and an image of (8 + i) x 9 pixels of value i; records
// what it was handed.
class SlapModule : public wtfpt::FingerImageModule {
public:
  // The call is recorded before failure runs, so calls counts a failing run too, and failure
  // throws before any output is written. The tests for untouched outputs depend on this order.
  void segmentSlap(const wtfpt::SlapSegmentation& placesA, const wtfpt::SlapAutoSegmentation& autoA) override {
    record(placesA);
    if (failure) failure();
    // Copied rather than kept as a pointer, because the list belongs to the caller and is compared
    // after the call has returned.
    missing.assign(autoA.missingFingers, autoA.missingFingers + autoA.missingCount);
    qualityWanted = autoA.qualityWanted;
    *autoA.fingerCount = fingers;
    for (int i = 0; i < fingers; ++i) {
      // The corners go around the box. For i = 3 they are (30, 1), (35, 1), (35, 9), (30, 9) with
      // instance 5; a position stores the middle two the other way round, so it reads 30, 1, 35,
      // 9, 35, 1, 30, 9, 5.
      placesA.fingerBoxes[i] = {wtimg::Point2DT<int>(10 * i, 1), {10 * i + 5, 1}, {10 * i + 5, 9}, {10 * i, 9}};
      placesA.fingerInstances[i] = 2 + i;
      // The image comes from new and the module keeps no pointer to it, so whoever takes it out of
      // fingerImages has to delete it.
      placesA.fingerImages[i] = fingerImage(i);
      autoA.fingerValues[i] = 70 + i;
    }
    *autoA.outValue = 11;
    *autoA.outValue2 = 22;
    *autoA.angle = -7;
    // The verdict array is written only on request, and then with seven values, so a caller that
    // sets qualityWanted must provide room for seven.
    if (autoA.qualityWanted) std::copy(verdicts.begin(), verdicts.end(), autoA.verdicts);
  }

  // Here boxes and instances are input, where segmentSlap writes them; only the images go back.
  // They are copied so that the tests can see what the positions were turned into.
  void segmentSlapManually(const wtfpt::SlapSegmentation& placesA, int fingerCountA) override {
    record(placesA);
    if (failure) failure();
    boxes.assign(placesA.fingerBoxes, placesA.fingerBoxes + fingerCountA);
    instances.assign(placesA.fingerInstances, placesA.fingerInstances + fingerCountA);
    for (int i = 0; i < fingerCountA; ++i) placesA.fingerImages[i] = fingerImage(i);
  }

  // Does not go through record, so calls, bufferSize and resolution keep what the last
  // segmentation left in them.
  void checkSlapQuality(const wtimg::ByteImage& greyA, int* verdictsA) override {
    greyResolution = greyA.xResolution();
    if (failure) failure();
    std::copy(verdicts.begin(), verdicts.end(), verdictsA);
  }

  // Width and pixel value both depend on the index, so the width alone tells which finger's image
  // ended up in which handle: index 3 gives 11 pixels.
  static wtimg::ByteImage* fingerImage(int indexA) {
    const std::vector<std::uint8_t> pixels(std::size_t(8 + indexA) * 9, std::uint8_t(indexA));
    return new wtimg::ByteImage(unsigned(8 + indexA), 9, 0, 0, pixels.data(), wtimg::unitPerInch, 500, 500);
  }

  int calls = 0;
  int fingers = 4;
  // As many entries as the quality checks the tests expect to be applied with quality profile 201.
  std::array<int, 7> verdicts{10, 40, 0, 0, 50, 0, 0};
  // Left empty it tests false and is skipped. A test sets it to a function that throws, and all
  // three overrides then fail at their start.
  std::function<void()> failure;
  bool qualityWanted = false;
  std::vector<int> missing;
  std::vector<wtfpt::FingerBox> boxes;
  std::vector<int> instances;
  std::vector<unsigned> bufferSize;  // width, height, x resolution, unit
  std::vector<unsigned> resolution;  // grey x and y, target x and y
  // Not owned: the address of the caller's working images, kept so that a test can see whether a
  // later call used the same pixel memory.
  const wtimg::ByteImage* buffers = nullptr;
  unsigned greyResolution = 0;

private:
  void record(const wtfpt::SlapSegmentation& placesA) {
    ++calls;
    // Reading the last of four working images means the caller must have made all four, whatever
    // number of fingers it ends up with.
    const wtimg::ByteImage& buffer = placesA.imageBuffers[3];
    buffers = placesA.imageBuffers;
    bufferSize = {buffer.width(), buffer.height(), buffer.xResolution(), unsigned(buffer.unitResolution())};
    resolution = {placesA.greyImage->xResolution(), placesA.greyImage->yResolution(), placesA.xResolution,
                  placesA.yResolution};
  }
};

// Owns a colour slap with all bytes set to 90. The destructor releases the handle also when a
// failed ASSERT leaves the test early.
struct Slap {
  Slap(int widthA, int heightA) : image(cvbCreateImage()) {
    // Three bytes per pixel: a slap of 60 x 40 takes 7200 bytes.
    const std::vector<std::uint8_t> pixels(std::size_t(widthA) * std::size_t(heightA) * 3, 90);
    EXPECT_TRUE(cvbImageLoadRaw(image, pixels.data(), widthA, heightA, 1, 0));
  }
  ~Slap() { cvbDestroyImage(&image); }
  CvbImageHandle image;
};

// Holds a segmentor, its descriptor, four position and image handles, and the module behind them.
// The tests change the descriptor or the module, call segment, then compare the outputs with what
// the module recorded. GoogleTest makes a new fixture object for each test, so the counters and
// the -1 marks start afresh.
class FingerprintSegmentorTest : public ::testing::Test {
protected:
  // The fixture keeps its own shared pointer to the registered module, so a test can set failure
  // and read the records while the segmentor uses the same object.
  void SetUp() override {
    bridgetest::useImageConfiguration();
    wtfpt::registerFingerImageModule(module);
    segmentor = cvbCreateFingerprintSegmentor();
    descriptor = cvbCreateImageDescriptor();
    ASSERT_TRUE(cvbImageDescriptorSetModality(descriptor, 2));
    ASSERT_TRUE(cvbImageDescriptorSetDPI(descriptor, 500));
    for (int i = 0; i < 4; ++i) {
      positions[i] = cvbCreateFingerprintPosition();
      images[i] = cvbCreateImage();
      // Each output image starts one pixel wide. The module's images are at least 8 wide, so a
      // width of 1 after a call means that the image was not replaced.
      const std::uint8_t pixel = 200;
      cvbImageLoadRaw(images[i], &pixel, 1, 1, 0, 0);
    }
  }
  // Also called from within the scaling test. Registration is process-wide, so the module is taken
  // out at the end, or the next test would find this one's.
  void TearDown() override {
    for (int i = 0; i < 4; ++i) {
      cvbDestroyFingerprintPosition(&positions[i]);
      cvbDestroyImage(&images[i]);
    }
    cvbDestroyImageDescriptor(&descriptor);
    cvbDestroyFingerprintSegmentor(&segmentor);
    wtfpt::registerFingerImageModule(nullptr);
  }

  // count goes both ways: the automatic route writes the number of fingers found, the manual one
  // takes from it how many positions to cut. A manual test has to set it before each call.
  bool segment(CvbImageHandle slapA, int targetA = 500, int valueCountA = 0, const int* valuesA = nullptr) {
    return cvbFingerprintSegmentorSegment(segmentor, slapA, descriptor, &count, positions.data(), images.data(),
                                          targetA, &first, &second, perFinger.data(), valueCountA, valuesA);
  }

  std::array<int, 9> position(int indexA) {
    std::array<int, 9> v{};
    EXPECT_TRUE(cvbFingerprintPositionGetPosition(positions[std::size_t(indexA)], &v[0], &v[1], &v[2], &v[3], &v[4],
                                                  &v[5], &v[6], &v[7], &v[8]));
    return v;
  }

  // Starts at -1, so a width that could not be read differs from a real one.
  int width(int indexA) {
    int w = -1;
    cvbImageGetWidth(images[std::size_t(indexA)], &w);
    return w;
  }

  std::shared_ptr<SlapModule> module = std::make_shared<SlapModule>();
  CvbFingerprintSegmentorHandle segmentor = nullptr;
  CvbImageDescriptorHandle descriptor = nullptr;
  std::array<CvbFingerprintPositionHandle, 4> positions{};
  std::array<CvbImageHandle, 4> images{};
  // The -1 marks are values the module never reports, so a test can tell an output that was not
  // written.
  int count = 0, first = -1, second = -1;
  std::array<int, 4> perFinger{-1, -1, -1, -1};
};

TEST_F(FingerprintSegmentorTest, automaticSegmentationFillsPositionsImagesAndTheDescriptor) {
  Slap slap(60, 40);
  // Profile 201 is what makes the segmentor ask the module for verdicts; without it the descriptor
  // would get no applied checks.
  ASSERT_TRUE(cvbImageDescriptorSetQualityProfile(descriptor, 201));
  const int missing[] = {101};
  ASSERT_TRUE(segment(slap.image, 500, 1, missing)) << lastError(segmentor).second;
  EXPECT_EQ((std::pair<int, std::string>{0, ""}), lastError(segmentor));
  EXPECT_EQ(4, count);
  EXPECT_EQ(11, first);
  EXPECT_EQ(22, second);
  EXPECT_EQ((std::array<int, 4>{70, 71, 72, 73}), perFinger);
  EXPECT_EQ(std::vector<int>{101}, module->missing);
  EXPECT_TRUE(module->qualityWanted);
  // The box's second and third corners are the position's third and second.
  EXPECT_EQ((std::array<int, 9>{30, 1, 35, 9, 35, 1, 30, 9, 5}), position(3));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(8 + i, width(i));
  int angle = 0, confidence = 0;
  ASSERT_TRUE(cvbImageDescriptorGetFingerRotationAngle(descriptor, &angle, &confidence));
  EXPECT_EQ(-7, angle);
  // The module hands back an angle and nothing about confidence, so this value is set on the
  // segmentor's side.
  EXPECT_EQ(2, confidence);

  CvbQualityHandle quality = nullptr;
  ASSERT_TRUE(cvbImageDescriptorGetQuality(descriptor, &quality));
  int applied = 0;
  ASSERT_TRUE(cvbQualityGetNumberOfAppliedQualityChecks(quality, &applied));
  EXPECT_EQ(7, applied);
  bool isApplied = false, passed = false;
  float value = 0;
  ASSERT_TRUE(cvbQualityGetQualityResult(quality, 404, &isApplied, &value, &passed));
  EXPECT_TRUE(isApplied && passed);
  EXPECT_EQ(5.0f, value);
  cvbDestroyQuality(&quality);
}

// An exception from the module makes the call return false while the error code stays 0, so
// callers have to look at the return value and the text, not at the code alone.
TEST_F(FingerprintSegmentorTest, aFailedSegmentationReportsWithCodeZeroAndWritesNothing) {
  Slap slap(60, 40);
  ASSERT_TRUE(cvbFingerprintPositionSetPosition(positions[0], 1, 2, 3, 4, 5, 6, 7, 8, 9));
  module->failure = [] { throw kqxcp::Exception("slap too dark", nullptr, 0, nullptr, nullptr, 3); };
  // Neither the initial 0 nor the 4 fingers the module would report, so finding 3 afterwards shows
  // that the count was left alone.
  count = 3;
  EXPECT_FALSE(segment(slap.image));
  const auto [code, text] = lastError(segmentor);
  EXPECT_EQ(0, code);
  // rfind with position 0 looks at the start only: it gives 0 when the text begins with the prefix
  // and npos otherwise. The tail is compared separately because the middle of the message is not
  // fixed here.
  EXPECT_EQ(0u, text.rfind("Automatic segmentation failed..\nError Msg: kqxcp::Exception caughtslap too dark", 0))
      << text;
  EXPECT_EQ(".\n", text.substr(text.size() - 2));
  EXPECT_EQ(3, count);
  EXPECT_EQ(-1, first);
  EXPECT_EQ(-1, perFinger[0]);
  EXPECT_EQ((std::array<int, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}), position(0));
  EXPECT_EQ(1, width(0));
  int angle = 5, confidence = 5;
  cvbImageDescriptorGetFingerRotationAngle(descriptor, &angle, &confidence);
  // The 5 was overwritten by the read, so the descriptor itself still holds angle 0 and not the
  // module's -7.
  EXPECT_EQ(0, angle);

  // Manual segmentation reports the same way.
  ASSERT_TRUE(cvbImageDescriptorSetSlapAlgorithm(descriptor, 0));
  count = 1;
  EXPECT_FALSE(segment(slap.image));
  EXPECT_EQ(0u, lastError(segmentor).second.rfind("Manual segmentation failed..\nError Msg: kqxcp", 0));
  EXPECT_EQ(0, lastError(segmentor).first);
  EXPECT_EQ(1, width(0));
}

TEST_F(FingerprintSegmentorTest, manualSegmentationCutsAtThePositionsGiven) {
  Slap slap(60, 40);
  ASSERT_TRUE(cvbImageDescriptorSetSlapAlgorithm(descriptor, 0));
  // Position 0 is left as created, with instance 100, which is why the module is expected to see
  // the instances 100 and 103.
  ASSERT_TRUE(cvbFingerprintPositionSetPosition(positions[1], 1, 2, 3, 4, 5, 6, 7, 8, 103));
  count = 2;
  ASSERT_TRUE(segment(slap.image)) << lastError(segmentor).second;
  ASSERT_EQ(2u, module->boxes.size());
  // The same exchange as in the automatic route, in the other direction: the position's pairs (1,
  // 2), (3, 4), (5, 6), (7, 8) become a box with the second and third swapped.
  const wtfpt::FingerBox expected{wtimg::Point2DT<int>(1, 2), {5, 6}, {3, 4}, {7, 8}};
  EXPECT_EQ(expected, module->boxes[1]);
  EXPECT_EQ((std::vector<int>{100, 103}), module->instances);
  EXPECT_EQ(8, width(0));
  EXPECT_EQ(9, width(1));
  EXPECT_EQ(1, width(2));  // beyond the count: untouched
  EXPECT_EQ(2, count);
  EXPECT_EQ(-1, first);
}

// Zero, negative and too large counts get the same refusal. It must come before the count is used
// to index the four handles, and it leaves both count and module untouched.
TEST_F(FingerprintSegmentorTest, manualFingerCountsOutside1To4AreRefused) {
  Slap slap(60, 40);
  ASSERT_TRUE(cvbImageDescriptorSetSlapAlgorithm(descriptor, 0));
  for (int given : {0, 5, -1, 1000}) {
    count = given;
    EXPECT_FALSE(segment(slap.image));
    EXPECT_EQ((std::pair<int, std::string>{1, "Invalid number of fingers"}), lastError(segmentor));
    EXPECT_EQ(given, count);
  }
  EXPECT_EQ(0, module->calls);
}

// A slap that fits the working images in both directions reuses them; one that is wider or higher
// has them made anew at exactly its own size, not at the larger of old and new.
TEST_F(FingerprintSegmentorTest, workingImagesAreReusedForSmallerSlapsAndRemadeForLarger) {
  Slap big(100, 80), small(50, 90), wide(120, 30);
  ASSERT_TRUE(segment(big.image));
  EXPECT_EQ((std::vector<unsigned>{100, 80, 500, 1}), module->bufferSize);
  // The pointer is read again after later calls, so the test relies on the image array staying
  // where it is while the images in it are remade.
  const wtimg::ByteImage* made = module->buffers;
  const std::uint8_t* pixels = made[0].bytePixelPtr();
  ASSERT_TRUE(segment(small.image));  // higher: made anew at its size
  EXPECT_EQ((std::vector<unsigned>{50, 90, 500, 1}), module->bufferSize);
  ASSERT_TRUE(segment(big.image));  // wider: again
  EXPECT_EQ((std::vector<unsigned>{100, 80, 500, 1}), module->bufferSize);
  // Fetched again because the images were remade twice since; the comparison below is with the
  // memory of the latest 100 x 80 set.
  pixels = made[0].bytePixelPtr();
  // 90 x 70 fits within 100 x 80, so the recorded size stays that of the earlier slap and not that
  // of this one.
  Slap smaller(90, 70);
  ASSERT_TRUE(segment(smaller.image));
  EXPECT_EQ((std::vector<unsigned>{100, 80, 500, 1}), module->bufferSize);
  EXPECT_EQ(pixels, made[0].bytePixelPtr()) << "reused working images keep their memory";
  ASSERT_TRUE(segment(wide.image));
  EXPECT_EQ((std::vector<unsigned>{120, 30, 500, 1}), module->bufferSize);
}

TEST_F(FingerprintSegmentorTest, aTargetAboveTheDescriptorDpiScalesTheWorkingImages) {
  Slap slap(100, 80);
  // The factor is target over descriptor resolution: 500 / 250 = 2, so a slap of 100 x 80 needs
  // working images of 200 x 160.
  ASSERT_TRUE(cvbImageDescriptorSetDPI(descriptor, 250));
  ASSERT_TRUE(segment(slap.image, 500));
  EXPECT_EQ((std::vector<unsigned>{200, 160, 500, 1}), module->bufferSize);
  // The slap carries the descriptor's resolution, the fingers the target.
  EXPECT_EQ((std::vector<unsigned>{250, 250, 500, 500}), module->resolution);

  // A new segmentor is needed here: the old one holds images of 200 x 160, into which 100 x 80
  // would fit, and reuse would hide the size under test.
  FingerprintSegmentorTest::TearDown();
  FingerprintSegmentorTest::SetUp();
  ASSERT_TRUE(cvbImageDescriptorSetDPI(descriptor, 500));
  ASSERT_TRUE(segment(slap.image, 250));  // a lower target keeps the slap's size
  EXPECT_EQ((std::vector<unsigned>{100, 80, 250, 1}), module->bufferSize);
}

TEST_F(FingerprintSegmentorTest, unusableResolutionsAndListsAreRefusedBeforeTheModuleRuns) {
  Slap slap(60, 40);
  // A real list of five entries, so that in its case the count alone, above the four fingers, is
  // the reason for the refusal.
  const int values[5] = {};
  struct Case {
    int dpi, target, valueCount;
    const int* values;
  } const cases[] = {{0, 500, 0, nullptr}, {-250, 500, 0, nullptr}, {500, 0, 0, nullptr},
                     {500, 500, 5, values}, {500, 500, -1, values}, {500, 500, 2, nullptr}};
  for (const Case& c : cases) {
    // The descriptor takes zero and negative resolutions without complaint; the refusal comes when
    // the segmentor uses them.
    ASSERT_TRUE(cvbImageDescriptorSetDPI(descriptor, c.dpi));
    EXPECT_FALSE(segment(slap.image, c.target, c.valueCount, c.values));
    EXPECT_EQ(1, lastError(segmentor).first) << lastError(segmentor).second;
  }
  // The per-finger output is missing here, which is refused although no values are passed in.
  EXPECT_FALSE(cvbFingerprintSegmentorSegment(segmentor, slap.image, descriptor, &count, positions.data(),
                                              images.data(), 500, &first, &second, nullptr, 0, nullptr));
  EXPECT_EQ(1, lastError(segmentor).first);
  EXPECT_EQ(0, module->calls);
}

// A reference copy of the handle at handleA, as handles held by other
// handles are handed out; the caller releases it (and the original).
template <class Handle>
Handle referenceCopyOf(Handle handleA) {
  // findHandle leads from the public handle to the object behind it. Handing out a copy adds a
  // reference to the original's, so such an object needs two releases.
  void* variable = nullptr;
  cvb::handOutReferenceCopy(cvb::findHandle(handleA), &variable);
  return static_cast<Handle>(variable);
}

TEST_F(FingerprintSegmentorTest, referenceCopiesAreRefusedWithCode5) {
  Slap slap(60, 40);
  CvbImageHandle heldImage = referenceCopyOf(cvbCreateImage());
  std::array<CvbImageHandle, 4> withCopy = images;
  withCopy[1] = heldImage;
  // With count at 2 on entry the copy at index 1 is among the handles checked up front, and the
  // module is not reached.
  count = 2;
  EXPECT_FALSE(cvbFingerprintSegmentorSegment(segmentor, slap.image, descriptor, &count, positions.data(),
                                              withCopy.data(), 500, &first, &second, perFinger.data(), 0, nullptr));
  EXPECT_EQ(5, lastError(segmentor).first);
  EXPECT_EQ(5, lastError(heldImage).first);

  // Automatic segmentation checks the handles of the fingers found too.
  count = 0;
  EXPECT_FALSE(cvbFingerprintSegmentorSegment(segmentor, slap.image, descriptor, &count, positions.data(),
                                              withCopy.data(), 500, &first, &second, perFinger.data(), 0, nullptr));
  EXPECT_EQ(5, lastError(segmentor).first);
  EXPECT_EQ(0, count);
  EXPECT_EQ(-1, perFinger[0]);
  // The single call is the second attempt: count 0 left no handle to check beforehand, the module
  // ran and found four fingers, and the copy at index 1 was refused then, before any output was
  // written.
  EXPECT_EQ(1, module->calls);

  CvbImageDescriptorHandle heldDescriptor = referenceCopyOf(cvbCreateImageDescriptor());
  EXPECT_FALSE(cvbFingerprintSegmentorSegment(segmentor, slap.image, heldDescriptor, &count, positions.data(),
                                              images.data(), 500, &first, &second, perFinger.data(), 0, nullptr));
  EXPECT_EQ(5, lastError(segmentor).first);
  EXPECT_FALSE(cvbFingerprintSegmentorCheckQuality(segmentor, slap.image, heldDescriptor));
  EXPECT_EQ(5, lastError(segmentor).first);

  CvbFingerprintSegmentorHandle original = cvbCreateFingerprintSegmentor();
  CvbFingerprintSegmentorHandle heldSegmentor = referenceCopyOf(original);
  EXPECT_FALSE(cvbFingerprintSegmentorInit(heldSegmentor));
  EXPECT_EQ(5, lastError(heldSegmentor).first);
  EXPECT_FALSE(cvbFingerprintSegmentorSegment(heldSegmentor, slap.image, descriptor, &count, positions.data(),
                                              images.data(), 500, &first, &second, perFinger.data(), 0, nullptr));
  EXPECT_EQ(5, lastError(heldSegmentor).first);
  // A reference copy is owned by its holder, so destroying it is refused and the variable is not
  // cleared, unlike after a successful destroy.
  EXPECT_FALSE(cvbDestroyFingerprintSegmentor(&heldSegmentor));
  EXPECT_NE(nullptr, heldSegmentor);
  EXPECT_EQ(1, module->calls);

  for (void* handle : {static_cast<void*>(heldImage), static_cast<void*>(heldDescriptor),
                       static_cast<void*>(heldSegmentor)}) {
    // The mark has to go first, since it makes the handle a copy that may not be released by its
    // user. The two releases then drop the copy's reference and the one from creation.
    cvb::findHandle(handle)->referenceCopyM = false;
    cvb::releaseReference(cvb::findHandle(handle));
    cvb::releaseReference(cvb::findHandle(handle));
  }
}

TEST_F(FingerprintSegmentorTest, initReadsTheConfigurationAndDestroyReleasesOneReference) {
  EXPECT_TRUE(cvbFingerprintSegmentorInit(segmentor)) << lastError(segmentor).second;
  EXPECT_TRUE(cvbFingerprintSegmentorInit(segmentor));

  // The copy is the same handle value with one more reference, so destroying it clears the
  // variable copy while segmentor goes on working.
  auto copy = static_cast<CvbFingerprintSegmentorHandle>(cvbGetReferenceCountedCopy(segmentor));
  ASSERT_EQ(segmentor, copy);
  CvbFingerprintSegmentorHandle null = nullptr;
  // A null handle counts as already destroyed and succeeds; a null address of a handle is an
  // error.
  EXPECT_TRUE(cvbDestroyFingerprintSegmentor(&null));
  EXPECT_FALSE(cvbDestroyFingerprintSegmentor(nullptr));
  EXPECT_TRUE(cvbDestroyFingerprintSegmentor(&copy));  // one of two references
  EXPECT_EQ(nullptr, copy);
  EXPECT_TRUE(cvbFingerprintSegmentorInit(segmentor));
  CvbImageHandle image = cvbCreateImage();
  // A handle of another kind is refused and left alive, so the image still has to be destroyed
  // below.
  EXPECT_FALSE(cvbDestroyFingerprintSegmentor(reinterpret_cast<CvbFingerprintSegmentorHandle*>(&image)));
  EXPECT_NE(nullptr, image);
  cvbDestroyImage(&image);
}

TEST_F(FingerprintSegmentorTest, checkQualityReplacesTheDescriptorsQualityOrReports) {
  Slap slap(30, 30);
  ASSERT_TRUE(cvbImageDescriptorSetDPI(descriptor, 300));
  ASSERT_TRUE(cvbImageDescriptorSetQualityProfile(descriptor, 201));
  ASSERT_TRUE(cvbFingerprintSegmentorCheckQuality(segmentor, slap.image, descriptor)) << lastError(segmentor).second;
  // The resolution the module sees comes from the descriptor, not from the slap, which was loaded
  // without one.
  EXPECT_EQ(300u, module->greyResolution);
  CvbQualityHandle quality = nullptr;
  ASSERT_TRUE(cvbImageDescriptorGetQuality(descriptor, &quality));
  int applied = 0;
  cvbQualityGetNumberOfAppliedQualityChecks(quality, &applied);
  EXPECT_EQ(7, applied);
  cvbDestroyQuality(&quality);

  // Another profile gives a quality handle without checks.
  ASSERT_TRUE(cvbImageDescriptorSetQualityProfile(descriptor, 0));
  ASSERT_TRUE(cvbFingerprintSegmentorCheckQuality(segmentor, slap.image, descriptor));
  ASSERT_TRUE(cvbImageDescriptorGetQuality(descriptor, &quality));
  cvbQualityGetNumberOfAppliedQualityChecks(quality, &applied);
  EXPECT_EQ(0, applied);
  cvbDestroyQuality(&quality);

  module->failure = [] { throw std::runtime_error("sensor"); };
  EXPECT_FALSE(cvbFingerprintSegmentorCheckQuality(segmentor, slap.image, descriptor));
  EXPECT_EQ((std::pair<int, std::string>{0, "Quality check failed..\nError Msg: std::exc caught: sensor.\n"}),
            lastError(segmentor));

  CvbImageHandle empty = cvbCreateImage();
  EXPECT_FALSE(cvbFingerprintSegmentorCheckQuality(segmentor, empty, descriptor));
  // The module is still set to throw, which would give code 0. Code 2 therefore shows that an
  // image without pixels is refused before the module is asked.
  EXPECT_EQ(2, lastError(segmentor).first);
  cvbDestroyImage(&empty);
}

TEST_F(FingerprintSegmentorTest, aRealFourFingerSlapReachesTheModuleGrey) {
  const std::filesystem::path slapFile =
      platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original/a001.pgm");
  SKIP_WITHOUT_SAMPLE_DATA(slapFile);
  CvbImageHandle slap = cvbCreateImage();
  ASSERT_TRUE(cvbImageRead(slap, slapFile.c_str())) << lastError(slap).second;
  ASSERT_TRUE(segment(slap));
  // Descriptor and target are both at 500, so the working images have the slap's own size. The
  // four fingers below come from the module's fixed answer, not from the picture.
  EXPECT_EQ((std::vector<unsigned>{1508, 1008, 500, 1}), module->bufferSize);
  EXPECT_EQ(4, count);
  cvbDestroyImage(&slap);
}

}  // namespace
