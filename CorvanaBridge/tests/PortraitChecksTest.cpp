// The portrait checks of the quality profiles on real photos through the C
// interface with the station's scripts: the eyes come from the station's
// face finder, the verdicts from the standard image creator's profiles 20 to
// 34 and the eye locator's profiles 1 to 5. The mannequin portraits were made
// for the full-frontal standard; the MEDS photos are judged against labels
// set by looking at each photo.
#include "BridgeTestSupport.h"
#include "MedsRecords.h"
#include "PhotoCopies.h"
#include "StationFaceConfig.h"

#include "CorvanaBridge.h"
#include "ImageDescriptorStruct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "platform/testsupport.h"

namespace {

namespace fs = std::filesystem;
using bridgetest::lastError;

const fs::path faceDataC = platform::testsupport::sampleData("face");

// Check types of the quality results.
enum Check : int {
  rollC = 9,
  illuminationC = 10,
  castShadowC = 12,
  backgroundC = 30,
  eyeDistanceC = 33,
  widthToHeightC = 34,
  centredC = 36,
  eyeLineC = 37,
  headWidthC = 38,
  headLengthC = 39,
  croppingC = 40,
  detectionConfidenceC = 45,
};

struct CheckResult {
  bool applied = false, passed = false;
  float value = 0.0f, measured = 0.0f;  // the quality value and the first raw measurement
};

// The quality a call left on a descriptor.
class Quality {
public:
  explicit Quality(CvbImageDescriptorHandle descriptorA) {
    EXPECT_TRUE(cvbImageDescriptorGetQuality(descriptorA, &handleM)) << lastError(descriptorA).second;
  }
  ~Quality() { cvbDestroyQuality(&handleM); }
  Quality(const Quality&) = delete;
  Quality& operator=(const Quality&) = delete;

  CheckResult check(int typeA) const {
    CheckResult result;
    cvbQualityGetRawQualityResult(handleM, typeA, &result.applied, &result.value, &result.measured, &result.passed);
    return result;
  }
  std::set<int> applied() const {
    int count = 0;
    cvbQualityGetNumberOfAppliedQualityChecks(handleM, &count);
    std::set<int> types;
    for (int i = 0; i < count; ++i) {
      int type = 0;
      float value = 0.0f;
      bool passed = false;
      cvbQualityGetAppliedQualityResult(handleM, i, &type, &value, &passed);
      types.insert(type);
    }
    return types;
  }
  int failed() const {
    int count = 0;
    cvbQualityGetNumberOfFailedQualityChecks(handleM, &count);
    return count;
  }
  bool overallPassed() const {
    float value = 0.0f;
    bool passed = false;
    cvbQualityGetOverallQualityResult(handleM, &value, &passed);
    return passed;
  }

private:
  CvbQualityHandle handleM = nullptr;
};

class PortraitChecksTest : public testing::Test {
protected:
  static void SetUpTestSuite() { bridgetest::useStationConfiguration(); }
  void SetUp() override {
    SKIP_WITHOUT_SAMPLE_DATA(faceDataC);
    ASSERT_TRUE(cvbTemplateCreatorInit(finder, 1, 1, nullptr, 0, 1)) << lastError(finder).second;
    ASSERT_TRUE(cvbStandardImageCreatorInit(creator, 1)) << lastError(creator).second;
  }
  void TearDown() override {
    for (CvbImageDescriptorHandle& descriptor : descriptors) cvbDestroyImageDescriptor(&descriptor);
    for (CvbImageHandle& image : images) cvbDestroyImage(&image);
    cvbDestroyStandardImageCreator(&creator);
    cvbDestroyTemplateCreator(&finder);
  }

  CvbImageHandle photo(const fs::path& fileA) {
    images.push_back(cvbCreateImage());
    EXPECT_TRUE(cvbImageRead(images.back(), fileA.c_str())) << fileA << ": " << lastError(images.back()).second;
    return images.back();
  }
  // A descriptor with the face finder's eyes, its quality checked with the eye locator's profileA.
  CvbImageDescriptorHandle located(CvbImageHandle imageA, int profileA = 0) {
    descriptors.push_back(cvbCreateImageDescriptor());
    CvbImageDescriptorHandle descriptor = descriptors.back();
    cvbImageDescriptorSetModality(descriptor, 1);
    cvbImageDescriptorSetQualityProfile(descriptor, profileA);
    foundM = cvbTemplateCreatorFindLandmarks(finder, imageA, descriptor);
    return descriptor;
  }
  // The standard image creator's checks of profileA on the located face.
  void checkPortrait(CvbImageHandle imageA, CvbImageDescriptorHandle descriptorA, int profileA) {
    cvbImageDescriptorSetQualityProfile(descriptorA, profileA);
    ASSERT_TRUE(cvbStandardImageCreatorPerformImageChecks(creator, imageA, descriptorA)) << lastError(creator).second;
  }

  // The creator's standard image of typeA (1 full frontal, 2 token) from the located face, the
  // output checked under profileA; null when the creator fails (reported as a failure).
  CvbImageDescriptorHandle standardImage(CvbImageHandle imageA, CvbImageDescriptorHandle descriptorA, int typeA,
                                         int profileA) {
    cvbImageDescriptorSetQualityProfile(descriptorA, 0);
    images.push_back(cvbCreateImage());
    descriptors.push_back(cvbCreateImageDescriptor());
    CvbImageDescriptorHandle output = descriptors.back();
    cvbImageDescriptorSetModality(output, 1);
    cvbImageDescriptorSetQualityProfile(output, profileA);
    if (!cvbStandardImageCreatorCreateStandardImage(creator, imageA, descriptorA, images.back(), output, typeA)) {
      ADD_FAILURE() << lastError(creator).second;
      return nullptr;
    }
    return output;
  }

