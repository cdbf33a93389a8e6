// Aligned face images and standard portraits of real photos through the C
// interface with the station's scripts, the preprocessing forwarders, and
// the aligned face image generator's refusals.
#include "BridgeTestSupport.h"

#include "AlignedFaceImageGeneratorStruct.h"
#include "CorvanaBridge.h"
#include "ImageDescriptorStruct.h"
#include "ImageStruct.h"
#include "StationFaceConfig.h"

#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "core/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include "platform/testsupport.h"

namespace {

namespace fs = std::filesystem;
using bridgetest::lastError;
using bridgetest::statusOf;
using testing::HasSubstr;
using testing::StartsWith;
using Bytes = std::vector<unsigned char>;

const fs::path medsPhotoC = platform::testsupport::sampleData("face/meds_ii/S001-01-t10_01.jpg");
const fs::path pivPhotoC =
    platform::testsupport::sampleData("face/nist_an2k_samples/piv_mannequin_480x640.jpg");
constexpr int leftEyeC = 194, rightEyeC = 193;

using bridgetest::useStationConfiguration;

cvb::BaseStruct& held(const void* handleA) { return *cvb::findHandle(handleA); }

CvbImageHandle readImage(const fs::path& fileA) {
  CvbImageHandle image = cvbCreateImage();
  EXPECT_TRUE(cvbImageRead(image, fileA.c_str())) << fileA << ": " << lastError(image).second;
  return image;
}

CvbImageHandle greyImage(int widthA, int heightA, unsigned char valueA) {
  CvbImageHandle image = cvbCreateImage();
  const Bytes pixels(std::size_t(widthA) * std::size_t(heightA), valueA);
  EXPECT_TRUE(cvbImageLoadRaw(image, pixels.data(), widthA, heightA, 0, 0));
  return image;
}

// A face descriptor with the photo's hand-marked eyes as manual landmarks.
CvbImageDescriptorHandle markedFace(int leftXA, int leftYA, int rightXA, int rightYA) {
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, 1);
  CvbLandmarkListHandle eyes = cvbCreateLandmarkListHandle();
  cvbLandmarkListAddFaceLandmark(eyes, leftXA, leftYA, leftEyeC);
  cvbLandmarkListAddFaceLandmark(eyes, rightXA, rightYA, rightEyeC);
  EXPECT_TRUE(cvbImageDescriptorSetManualLandmarkList(descriptor, &eyes));
  cvbDestroyLandmarkListHandle(&eyes);
  return descriptor;
}

// MEDS S001-01-t10_01.jpg: marked (169.5, 295.4) and (273.7, 294.9).
CvbImageDescriptorHandle medsFace() { return markedFace(170, 295, 274, 295); }

Bytes greyPixels(CvbImageHandle imageA) {
  CvbBlobHandle blob = nullptr;
  EXPECT_TRUE(cvbImageGetGrayscaleBlob(imageA, &blob));
  const unsigned char* data = nullptr;
  int size = 0;
  cvbBlobGetDataPointer(blob, &data, &size);
  Bytes pixels(data, data + size);
  cvbDestroyBlob(&blob);
  return pixels;
}

std::pair<int, int> sizeOf(CvbImageHandle imageA) {
  int width = -1, height = -1;
  cvbImageGetWidth(imageA, &width);
  cvbImageGetHeight(imageA, &height);
  return {width, height};
}

struct Point {
  int x = -1, y = -1;
};

std::vector<Point> positions(CvbLandmarkListHandle listA) {
  int count = 0;
  cvbLandmarkListGetNumberOfLandmarks(listA, &count);
  std::vector<Point> points(std::size_t(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    int type = 0;
    cvbLandmarkListGetPosition(listA, i, &points[std::size_t(i)].x, &points[std::size_t(i)].y, &type);
  }
  return points;
}

std::vector<Point> ilmLandmarks(CvbImageDescriptorHandle descriptorA) {
  CvbLandmarkListHandle list = nullptr;
  if (!cvbImageDescriptorGetIlmLandmarkList(descriptorA, &list)) return {};
  std::vector<Point> points = positions(list);
  cvbDestroyLandmarkListHandle(&list);
  return points;
}

// One aligned face image of a photo: its grey pixels, size and landmarks.
struct Aligned {
  bool made = false;
  std::pair<int, int> size;
  Bytes pixels;
  std::vector<Point> landmarks;
};

Aligned align(CvbAlignedFaceImageGeneratorHandle generatorA, CvbImageHandle photoA) {
  Aligned result;
  CvbImageDescriptorHandle descriptor = medsFace();
  CvbImageHandle output = cvbCreateImage();
  CvbImageDescriptorHandle outputDescriptor = cvbCreateImageDescriptor();
  result.made = cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(generatorA, photoA, descriptor, output,
                                                                   outputDescriptor);
  if (result.made) {
    result.size = sizeOf(output);
    result.pixels = greyPixels(output);
    result.landmarks = ilmLandmarks(outputDescriptor);
  }
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImage(&output);
  cvbDestroyImageDescriptor(&outputDescriptor);
  return result;
}

class AlignedFaceImageTest : public testing::Test {
protected:
  static void SetUpTestSuite() { useStationConfiguration(); }
  void TearDown() override {
    cvbDestroyAlignedFaceImageGenerator(&generator);
    cvbDestroyImage(&output);
    cvbDestroyImageDescriptor(&outputDescriptor);
  }

  CvbAlignedFaceImageGeneratorHandle generator = cvbCreateAlignedFaceImageGenerator();
  CvbImageHandle output = cvbCreateImage();
  CvbImageDescriptorHandle outputDescriptor = cvbCreateImageDescriptor();
};

// The "XmlFile_3dIlm" script's aligned face: AFIG_dstImageWidth x
// AFIG_dstImageHeight (256 x 256) with the face layout's 169 nodes, the eyes
// where the script puts them.
TEST_F(AlignedFaceImageTest, AMedsPhotoBecomesTheScriptsAlignedFaceWithItsLandmarks) {
  SKIP_WITHOUT_SAMPLE_DATA(medsPhotoC);
  ASSERT_TRUE(cvbAlignedFaceImageGeneratorInit(generator, 0)) << lastError(generator).second;
  CvbImageHandle photo = readImage(medsPhotoC);
  CvbImageDescriptorHandle descriptor = medsFace();
  ASSERT_TRUE(cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(generator, photo, descriptor, output,
                                                                 outputDescriptor))
      << lastError(generator).second;
  EXPECT_EQ(4, statusOf(descriptor));
  EXPECT_EQ(std::make_pair(256, 256), sizeOf(output));
  const std::vector<Point> landmarks = ilmLandmarks(outputDescriptor);
  ASSERT_EQ(169u, landmarks.size());
  EXPECT_NEAR(landmarks[0].x, 64, 2);
  EXPECT_NEAR(landmarks[0].y, 102, 2);
  EXPECT_NEAR(landmarks[1].x, 192, 2);
  EXPECT_NEAR(landmarks[1].y, 102, 2);
  // The found eyes go back into the descriptor, in photo coordinates.
  CvbLandmarkListHandle found = nullptr;
  ASSERT_TRUE(cvbImageDescriptorGetAutoLandmarkList(descriptor, &found));
  const std::vector<Point> eyes = positions(found);
  cvbDestroyLandmarkListHandle(&found);
  ASSERT_GE(eyes.size(), 2u);
  // The aligned face is a face, not a blank: its pixels vary.
  const Bytes pixels = greyPixels(output);
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), pixels[0]), std::ptrdiff_t(pixels.size()));
  cvbDestroyImage(&photo);
  cvbDestroyImageDescriptor(&descriptor);
}