  // A photo of the given RGB pixels (3 bytes a pixel, rows top down) with the given eyes, left
  // to right, as its manual landmarks.
  std::pair<CvbImageHandle, CvbImageDescriptorHandle> withEyes(const std::vector<unsigned char>& pixelsA, int widthA,
                                                               int heightA,
                                                               const std::vector<std::pair<int, int>>& eyesA) {
    images.push_back(cvbCreateImage());
    EXPECT_TRUE(cvbImageLoadRaw(images.back(), pixelsA.data(), widthA, heightA, 1, 0)) << lastError(images.back()).second;
    descriptors.push_back(cvbCreateImageDescriptor());
    cvbImageDescriptorSetModality(descriptors.back(), 1);
    CvbLandmarkListHandle list = cvbCreateLandmarkListHandle();
    cvbLandmarkListAddFaceLandmark(list, eyesA[0].first, eyesA[0].second, 194);
    cvbLandmarkListAddFaceLandmark(list, eyesA[1].first, eyesA[1].second, 193);
    EXPECT_TRUE(cvbImageDescriptorSetManualLandmarkList(descriptors.back(), &list));
    cvbDestroyLandmarkListHandle(&list);
    return {images.back(), descriptors.back()};
  }

  CvbTemplateCreatorHandle finder = cvbCreateTemplateCreator();
  CvbStandardImageCreatorHandle creator = cvbCreateStandardImageCreator();
  std::vector<CvbImageHandle> images;
  std::vector<CvbImageDescriptorHandle> descriptors;
  bool foundM = false;
};

const std::set<int> fullFrontalChecksC = {widthToHeightC, centredC,      eyeLineC,    headWidthC,  headLengthC,
                                          eyeDistanceC,   illuminationC, backgroundC, castShadowC};

TEST_F(PortraitChecksTest, EveryProfileRunsTheChecksItNamesAndFailsWithAnyOfThem) {
  struct Profile {
    int number;
    std::set<int> checks;
  };
  const Profile profiles[] = {
      {20, {widthToHeightC, illuminationC, backgroundC, castShadowC}},
      {21, {widthToHeightC}},
      {22, {illuminationC, backgroundC, castShadowC}},
      {23, {illuminationC}},
      {30, fullFrontalChecksC},
      {31, {widthToHeightC, centredC, eyeLineC, headWidthC, headLengthC, eyeDistanceC}},
      {32, {eyeDistanceC, illuminationC, backgroundC, castShadowC}},
      {33, {eyeDistanceC, illuminationC}},
      {34, fullFrontalChecksC},
  };
  struct Photo {
    const char* file;
    bool square;
  };
  // Two 4:5 booking photos (no token format) and a square one (neither format); the face of
  // S015-01 fills the frame and leaves no background beside the head, but the upper corners of
  // the frame still show wall: the background check records its verdict there too.
  for (const Photo& photoCase : {Photo{"S001-01-t10_01.jpg", false}, Photo{"S022-01-t10_01.jpg", true},
                                 Photo{"S015-01-t10_01.jpg", false}}) {
    const std::string file = photoCase.file;
    CvbImageHandle image = photo(faceDataC / "meds_ii" / file);
    CvbImageDescriptorHandle descriptor = located(image);
    ASSERT_TRUE(foundM) << file << ": " << lastError(finder).second;
    for (const Profile& profile : profiles) {
      SCOPED_TRACE(file + " profile " + std::to_string(profile.number));
      checkPortrait(image, descriptor, profile.number);
      const Quality quality(descriptor);
      EXPECT_EQ(quality.applied(), profile.checks);
      EXPECT_EQ(quality.overallPassed(), quality.failed() == 0);
      if (profile.checks.count(widthToHeightC) != 0) {
        // None has the 3:4 token format; the 4:5 ones have the full-frontal one.
        const bool fullFrontal = profile.number >= 30 && !photoCase.square;
        EXPECT_EQ(quality.check(widthToHeightC).passed, fullFrontal);
        EXPECT_FALSE(quality.overallPassed() && !fullFrontal);
      }
    }
  }
}

TEST_F(PortraitChecksTest, BothMannequinPortraitsPassTheFullFrontalProfile) {
  for (const char* file : {"piv_mannequin_480x640.jpg", "sap10_mannequin_1181x1575.jpg"}) {
    SCOPED_TRACE(file);
    CvbImageHandle image = photo(faceDataC / "nist_an2k_samples" / file);
    CvbImageDescriptorHandle descriptor = located(image);
    ASSERT_TRUE(foundM) << lastError(finder).second;
    checkPortrait(image, descriptor, 30);
    const Quality quality(descriptor);
    EXPECT_EQ(quality.applied(), fullFrontalChecksC);
    std::printf("%s:", file);
    for (int type : fullFrontalChecksC) {
      const CheckResult result = quality.check(type);
      std::printf(" check %d %s (%.0f)", type, result.passed ? "pass" : "FAIL", double(result.measured));
      EXPECT_TRUE(result.passed) << "check " << type;
    }
    std::printf("\n");
    EXPECT_TRUE(quality.overallPassed());
  }
}

// The mannequins are the data set's plain backgrounds: the photo, its token
// portrait (made by the creator, checked under profile 20) and both for
// mirrored, turned and scaled copies pass the background check. The SAP
// token is padded at its top with the creator's grey over a light blue wall,
// and both tokens' frames cut the rectangles beside the head at eye level,
// where the wig reaches nearly to the token's edge.
TEST_F(PortraitChecksTest, MannequinsAndTheirTokensHavePlainBackgrounds) {
  const photocopies::Copy copies[] = {{"as taken", false, 0.0f, 1.0f},  {"mirrored", true, 0.0f, 1.0f},
                                      {"turned 5", false, 5.0f, 1.0f},  {"turned -5", false, -5.0f, 1.0f},
                                      {"scaled 0.8", false, 0.0f, 0.8f}, {"scaled 1.25", false, 0.0f, 1.25f}};
  for (const char* file : {"piv_mannequin_480x640.jpg", "sap10_mannequin_1181x1575.jpg"}) {
    const photocopies::Rgb pixels = photocopies::readRgb(faceDataC / "nist_an2k_samples" / file);
    for (const photocopies::Copy& copy : copies) {
      SCOPED_TRACE(std::string(file) + " " + copy.name);
      images.push_back(photocopies::imageOf(copy.of(pixels)));
      CvbImageHandle image = images.back();
      CvbImageDescriptorHandle descriptor = located(image);
      ASSERT_TRUE(foundM) << lastError(finder).second;
      checkPortrait(image, descriptor, 22);
      const CheckResult input = Quality(descriptor).check(backgroundC);
      CvbImageDescriptorHandle output = standardImage(image, descriptor, 2, 20);
      ASSERT_NE(output, nullptr);
      const Quality tokenQuality(output);
      const CheckResult token = tokenQuality.check(backgroundC);
      std::printf("%s %s: background of the photo %s (%.0f), of its token %s (%.0f)\n", file, copy.name,
                  input.passed ? "pass" : "FAIL", double(input.measured), token.passed ? "pass" : "FAIL",
                  double(token.measured));
      EXPECT_TRUE(input.applied && input.passed);
      EXPECT_TRUE(token.applied && token.passed);
      EXPECT_TRUE(tokenQuality.overallPassed());
    }
  }
}

TEST_F(PortraitChecksTest, TheEyeLocatorsProfilesRunThePortraitChecksAndFailWithThem) {
  struct Case {
    const char* folder;
    const char* file;
    bool passes;
  };
  // The mannequin passes every check; the square booking photo fails its width to height ratio.
  // The eye locator adds the detection confidence.
  for (const Case& c : {Case{"nist_an2k_samples", "piv_mannequin_480x640.jpg", true},
                        Case{"nist_an2k_samples", "sap10_mannequin_1181x1575.jpg", true},
                        Case{"meds_ii", "S022-01-t10_01.jpg", false}}) {
    CvbImageHandle image = photo(faceDataC / c.folder / c.file);
    for (int profile : {2, 3, 4}) {
      SCOPED_TRACE(std::string(c.file) + " profile " + std::to_string(profile));
      CvbImageDescriptorHandle descriptor = located(image, profile);
      ASSERT_TRUE(foundM) << lastError(finder).second;
      const Quality quality(descriptor);
      std::set<int> expected = fullFrontalChecksC;
      expected.insert(detectionConfidenceC);
      EXPECT_EQ(quality.applied(), expected);
      EXPECT_EQ(quality.check(widthToHeightC).passed, c.passes);
      EXPECT_EQ(quality.overallPassed(), c.passes);
    }
  }
}

// The three calls replace the input descriptor's quality: a reference copy
// there (a collection's descriptor, say) is refused and keeps its quality; the
// same call on a descriptor of its own goes through.
TEST_F(PortraitChecksTest, AReferenceCopyOfTheInputDescriptorKeepsItsQuality) {
  CvbImageHandle image = photo(faceDataC / "nist_an2k_samples" / "piv_mannequin_480x640.jpg");
  CvbImageDescriptorHandle descriptor = located(image);
  ASSERT_TRUE(foundM) << lastError(finder).second;
  cvbImageDescriptorSetQualityProfile(descriptor, 30);
  CvbImageHandle output = photo(faceDataC / "nist_an2k_samples" / "piv_mannequin_480x640.jpg");
  descriptors.push_back(cvbCreateImageDescriptor());
  CvbImageDescriptorHandle outputDescriptor = descriptors.back();
  CvbRoiHandle roi = cvbCreateRoi();
  const std::pair<const char*, std::function<bool()>> calls[] = {
      {"CreateStandardImage",
       [&] { return cvbStandardImageCreatorCreateStandardImage(creator, image, descriptor, output, outputDescriptor, 1); }},
      {"PerformImageChecks", [&] { return cvbStandardImageCreatorPerformImageChecks(creator, image, descriptor); }},
      {"CalculateCropCoordinates",
       [&] { return cvbStandardImageCreatorCalculateCropCoordinates(creator, image, descriptor, roi, 1); }},
  };
  auto& held = *static_cast<cvb::ImageDescriptorStruct*>(cvb::findHandle(descriptor));
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    const void* quality = held.qualityM.get();
    held.referenceCopyM = true;
    EXPECT_FALSE(call());
    EXPECT_EQ(lastError(creator).first, 5);
    EXPECT_NE(lastError(creator).second.find("reference copy"), std::string::npos) << lastError(creator).second;
    EXPECT_EQ(held.qualityM.get(), quality);
    held.referenceCopyM = false;
    EXPECT_TRUE(call()) << lastError(creator).second;
    EXPECT_NE(held.qualityM.get(), quality) << "a descriptor of its own takes the new quality";
  }
  cvbDestroyRoi(&roi);
}