// The short form is the mode form with mode 0, 17 and 15, byte for byte, on
// an aligned face; buffers the face region does not fit are left alone.
TEST_F(AlignedFaceImageTest, PreprocessingForwardersOnAnAlignedFace) {
  SKIP_WITHOUT_SAMPLE_DATA(medsPhotoC);
  ASSERT_TRUE(cvbAlignedFaceImageGeneratorInit(generator, 0));
  CvbImageHandle photo = readImage(medsPhotoC);
  const Aligned aligned = align(generator, photo);
  cvbDestroyImage(&photo);
  ASSERT_TRUE(aligned.made) << lastError(generator).second;
  ASSERT_EQ(std::make_pair(256, 256), aligned.size);

  Bytes shortForm = aligned.pixels, modeForm = aligned.pixels;
  EXPECT_TRUE(cvbApplyBackgroundSupression(shortForm.data(), 256, 256));
  EXPECT_TRUE(cvbApplyBackgroundSupressionMode(modeForm.data(), 256, 256, 0, 17, 15));
  EXPECT_EQ(shortForm, modeForm);
  EXPECT_NE(shortForm, aligned.pixels);
  Bytes corrected = aligned.pixels;
  EXPECT_TRUE(cvbApplyIlluminationCorrection(corrected.data(), 256, 256));
  EXPECT_NE(corrected, aligned.pixels);

  Bytes small(100 * 100, 77);
  const Bytes before = small;
  EXPECT_FALSE(cvbApplyIlluminationCorrection(small.data(), 100, 100));
  EXPECT_FALSE(cvbApplyBackgroundSupression(small.data(), 100, 100));
  EXPECT_FALSE(cvbApplyBackgroundSupressionMode(small.data(), 100, 100, 1, 17, 15));
  EXPECT_EQ(before, small);
  Bytes face = aligned.pixels;
  struct Case {
    unsigned char* pixels;
    int width, height;
  };
  for (const Case& bad : {Case{nullptr, 256, 256}, Case{face.data(), 0, 256}, Case{face.data(), 256, -1},
                          Case{face.data(), -256, -256}}) {
    EXPECT_FALSE(cvbApplyIlluminationCorrection(bad.pixels, bad.width, bad.height)) << bad.width << "x" << bad.height;
    EXPECT_FALSE(cvbApplyBackgroundSupression(bad.pixels, bad.width, bad.height));
    EXPECT_FALSE(cvbApplyBackgroundSupressionMode(bad.pixels, bad.width, bad.height, 0, 17, 15));
  }
  EXPECT_EQ(aligned.pixels, face);
}

// No face in the image: the descriptor fails with the generator's text and
// the handle's code is the sample's own or 100 (not the collection code 104).
TEST_F(AlignedFaceImageTest, AnImageWithoutAFaceFailsTheDescriptor) {
  ASSERT_TRUE(cvbAlignedFaceImageGeneratorInit(generator, 0)) << lastError(generator).second;
  CvbImageHandle blank = greyImage(320, 240, 128);
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, 1);
  CvbImageHandle kept = greyImage(8, 8, 9);
  EXPECT_FALSE(cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(generator, blank, descriptor, kept,
                                                                  outputDescriptor));
  const auto [code, text] = lastError(generator);
  const auto [descriptorCode, descriptorText] = lastError(descriptor);
  EXPECT_EQ(2, statusOf(descriptor));
  EXPECT_FALSE(descriptorText.empty());
  EXPECT_NE(104, code);
  EXPECT_EQ(descriptorCode, code);
  EXPECT_THAT(text, StartsWith("Aligned image creation error.\nError Msg: " + descriptorText + ".\n"));
  // No aligned image: the output keeps its image; its model landmarks are empty.
  EXPECT_EQ(std::make_pair(8, 8), sizeOf(kept));
  EXPECT_TRUE(ilmLandmarks(outputDescriptor).empty());
  cvbDestroyImage(&blank);
  cvbDestroyImage(&kept);
  cvbDestroyImageDescriptor(&descriptor);
}

// Reference copies among the handles the call changes are refused with code
// 5 before the generator runs; so is an uninitialised generator's work.
TEST_F(AlignedFaceImageTest, ReferenceCopiesAndAnUninitialisedGeneratorAreRefused) {
  CvbImageHandle image = greyImage(64, 64, 100);
  CvbImageDescriptorHandle descriptor = markedFace(20, 30, 44, 30);
  EXPECT_FALSE(cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(generator, image, descriptor, output,
                                                                  outputDescriptor));
  EXPECT_NE(0, lastError(generator).first);
  EXPECT_NE(104, lastError(generator).first);

  ASSERT_TRUE(cvbAlignedFaceImageGeneratorInit(generator, 0)) << lastError(generator).second;
  const std::vector<std::pair<const char*, void*>> copies = {
      {"descriptor", descriptor}, {"output image", output}, {"output descriptor", outputDescriptor}};
  for (const auto& [name, handle] : copies) {
    const int statusBefore = statusOf(descriptor);
    held(handle).referenceCopyM = true;
    EXPECT_FALSE(cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(generator, image, descriptor, output,
                                                                    outputDescriptor))
        << name;
    EXPECT_EQ(5, lastError(generator).first) << name;
    EXPECT_EQ(statusBefore, statusOf(descriptor)) << name;
    held(handle).referenceCopyM = false;
  }
  held(generator).referenceCopyM = true;
  EXPECT_FALSE(cvbAlignedFaceImageGeneratorInit(generator, 1));
  EXPECT_EQ(5, lastError(generator).first);
  held(generator).referenceCopyM = false;
  // Each generator's engine id is its own handle's address.
  auto& own = dynamic_cast<cvb::AlignedFaceImageGeneratorStruct&>(held(generator));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&own), own.generatorPtrM->engineId());
  cvbDestroyImage(&image);
  cvbDestroyImageDescriptor(&descriptor);
}

// The face parameter reaches the face template generator: 1 and 2 set the
// illumination model's shape scale, 0 or less leaves it unset. The scale
// lives in the command data of the handle's engine id.
TEST_F(AlignedFaceImageTest, TheFaceParameterSetsTheShapeScaleOfItsEngine) {
  const std::vector<std::pair<int, std::string>> cases = {
      {-1, "<unset>"}, {0, "<unset>"}, {1, "6.35238"}, {2, "12.7048"}};
  for (const auto& [parameter, expected] : cases) {
    CvbAlignedFaceImageGeneratorHandle own = cvbCreateAlignedFaceImageGenerator();
    ASSERT_TRUE(cvbAlignedFaceImageGeneratorInit(own, parameter)) << lastError(own).second;
    const kqcmd::CommandParser engine(reinterpret_cast<std::uintptr_t>(own));
    std::string scale = "<unset>";
    try {
      scale = engine.getData()->getExternalParameter("AFIG_shapeScaleFactor");
    } catch (const kqxcp::Exception&) {
    }
    EXPECT_EQ(expected, scale) << parameter;
    cvbDestroyAlignedFaceImageGenerator(&own);
  }
}

// The shared destroy function now meets live generators: the last reference
// goes, a handle of another kind is refused.
TEST_F(AlignedFaceImageTest, DestroyReleasesGeneratorsAndRefusesOtherKinds) {
  void* copy = cvbGetReferenceCountedCopy(generator);
  auto copyHandle = static_cast<CvbAlignedFaceImageGeneratorHandle>(copy);
  EXPECT_TRUE(cvbDestroyAlignedFaceImageGenerator(&copyHandle));
  EXPECT_EQ(nullptr, copyHandle);
  auto wrong = reinterpret_cast<CvbAlignedFaceImageGeneratorHandle>(output);
  EXPECT_FALSE(cvbDestroyAlignedFaceImageGenerator(&wrong));
  EXPECT_EQ(2, lastError(output).first);
  EXPECT_TRUE(cvbDestroyAlignedFaceImageGenerator(&generator));
  EXPECT_EQ(nullptr, generator);
  EXPECT_EQ(402, lastError(copy).first);
}