// The two eye centres of a descriptor's automatic landmarks, left to right in the image.
std::vector<std::pair<int, int>> autoEyeCentres(CvbImageDescriptorHandle descriptorA) {
  std::vector<std::pair<int, int>> centres;
  CvbLandmarkListHandle list = nullptr;
  if (!cvbImageDescriptorGetAutoLandmarkList(descriptorA, &list)) return centres;
  int count = 0;
  cvbLandmarkListGetNumberOfLandmarks(list, &count);
  for (int i = 0; i < count; ++i) {
    int x = 0, y = 0, type = 0;
    if (cvbLandmarkListGetPosition(list, i, &x, &y, &type) && (type == 193 || type == 194)) centres.emplace_back(x, y);
  }
  cvbDestroyLandmarkListHandle(&list);
  std::sort(centres.begin(), centres.end());
  return centres;
}

// The RGB pixels of an image, 3 bytes a pixel, rows top down, and its size.
struct RgbPixels {
  std::vector<unsigned char> pixels;
  int width = 0, height = 0;
};
RgbPixels rgbPixels(CvbImageHandle imageA) {
  RgbPixels result;
  cvbImageGetWidth(imageA, &result.width);
  cvbImageGetHeight(imageA, &result.height);
  CvbBlobHandle rgb = cvbCreateBlob();
  EXPECT_TRUE(cvbImageGetRgbBlob(imageA, &rgb));
  const unsigned char* data = nullptr;
  int size = 0;
  cvbBlobGetDataPointer(rgb, &data, &size);
  result.pixels.assign(data, data + size);
  cvbDestroyBlob(&rgb);
  return result;
}