// Four generators, each with its own engine, on four threads give what one
// of them gives alone.
TEST_F(AlignedFaceImageTest, FourGeneratorsOnFourThreadsEqualASerialRun) {
  SKIP_WITHOUT_SAMPLE_DATA(medsPhotoC);
  CvbImageHandle photo = readImage(medsPhotoC);
  ASSERT_TRUE(cvbAlignedFaceImageGeneratorInit(generator, 0));
  const Aligned serial = align(generator, photo);
  ASSERT_TRUE(serial.made);
  std::vector<CvbAlignedFaceImageGeneratorHandle> generators(4);
  std::vector<CvbImageHandle> photos(4);
  for (std::size_t i = 0; i < 4; ++i) {
    generators[i] = cvbCreateAlignedFaceImageGenerator();
    ASSERT_TRUE(cvbAlignedFaceImageGeneratorInit(generators[i], 0));
    cvbImageClone(photo, &photos[i]);
  }
  std::vector<Aligned> results(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { results[i] = align(generators[i], photos[i]); });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(results[i].made) << i;
    EXPECT_EQ(serial.pixels, results[i].pixels) << i;
    EXPECT_EQ(serial.landmarks.size(), results[i].landmarks.size()) << i;
    cvbDestroyAlignedFaceImageGenerator(&generators[i]);
    cvbDestroyImage(&photos[i]);
  }
  cvbDestroyImage(&photo);
}

// Standard portraits of real photos with eyes from FindLandmarks: the token
// portrait puts the eyes at (89, 144) and (149, 144) of 240 x 320, the
// full-frontal crop and image are made by a fresh creator and the crop lies
// inside the photo, and the quality results read as XML to xmllint.
// Writes the descriptor's quality as XML to fileA and has xmllint read it;
// the number of applied checks.
int qualityAsXml(CvbImageDescriptorHandle descriptorA, const fs::path& fileA) {
  CvbQualityHandle quality = nullptr;
  EXPECT_TRUE(cvbImageDescriptorGetQuality(descriptorA, &quality));
  int applied = -1;
  cvbQualityGetNumberOfAppliedQualityChecks(quality, &applied);
  CvbBlobHandle xml = cvbCreateBlob();
  EXPECT_TRUE(cvbQualityGetXmlFormatedString(quality, &xml)) << lastError(quality).second;
  EXPECT_TRUE(cvbBlobWriteToFile(xml, fileA.c_str()));
  if (fs::exists("/usr/bin/xmllint")) {
    EXPECT_EQ(0, std::system(("/usr/bin/xmllint --noout '" + fileA.string() + "'").c_str())) << fileA;
  }
  cvbDestroyBlob(&xml);
  cvbDestroyQuality(&quality);
  return applied;
}

class StandardPortraitTest : public testing::Test {
protected:
  static void SetUpTestSuite() { useStationConfiguration(); }
  void TearDown() override {
    cvbDestroyStandardImageCreator(&creator);
    cvbDestroyTemplateCreator(&finder);
  }

  CvbStandardImageCreatorHandle creator = cvbCreateStandardImageCreator();
  CvbTemplateCreatorHandle finder = cvbCreateTemplateCreator();
};

TEST_F(StandardPortraitTest, TokenAndFullFrontalPortraitsOfRealPhotos) {
  for (const fs::path& photo : {medsPhotoC, pivPhotoC}) SKIP_WITHOUT_SAMPLE_DATA(photo);
  ASSERT_TRUE(cvbTemplateCreatorInit(finder, 1, 1, nullptr, 0, 1)) << lastError(finder).second;
  ASSERT_TRUE(cvbStandardImageCreatorInit(creator, 1)) << lastError(creator).second;
  const platform::testsupport::TempDir dir;
  struct Photo {
    fs::path file;
    bool marked;
  };
  for (const Photo& photoCase : {Photo{pivPhotoC, false}, Photo{medsPhotoC, true}}) {
    SCOPED_TRACE(photoCase.file.filename().string());
    CvbImageHandle photo = readImage(photoCase.file);
    // The PIV mannequin's eyes come from the detector, MEDS's from its marks.
    CvbImageDescriptorHandle descriptor = photoCase.marked ? medsFace() : cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(descriptor, 1);
    cvbImageDescriptorSetQualityProfile(descriptor, 2);
    ASSERT_TRUE(cvbTemplateCreatorFindLandmarks(finder, photo, descriptor)) << lastError(finder).second;
    // The eye locator's checks of profile 2.
    EXPECT_GT(qualityAsXml(descriptor, dir.path() / (photoCase.file.stem().string() + "-located.xml")), 0);

    // Full frontal first: a fresh creator makes its crop and image before any token.
    CvbRoiHandle crop = cvbCreateRoi();
    ASSERT_TRUE(cvbStandardImageCreatorCalculateCropCoordinates(creator, photo, descriptor, crop, 1))
        << lastError(creator).second;
    int left = -1, top = -1, width = -1, height = -1;
    cvbRoiGetLeft(crop, &left);
    cvbRoiGetTop(crop, &top);
    cvbRoiGetWidth(crop, &width);
    cvbRoiGetHeight(crop, &height);
    const auto [photoWidth, photoHeight] = sizeOf(photo);
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_LE(left + width, photoWidth);
    EXPECT_LE(top + height, photoHeight);

    CvbImageHandle fullFrontal = cvbCreateImage();
    CvbImageDescriptorHandle fullFrontalDescriptor = cvbCreateImageDescriptor();
    ASSERT_TRUE(cvbStandardImageCreatorCreateStandardImage(creator, photo, descriptor, fullFrontal,
                                                           fullFrontalDescriptor, 1))
        << lastError(creator).second;
    const auto [frontalWidth, frontalHeight] = sizeOf(fullFrontal);
    EXPECT_NEAR(double(frontalWidth) / double(frontalHeight), 0.75, 0.01);
    cvbDestroyImage(&fullFrontal);
    cvbDestroyImageDescriptor(&fullFrontalDescriptor);

    CvbImageHandle token = cvbCreateImage();
    CvbImageDescriptorHandle tokenDescriptor = cvbCreateImageDescriptor();
    ASSERT_TRUE(cvbStandardImageCreatorCreateStandardImage(creator, photo, descriptor, token, tokenDescriptor,
                                                           cvbStandardImageTypeFaceTokenC))
        << lastError(creator).second;
    EXPECT_EQ(std::make_pair(240, 320), sizeOf(token));
    CvbLandmarkListHandle tokenEyes = nullptr;
    ASSERT_TRUE(cvbImageDescriptorGetAutoLandmarkList(tokenDescriptor, &tokenEyes));
    std::vector<Point> eyes = positions(tokenEyes);
    cvbDestroyLandmarkListHandle(&tokenEyes);
    ASSERT_GE(eyes.size(), 2u);
    std::sort(eyes.begin(), eyes.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    EXPECT_NEAR(eyes.front().x, 89, 1);
    EXPECT_NEAR(eyes.front().y, 144, 1);
    EXPECT_NEAR(eyes.back().x, 149, 1);
    EXPECT_NEAR(eyes.back().y, 144, 1);

    // Profile 2 names no portrait checks: the checks are refused, not reported as a run of none.
    EXPECT_FALSE(cvbStandardImageCreatorPerformImageChecks(creator, photo, descriptor));
    EXPECT_EQ(3, lastError(creator).first) << lastError(creator).second;
    cvbDestroyRoi(&crop);
    cvbDestroyImage(&token);
    cvbDestroyImageDescriptor(&tokenDescriptor);
    cvbDestroyImageDescriptor(&descriptor);
    cvbDestroyImage(&photo);
  }
}

}  // namespace