// Evenly lit faces, two of them framed by long dark hair, pass the cast-shadow check; the
// same photos with one half of the face, from the eye midpoint outward, darkened to 40 % (a
// shadow cast by a side light) fail it, on either side, with the eyes the finder found.
TEST_F(PortraitChecksTest, AShadowOverEitherHalfOfTheFaceFailsTheCastShadowCheck) {
  for (const char* file : {"S001-01-t10_01.jpg", "S001-03-t10_01.jpg", "S001-07-t10_01.jpg"}) {
    CvbImageHandle image = photo(faceDataC / "meds_ii" / file);
    CvbImageDescriptorHandle descriptor = located(image);
    ASSERT_TRUE(foundM) << file << ": " << lastError(finder).second;
    checkPortrait(image, descriptor, 22);
    const CheckResult evenlyLit = Quality(descriptor).check(castShadowC);
    EXPECT_TRUE(evenlyLit.applied && evenlyLit.passed) << file << ": score " << evenlyLit.measured;
    const std::vector<std::pair<int, int>> eyes = autoEyeCentres(descriptor);
    ASSERT_EQ(eyes.size(), 2u) << file;
    const int midX = (eyes[0].first + eyes[1].first) / 2, midY = (eyes[0].second + eyes[1].second) / 2;
    const int reach = 2 * (eyes[1].first - eyes[0].first);
    const RgbPixels photoPixels = rgbPixels(image);
    const int width = photoPixels.width, height = photoPixels.height;
    for (const bool rightHalf : {false, true}) {
      SCOPED_TRACE(std::string(file) + (rightHalf ? ", right half shadowed" : ", left half shadowed"));
      std::vector<unsigned char> shadowed = photoPixels.pixels;
      const int fromX = rightHalf ? midX : std::max(0, midX - reach);
      const int toX = rightHalf ? std::min(width, midX + reach) : midX;
      for (int y = std::max(0, midY - reach); y < std::min(height, midY + reach); ++y)
        for (int x = fromX; x < toX; ++x)
          for (std::size_t c = 0; c < 3; ++c) {
            unsigned char& value = shadowed[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3u + c];
            value = static_cast<unsigned char>(value * 40 / 100);
          }
      const auto [shadowedImage, shadowedDescriptor] = withEyes(shadowed, width, height, eyes);
      checkPortrait(shadowedImage, shadowedDescriptor, 22);
      const CheckResult shadow = Quality(shadowedDescriptor).check(castShadowC);
      EXPECT_TRUE(shadow.applied);
      EXPECT_FALSE(shadow.passed) << "score " << shadow.measured;
    }
  }
}

// A plain wall stays plain under pixel noise and is cluttered by what is on it: the photo
// with every other column brighter (the stripes of an interlaced capture) passes the
// background check as the photo does; with a pattern of blocks over the whole image, one
// dark object in the upper corners, or a door frame along the image's left edge, outside the
// triangles beside the head, it fails.
TEST_F(PortraitChecksTest, ColumnStripesLeaveAPlainWallPlainWhileBlocksAndObjectsClutterIt) {
  CvbImageHandle image = photo(faceDataC / "meds_ii" / "S001-01-t10_01.jpg");
  CvbImageDescriptorHandle descriptor = located(image);
  ASSERT_TRUE(foundM) << lastError(finder).second;
  checkPortrait(image, descriptor, 30);
  const CheckResult plain = Quality(descriptor).check(backgroundC);
  ASSERT_TRUE(plain.applied && plain.passed) << "score " << plain.measured;
  const std::vector<std::pair<int, int>> eyes = autoEyeCentres(descriptor);
  ASSERT_EQ(eyes.size(), 2u);
  const int eyeY = eyes[0].second;
  const RgbPixels photoPixels = rgbPixels(image);
  struct Change {
    const char* name;
    std::function<int(int x, int y)> offset;  // added to each channel of the pixel at (x, y)
    bool cluttered;
  };
  const Change changes[] = {
      {"interlaced column stripes", [](int x, int) { return x % 2 == 0 ? 0 : 30; }, false},
      {"blocks of 24 pixels", [](int x, int y) { return (x / 24 + y / 24) % 2 == 0 ? 0 : -40; }, true},
      {"a dark object in the upper corners",
       [&](int x, int y) { return y < eyeY - 100 && (x < 90 || x >= photoPixels.width - 90) ? -100 : 0; }, true},
      {"a door frame along the left edge", [](int x, int) { return x < 24 ? -80 : 0; }, true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    std::vector<unsigned char> changed = photoPixels.pixels;
    for (int y = 0; y < photoPixels.height; ++y)
      for (int x = 0; x < photoPixels.width; ++x)
        for (std::size_t c = 0; c < 3; ++c) {
          unsigned char& value = changed[(std::size_t(y) * std::size_t(photoPixels.width) + std::size_t(x)) * 3u + c];
          value = static_cast<unsigned char>(std::clamp(value + change.offset(x, y), 0, 255));
        }
    const auto [changedImage, changedDescriptor] = withEyes(changed, photoPixels.width, photoPixels.height, eyes);
    checkPortrait(changedImage, changedDescriptor, 30);
    const CheckResult background = Quality(changedDescriptor).check(backgroundC);
    EXPECT_TRUE(background.applied);
    EXPECT_EQ(background.passed, !change.cluttered) << "score " << background.measured;
  }
}

TEST_F(PortraitChecksTest, ProfileFiveIsNeverPassedWithoutTheFacelikenessCheck) {
  // The face-quality library measures resolution (13) and exposure (16); facelikeness (41),
  // which the profile's verdict needs, is trained data it does not have: it is
  // listed as a failed check, not measured, with the reason.
  CvbImageHandle image = photo(faceDataC / "nist_an2k_samples" / "piv_mannequin_480x640.jpg");
  CvbImageDescriptorHandle descriptor = located(image, 5);
  ASSERT_TRUE(foundM) << lastError(finder).second;
  const Quality quality(descriptor);
  EXPECT_TRUE(quality.check(13).applied);
  EXPECT_TRUE(quality.check(16).applied);
  EXPECT_TRUE(quality.check(41).applied);
  EXPECT_FALSE(quality.check(41).passed);
  EXPECT_EQ(quality.check(41).value, 0.0f);
  EXPECT_TRUE(quality.applied().count(backgroundC) != 0 && quality.applied().count(headWidthC) != 0);
  EXPECT_FALSE(quality.overallPassed());
}

TEST_F(PortraitChecksTest, OddEyePositionsFailTheChecksOrTheCallButNeverPass) {
  struct Eyes {
    const char* name;
    int leftX, leftY, rightX, rightY;
  };
  const Eyes cases[] = {
      {"one point", 240, 300, 240, 300},   {"outside the image", -500, -400, -380, -400},
      {"past the corner", 470, 590, 2000, 3000}, {"far apart", 5, 300, 475, 300},
      {"one pixel apart", 240, 300, 241, 300},
  };
  CvbImageHandle image = photo(faceDataC / "meds_ii" / "S001-01-t10_01.jpg");
  for (const Eyes& eyes : cases) {
    for (int profile : {20, 30, 34}) {
      SCOPED_TRACE(std::string(eyes.name) + " profile " + std::to_string(profile));
      descriptors.push_back(cvbCreateImageDescriptor());
      CvbImageDescriptorHandle descriptor = descriptors.back();
      cvbImageDescriptorSetModality(descriptor, 1);
      cvbImageDescriptorSetQualityProfile(descriptor, profile);
      CvbLandmarkListHandle list = cvbCreateLandmarkListHandle();
      cvbLandmarkListAddFaceLandmark(list, eyes.leftX, eyes.leftY, 194);
      cvbLandmarkListAddFaceLandmark(list, eyes.rightX, eyes.rightY, 193);
      ASSERT_TRUE(cvbImageDescriptorSetManualLandmarkList(descriptor, &list));
      cvbDestroyLandmarkListHandle(&list);
      if (!cvbStandardImageCreatorPerformImageChecks(creator, image, descriptor)) {
        EXPECT_FALSE(lastError(creator).second.empty());
        continue;
      }
      const Quality quality(descriptor);
      EXPECT_GT(quality.failed(), 0);
      EXPECT_FALSE(quality.overallPassed());
    }
  }
}

TEST_F(PortraitChecksTest, TheDogIsRefusedAsNoFace) {
  // The JPEG stream of the ISO/IEC 19794-5 record starts at its SOI marker.
  std::ifstream in(faceDataC / "libbiomeval_records" / "face01.iso2005", std::ios::binary);
  const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t soi = record.find("\xFF\xD8\xFF");
  ASSERT_NE(soi, std::string::npos);
  const platform::testsupport::TempDir dir;
  platform::testsupport::writeFile(dir.path() / "dog.jpg", record.substr(soi));
  CvbImageHandle image = photo(dir.path() / "dog.jpg");
  located(image, 3);
  EXPECT_FALSE(foundM);
  EXPECT_NE(lastError(finder).second.find("Could not find a face."), std::string::npos) << lastError(finder).second;
}

// What the photo shows, judged by looking at it: a cluttered background (edges,
// blocks, tiles or objects behind the head), a head of 50 % to 75 % of the
// image width, a roll of more than 8 degrees, a deep shadow on the face.
struct Labels {
  const char* file;
  bool cluttered, headWidthInRange, rollOver8, deepShadow;
};

// clang-format off
const Labels labelsC[] = {
    {"S001-01-t10_01.jpg", false, true,  false, false},
    {"S002-01-t10_01.jpg", false, true,  false, false},
    {"S003-01-t10_01.jpg", false, false, false, false},
    {"S004-01-t10_01.jpg", false, true,  false, false},
    {"S005-01-t10_01.jpg", false, true,  false, false},
    {"S006-01-t10_01.jpg", false, true,  false, false},
    {"S007-01-t10_01.jpg", false, true,  false, false},
    {"S008-01-t10_01.jpg", false, true,  false, false},
    {"S009-01-t10_01.jpg", false, true,  false, false},
    {"S010-01-t10_01.jpg", false, true,  false, false},
    {"S012-01-t10_01.jpg", true,  true,  false, false},
    {"S014-01-t10_01.jpg", false, true,  false, false},
    {"S015-01-t10_01.jpg", true,  true,  false, false},
    {"S016-01-t10_01.jpg", false, false, false, false},
    {"S018-01-t10_01.jpg", false, false, false, false},
    {"S019-01-t10_01.jpg", false, true,  false, false},
    {"S020-01-t10_01.jpg", false, true,  false, false},
    {"S021-01-t10_01.jpg", true,  true,  true,  false},
    {"S023-01-t10_01.jpg", false, true,  false, false},
    {"S024-01-t10_01.jpg", false, true,  false, false},
    {"S025-01-t10_01.jpg", false, true,  false, false},
    {"S029-01-t10_01.jpg", false, true,  false, false},
    {"S030-01-t10_01.jpg", false, true,  false, false},
    {"S031-01-t10_01.jpg", false, true,  false, false},
    {"S034-01-t10_01.jpg", false, true,  false, false},
    {"S036-01-t10_01.jpg", true,  true,  false, false},
    {"S038-01-t10_01.jpg", false, false, false, false},
    {"S041-01-t10_01.jpg", false, true,  false, false},
    {"S045-01-t10_01.jpg", true,  true,  false, false},
    {"S046-01-t10_01.jpg", false, false, false, false},
    {"S047-01-t10_01.jpg", false, true,  false, false},
    {"S049-01-t10_01.jpg", false, true,  false, false},
    {"S039-01-t10_01.jpg", true,  false, false, false},
    {"S029-03-t10_01.jpg", false, true,  false, false},
    {"S044-07-t10_01.jpg", false, false, false, false},
    {"S013-02-t10_01.jpg", false, true,  false, false},
    {"S028-01-t10_01.jpg", false, true,  false, false},
    {"S033-01-t10_01.jpg", false, true,  false, false},
    {"S040-01-t10_01.jpg", false, true,  false, false},
    {"S044-01-t10_01.jpg", false, true,  false, false},
    {"S048-01-t10_01.jpg", false, true,  false, false},
    {"S001-02-t10_01.jpg", false, true,   false, false},
    {"S001-03-t10_01.jpg", false, true,   false, false},
    {"S001-04-t10_01.jpg", false, false, false, false},
    {"S001-05-t10_01.jpg", true,   false, false, false},
    {"S001-06-t10_01.jpg", false, true,   false, false},
    {"S001-07-t10_01.jpg", false, true,   false, false},
    {"S001-08-t10_01.jpg", false, true,   false, false},
    {"S001-09-t10_01.jpg", false, false, false, false},
    {"S006-02-t10_01.jpg", false, false, false, false},
    {"S006-03-t10_01.jpg", false, true,   false, false},
    {"S008-02-t10_01.jpg", false, true,   true,   false},
    {"S008-03-t10_01.jpg", false, true,   false, false},
    {"S008-04-t10_01.jpg", false, true,   false, false},
    {"S008-05-t10_01.jpg", false, true,   false, false},
    {"S008-06-t10_01.jpg", false, true,   false, false},
    {"S008-07-t10_01.jpg", false, true,   false, false},
    {"S011-01-t10_01.jpg", true,   true,   false, false},
    {"S013-01-t10_01.jpg", true,   true,   false, false},
    {"S015-02-t10_01.jpg", true,   true,   false, false},
    {"S015-03-t10_01.jpg", true,   false, false, false},
    {"S017-01-t10_01.jpg", true,   true,   false, false},
    {"S022-01-t10_01.jpg", true,   false, false, false},
    {"S022-02-t10_01.jpg", true,   true,   false, false},
    {"S023-02-t10_01.jpg", false, true,   false, false},
    {"S023-03-t10_01.jpg", false, true,   true,   false},
    {"S023-04-t10_01.jpg", false, false, false, false},
    {"S026-01-t10_01.jpg", false, false, false, false},
    {"S027-01-t10_01.jpg", true,   false, false, false},
    {"S029-02-t10_01.jpg", true,   false, false, false},
    {"S030-02-t10_01.jpg", false, true,   false, false},
    {"S030-03-t10_01.jpg", false, true,   false, false},
    {"S030-04-t10_01.jpg", false, true,   false, false},
    {"S030-05-t10_01.jpg", false, true,   false, false},
    {"S031-02-t10_01.jpg", false, true,   false, false},
    {"S031-03-t10_01.jpg", false, true,   false, false},
    {"S031-04-t10_01.jpg", false, true,   false, false},
    {"S031-05-t10_01.jpg", false, true,   false, false},
    {"S031-06-t10_01.jpg", false, true,   false, false},
    {"S032-01-t10_01.jpg", false, true,   false, false},
    {"S032-02-t10_01.jpg", false, true,   false, false},
    {"S032-03-t10_01.jpg", false, true,   false, false},
    {"S033-02-t10_01.jpg", false, true,   false, false},
    {"S033-03-t10_01.jpg", false, true,   false, false},
    {"S033-04-t10_01.jpg", true,   true,   false, false},
    {"S033-05-t10_01.jpg", false, true,   true,   false},
    {"S033-06-t10_01.jpg", true,   false, false, false},
    {"S033-07-t10_01.jpg", false, true,   false, false},
    {"S035-01-t10_01.jpg", false, true,   true,   false},
    {"S036-02-t10_01.jpg", false, true,   false, false},
    {"S036-03-t10_01.jpg", false, true,   false, false},
    {"S037-01-t10_01.jpg", false, true,   false, false},
    {"S042-01-t10_01.jpg", true,   false, false, false},
    {"S043-01-t10_01.jpg", true,   true,   false, false},
    {"S044-02-t10_01.jpg", false, false, false, false},
    {"S044-03-t10_01.jpg", false, true,   false, false},
    {"S044-04-t10_01.jpg", false, true,   false, false},
    {"S044-05-t10_01.jpg", false, false, false, false},
    {"S044-06-t10_01.jpg", false, true,   false, false},
    {"S044-08-t10_01.jpg", false, true,   false, false},
    {"S044-09-t10_01.jpg", false, true,   false, false},
    {"S046-02-t10_01.jpg", false, true,   false, false},
    {"S048-02-t10_01.jpg", false, true,   false, false},
    {"S048-03-t10_01.jpg", false, true,   false, false},
    {"S048-04-t10_01.jpg", false, true,   false, false},
    {"S048-05-t10_01.jpg", false, true,   false, false},
    {"S048-06-t10_01.jpg", false, true,   false, false},
    {"S048-07-t10_01.jpg", false, true,   false, false},
    {"S050-01-t10_01.jpg", true,   true,   false, false},
};
// clang-format on

TEST_F(PortraitChecksTest, LabelledBookingPhotosAgreeWithTheFullFrontalVerdicts) {
  int agreed = 0, judged = 0, rollUnjudged = 0;
  int kindAgreed[4] = {0, 0, 0, 0}, kindJudged[4] = {0, 0, 0, 0};  // background, head width, deep shadow, roll
  std::printf("| photo | background: label, verdict (score) | head width: label, verdict (%% of width) | roll > 8 | "
              "deep shadow: label, cast shadow (score); grey values |\n|---|---|---|---|---|\n");
  auto count = [&](int kindA, bool labelA, bool verdictA) {
    ++judged;
    ++kindJudged[kindA];
    agreed += labelA == verdictA ? 1 : 0;
    kindAgreed[kindA] += labelA == verdictA ? 1 : 0;
    return labelA == verdictA ? "" : " DIFFERS";
  };
  for (const Labels& photoLabels : labelsC) {
    CvbImageHandle image = photo(faceDataC / "meds_ii" / photoLabels.file);
    CvbImageDescriptorHandle descriptor = located(image);
    if (!foundM) {
      // No face: every label of the photo goes unmatched.
      judged += 3;
      for (int kind = 0; kind < 3; ++kind) ++kindJudged[kind];
      std::printf("| %s | no face found | | | |\n", photoLabels.file);
      continue;
    }
    checkPortrait(image, descriptor, 30);
    const Quality quality(descriptor);
    const CheckResult background = quality.check(backgroundC), width = quality.check(headWidthC),
                      roll = quality.check(rollC), grey = quality.check(illuminationC),
                      shadow = quality.check(castShadowC);
    const bool shadowed = shadow.applied && !shadow.passed;
    // A background the check could not measure confirms neither label.
    const char* backgroundMark = background.applied ? count(0, photoLabels.cluttered, !background.passed)
                                                    : count(0, photoLabels.cluttered, !photoLabels.cluttered);
    const char* widthMark = count(1, photoLabels.headWidthInRange, width.passed);
    const char* shadowMark = count(2, photoLabels.deepShadow, shadowed);
    std::string rollText = photoLabels.rollOver8 ? "yes" : "no";
    if (roll.applied) {
      rollText += count(3, photoLabels.rollOver8, !roll.passed);
    } else {
      ++rollUnjudged;
      rollText += " (not checked)";
    }
    std::printf("| %s | %s, %s (%.0f)%s | %s, %s (%.0f)%s | %s | %s, %s (%.0f)%s; %s |\n", photoLabels.file,
                photoLabels.cluttered ? "cluttered" : "plain",
                !background.applied ? "not measured" : background.passed ? "pass" : "FAIL",
                double(background.measured), backgroundMark, photoLabels.headWidthInRange ? "in range" : "out",
                width.passed ? "pass" : "FAIL", double(width.measured), widthMark, rollText.c_str(),
                photoLabels.deepShadow ? "shadow" : "none", shadow.passed ? "pass" : "FAIL", double(shadow.measured),
                shadowMark, grey.passed ? "pass" : "FAIL");
  }
  const double agreement = judged == 0 ? 0.0 : double(agreed) / double(judged);
  std::printf("labels agreeing with the verdicts: %d of %d (%.1f %%): background %d of %d, head width %d of %d, "
              "deep shadow %d of %d, roll %d of %d; roll labels without a roll check: %d\n",
              agreed, judged, agreement * 100.0, kindAgreed[0], kindJudged[0], kindAgreed[1], kindJudged[1],
              kindAgreed[2], kindJudged[2], kindAgreed[3], kindJudged[3], rollUnjudged);
  // Every frontal photo of the set is labelled. The misses: the background measure (grey
  // spread on a smoothed grey copy in upper outer triangles of the frame's corners and of
  // rectangles beside the head) passes block, tile and plaster walls whose triangles hold one
  // faint joint or none where the head leaves no wall far beside it, a wall of two tones parted
  // by one line, and office scenes whose clutter lies below the triangles; it fails plain walls
  // where a full hairdo or hair along the image edge fills a triangle. The head is taken as 2.5
  // eye distances wide (of 2.4 to 2.7, the one that agrees best), while heads at their ears are
  // 2.3 to 2.9 (turned heads more), so heads within a few per cent of 50 % or 75 % fall on the
  // wrong side.
  EXPECT_EQ(std::size(labelsC), 109u);
  EXPECT_GE(kindAgreed[0], 103);
  EXPECT_GE(kindAgreed[1], 100);
  EXPECT_EQ(kindAgreed[2], kindJudged[2]);
  EXPECT_GE(agreement, 0.95);
}


// Where the face lies is judged alike on both sides: each frontal photo with
// the face finder's eyes, and its mirror image with those eyes mirrored,
// get the same centring and eye-line verdicts and measurements under
// profile 30. The overall verdicts are counted: the background and shadow
// regions come from rounded eye positions and may differ by a pixel.
TEST_F(PortraitChecksTest, APhotoAndItsMirrorLieEquallyFarOffCentre) {
  const photocopies::Copy mirror{"mirrored", true, 0.0f, 1.0f};
  int photos = 0, overallDiffers = 0, offCentre = 0, centringDiffers = 0;
  for (const Labels& photoLabels : labelsC) {
    const fs::path file = faceDataC / "meds_ii" / photoLabels.file;
    CvbImageHandle image = photo(file);
    CvbImageDescriptorHandle found = located(image);
    ASSERT_TRUE(foundM) << photoLabels.file << ": " << lastError(finder).second;
    CvbLandmarkListHandle list = nullptr;
    ASSERT_TRUE(cvbImageDescriptorGetAutoLandmarkList(found, &list));
    int count = 0;
    cvbLandmarkListGetNumberOfLandmarks(list, &count);
    std::vector<std::pair<int, int>> eyes;
    for (int i = 0; i < count; ++i) {
      int x = 0, y = 0, type = 0;
      if (cvbLandmarkListGetPosition(list, i, &x, &y, &type) && (type == 193 || type == 194)) eyes.emplace_back(x, y);
    }
    cvbDestroyLandmarkListHandle(&list);
    ASSERT_EQ(eyes.size(), 2u) << photoLabels.file;
    std::sort(eyes.begin(), eyes.end());
    const photocopies::Rgb pixels = photocopies::readRgb(file);
    const photocopies::Rgb mirrored = mirror.of(pixels);
    const int w = pixels.width;
    struct Verdict {
      CheckResult centred, eyeLine;
      bool overall;
    } verdicts[2];
    for (int side = 0; side < 2; ++side) {
      const photocopies::Rgb& rgb = side == 0 ? pixels : mirrored;
      const std::vector<std::pair<int, int>> given =
          side == 0 ? eyes
                    : std::vector<std::pair<int, int>>{{w - 1 - eyes[1].first, eyes[1].second},
                                                       {w - 1 - eyes[0].first, eyes[0].second}};
      const auto [copy, descriptor] = withEyes(rgb.bytes, rgb.width, rgb.height, given);
      checkPortrait(copy, descriptor, 30);
      const Quality quality(descriptor);
      verdicts[side] = {quality.check(centredC), quality.check(eyeLineC), quality.overallPassed()};
    }
    ++photos;
    offCentre += verdicts[0].centred.passed ? 0 : 1;
    overallDiffers += verdicts[0].overall != verdicts[1].overall ? 1 : 0;
    centringDiffers += verdicts[0].centred.passed != verdicts[1].centred.passed ? 1 : 0;
    for (int side = 0; side < 2; ++side) {
      EXPECT_TRUE(verdicts[side].centred.applied) << photoLabels.file;
      EXPECT_TRUE(verdicts[side].eyeLine.applied) << photoLabels.file;
    }
    EXPECT_EQ(verdicts[0].centred.passed, verdicts[1].centred.passed) << photoLabels.file;
    EXPECT_EQ(verdicts[0].centred.measured, verdicts[1].centred.measured) << photoLabels.file;
    EXPECT_EQ(verdicts[0].eyeLine.passed, verdicts[1].eyeLine.passed) << photoLabels.file;
    EXPECT_EQ(verdicts[0].eyeLine.measured, verdicts[1].eyeLine.measured) << photoLabels.file;
    if (verdicts[0].centred.passed != verdicts[1].centred.passed)
      std::printf("%s: centring %s (%.2f), mirrored %s (%.2f)\n", photoLabels.file,
                  verdicts[0].centred.passed ? "pass" : "FAIL", double(verdicts[0].centred.measured),
                  verdicts[1].centred.passed ? "pass" : "FAIL", double(verdicts[1].centred.measured));
  }
  std::printf("%d photos and their mirrors: centring verdicts differing: %d (%d photos off centre); overall "
              "verdicts differing: %d\n",
              photos, centringDiffers, offCentre, overallDiffers);
  EXPECT_EQ(photos, 109);
}

// The same with the eyes the face finder locates on each side by itself:
// the mirror's eyes lie within a pixel and a half of the photo's eyes
// mirrored, also where no iris rim is found and the eyes are the detector's
// guesses (closed eyes, dark faces, small photos) and where the iris search
// finds rims on one side only; the centring verdict is the same on all 109
// photos, its measurement (in whole per cent of the width) within one step.
TEST_F(PortraitChecksTest, APhotoAndItsMirrorWithEyesLocatedOnEachGetTheSameCentringVerdict) {
  const photocopies::Copy mirror{"mirrored", true, 0.0f, 1.0f};
  int photos = 0, centringDiffers = 0;
  float largestEyeShift = 0.0f, largestCentringShift = 0.0f;
  for (const Labels& photoLabels : labelsC) {
    const photocopies::Rgb pixels = photocopies::readRgb(faceDataC / "meds_ii" / photoLabels.file);
    const int w = pixels.width;
    struct Side {
      std::vector<std::pair<int, int>> eyes;
      CheckResult centred;
    } sides[2];
    for (int side = 0; side < 2; ++side) {
      images.push_back(photocopies::imageOf(side == 0 ? pixels : mirror.of(pixels)));
      CvbImageDescriptorHandle found = located(images.back());
      EXPECT_TRUE(foundM) << photoLabels.file << (side == 0 ? "" : " mirrored") << ": " << lastError(finder).second;
      if (!foundM) break;
      CvbLandmarkListHandle list = nullptr;
      ASSERT_TRUE(cvbImageDescriptorGetAutoLandmarkList(found, &list));
      int count = 0;
      cvbLandmarkListGetNumberOfLandmarks(list, &count);
      for (int i = 0; i < count; ++i) {
        int x = 0, y = 0, type = 0;
        if (cvbLandmarkListGetPosition(list, i, &x, &y, &type) && (type == 193 || type == 194))
          sides[side].eyes.emplace_back(side == 0 ? x : w - 1 - x, y);
      }
      cvbDestroyLandmarkListHandle(&list);
      ASSERT_EQ(sides[side].eyes.size(), 2u) << photoLabels.file;
      std::sort(sides[side].eyes.begin(), sides[side].eyes.end());
      checkPortrait(images.back(), found, 30);
      sides[side].centred = Quality(found).check(centredC);
      EXPECT_TRUE(sides[side].centred.applied) << photoLabels.file;
    }
    ++photos;
    if (sides[1].eyes.empty()) continue;
    float eyeShift = 0.0f;
    for (int eye = 0; eye < 2; ++eye)
      eyeShift = std::max(eyeShift, float(std::hypot(sides[0].eyes[eye].first - sides[1].eyes[eye].first,
                                                     sides[0].eyes[eye].second - sides[1].eyes[eye].second)));
    const float centringShift = std::abs(sides[0].centred.measured - sides[1].centred.measured);
    largestEyeShift = std::max(largestEyeShift, eyeShift);
    largestCentringShift = std::max(largestCentringShift, centringShift);
    const bool differs = sides[0].centred.passed != sides[1].centred.passed;
    centringDiffers += differs ? 1 : 0;
    if (differs || eyeShift > 1.5f)
      std::printf("%s: eyes %.1f px apart from the mirror's; centring %s (%.2f), mirrored %s (%.2f)\n",
                  photoLabels.file, double(eyeShift), sides[0].centred.passed ? "pass" : "FAIL",
                  double(sides[0].centred.measured), sides[1].centred.passed ? "pass" : "FAIL",
                  double(sides[1].centred.measured));
    EXPECT_FALSE(differs) << photoLabels.file;
    EXPECT_LE(eyeShift, 1.5f) << photoLabels.file;
    EXPECT_LE(centringShift, 1.0f) << photoLabels.file;
  }
  std::printf("%d photos and their mirrors, eyes located on each: centring verdicts differing: %d; largest eye "
              "shift %.1f px, largest centring shift %.2f %%\n",
              photos, centringDiffers, double(largestEyeShift), double(largestCentringShift));
  EXPECT_EQ(photos, 109);
}

// The full-frontal portraits the creator cuts from booking photos and the
// mannequins, judged by the output's own checks (profile 30) and the
// creation's records (cropping, padding, scaling). The mannequins already
// are such portraits; most booking photos are 4:5 and are cut to 3:4.
TEST_F(PortraitChecksTest, FullFrontalPortraitsOfBookingPhotosAndMannequins) {
  std::vector<fs::path> files = enroltest::medsFrontalPhotos();
  const std::size_t bookingPhotos = files.size();
  ASSERT_GT(bookingPhotos, 100u);
  files.push_back(faceDataC / "nist_an2k_samples" / "piv_mannequin_480x640.jpg");
  files.push_back(faceDataC / "nist_an2k_samples" / "sap10_mannequin_1181x1575.jpg");
  int faces = 0, passing = 0, inputPassing = 0;
  std::map<int, int> failures;  // check type: portraits failing it
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path& file = files[i];
    CvbImageHandle image = photo(file);
    CvbImageDescriptorHandle descriptor = located(image);
    if (!foundM) continue;
    checkPortrait(image, descriptor, 30);
    const bool inputPassed = Quality(descriptor).overallPassed();
    CvbImageDescriptorHandle output = standardImage(image, descriptor, 1, 30);
    ASSERT_NE(output, nullptr) << file;
    const Quality quality(output);
    std::string failed;
    for (int type : quality.applied()) {
      if (quality.check(type).passed) continue;
      ++failures[type];
      failed += " " + std::to_string(type);
    }
    const bool mannequin = i >= bookingPhotos;
    if (mannequin) {
      EXPECT_TRUE(quality.overallPassed()) << file << " fails checks" << failed;
      continue;
    }
    ++faces;
    passing += quality.overallPassed() ? 1 : 0;
    inputPassing += inputPassed ? 1 : 0;
    std::printf("%s: input %s, portrait %s%s%s\n", file.filename().c_str(), inputPassed ? "pass" : "FAIL",
                quality.overallPassed() ? "pass" : "FAIL", failed.empty() ? "" : ", fails", failed.c_str());
  }
  std::printf("full-frontal portraits passing: %d of %d booking faces (photos passing profile 30: %d); failures "
              "by check:", passing, faces, inputPassing);
  for (const auto& [type, count] : failures) std::printf(" %d: %d", type, count);
  std::printf("\n");
  // A crop inside the photo is how the portrait is made, never a failure of its own.
  EXPECT_EQ(failures.count(croppingC), 0u);
  EXPECT_GE(passing, inputPassing);
  EXPECT_GE(passing, 43);
}

}  // namespace
