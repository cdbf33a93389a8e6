// The iris locator over the iris module's real engine: synthetic eyes of
// known geometry and the real sample eye are located, encoded and packed
// into iris descriptors; best shots over renders of one iris and of
// different irises; failures carry the step that failed.
#include "framework/IrisLocator.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "EyeRenders.h"
#include "IrisConfiguration.h"
#include "RecordFixtures.h"
#include "core/Exception.h"
#include "framework/BioDescriptorList.h"
#include "framework/IrisDescriptor.h"
#include "framework/Quality.h"
#include "iris/IrisIsoImageType.h"
#include "iris/IrisQcheckResult.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "platform/testsupport.h"

namespace {

using fixtures::startsWith;
using fixtures::thrownText;
using enroltest::renderEye;
using wtcva::BioDescriptorList;
using wtcva::IrisDescriptor;
using wtcva::IrisLocator;

// The grey image repeated in three channels.
std::unique_ptr<wtimg::Image> colourOf(const wtimg::Image& greyA) {
  // Each grey byte goes in three times, so grey values 10, 20 become 10, 10, 10, 20, 20, 20. The
  // loop runs over bytes, not pixels, so the input must have one byte per pixel, or the result
  // would not fit the width and height passed on below.
  std::vector<uint8_t> rgb;
  for (std::size_t i = 0; i < greyA.byteCount(); ++i) rgb.insert(rgb.end(), 3, greyA.pixelPtr()[i]);
  return std::make_unique<wtimg::ByteImage>(greyA.width(), greyA.height(), wtimg::channelSequenceRgb, 0, rgb.data(),
                                            wtimg::unitNone, 0u, 0u);
}

// Takes a copy of the code, so that it can still be compared after the next locateIris has
// replaced the contents of the list. The descriptor must hold probe data that matches its size.
std::vector<unsigned char> probeOf(const IrisDescriptor& descriptorA) {
  return std::vector<unsigned char>(descriptorA.probeData(), descriptorA.probeData() + descriptorA.probeDataSize());
}

// Gives each test a configuration, a locator initialised from it and an empty list. The members
// are destroyed in reverse order, so the configuration outlives the locator that was set up from
// it.
class IrisLocatorTest : public ::testing::Test {
protected:
  // The configuration has to be in place before init runs in the body: without the iris keys init
  // throws, as InitFailureIsWrappedWithTheCaughtTextAndCode shows.
  IrisLocatorTest() : configurationM(iristest::standardIrisKeysC, "[Thresholds]\n") {
    locator.init("Corvana", nullptr, 0);
  }

  iristest::IrisConfiguration configurationM;
  IrisLocator locator;
  BioDescriptorList list;
};

TEST_F(IrisLocatorTest, ProbeLocationGivesOneValidDescriptorWithProbeCodeAndIsoImage) {
  // Two default descriptors are put in first, so that a list of size 1 after the call proves that
  // locateIris replaces old contents. Appending to them would give 3.
  list.append(new IrisDescriptor);
  list.append(new IrisDescriptor);
  const auto eye = renderEye(3, 5);
  // The last argument chooses the kind of code: true gives the 1024 byte probe code, false the 512
  // byte gallery code. The other kind stays null with size 0.
  locator.locateIris(*eye, wtidy::irisLeft, list, wtcva::irisIsoCropped, true);

  // This has to be an ASSERT, because the next line takes a reference to element 0.
  ASSERT_EQ(list.size(), 1u);
  const IrisDescriptor& descriptor = *list.getIrisDescriptor(0);
  EXPECT_TRUE(descriptor.isValid());
  EXPECT_EQ(descriptor.instance(), wtidy::irisLeft);
  EXPECT_EQ(descriptor.probeDataSize(), 1024u);
  ASSERT_NE(descriptor.probeData(), nullptr);
  EXPECT_EQ(descriptor.galleryData(), nullptr);
  EXPECT_EQ(descriptor.galleryDataSize(), 0u);
  ASSERT_NE(descriptor.isoOutputImage(), nullptr);
  // Cropping is checked only by its effect, a width below 640; the exact size is left open.
  EXPECT_LT(descriptor.isoOutputImage()->width(), 640u);
  const kqegm::IrisQcheckResult* quality = descriptor.irisQcheckResult();
  ASSERT_NE(quality, nullptr);
  EXPECT_EQ(quality->errorCode(), 0u);
  EXPECT_GT(quality->quality(), 0.0f);
  EXPECT_FLOAT_EQ(descriptor.qualityValue(), quality->quality());
  // The rendered iris is centred at (320, 240) with radius 110. With the tolerance of 4, a centre
  // column from 316 to 324 and a radius from 106 to 114 pass.
  EXPECT_NEAR(quality->eyeInfo()->irisX, 320, 4);
  EXPECT_NEAR(quality->eyeInfo()->irisY, 240, 4);
  EXPECT_NEAR(quality->eyeInfo()->irisRadius, 110, 4);
}

// The counterpart of the probe test: the other eye, no ISO image and a gallery code, so the
// instance, the image type and the code kind are each seen to follow the arguments.
TEST_F(IrisLocatorTest, GalleryLocationPutsTheShorterCodeIntoTheGalleryData) {
  const auto eye = renderEye(3, 5);
  locator.locateIris(*eye, wtidy::irisRight, list, wtcva::irisIsoNone, false);
  ASSERT_EQ(list.size(), 1u);
  const IrisDescriptor& descriptor = *list.getIrisDescriptor(0);
  EXPECT_TRUE(descriptor.isValid());
  EXPECT_EQ(descriptor.instance(), wtidy::irisRight);
  EXPECT_EQ(descriptor.galleryDataSize(), 512u);
  EXPECT_NE(descriptor.galleryData(), nullptr);
  EXPECT_EQ(descriptor.probeData(), nullptr);
  EXPECT_EQ(descriptor.probeDataSize(), 0u);
  EXPECT_EQ(descriptor.isoOutputImage(), nullptr);
}

TEST_F(IrisLocatorTest, ColourImagesAreConvertedToGreyBeforeLocation) {
  const auto grey = renderEye(4, 9);
  const auto colour = colourOf(*grey);
  locator.locateIris(*grey, wtidy::irisLeft, list, wtcva::irisIsoNone, true);
  // Must be copied out before the colour call below, which reuses the same list.
  const std::vector<unsigned char> fromGrey = probeOf(*list.getIrisDescriptor(0));
  locator.locateIris(*colour, wtidy::irisLeft, list, wtcva::irisIsoNone, true);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list.getIrisDescriptor(0)->isValid());
  // Equal red, green and blue must come back as the original grey, so the codes are compared byte
  // for byte and not by similarity.
  EXPECT_EQ(probeOf(*list.getIrisDescriptor(0)), fromGrey);
}

TEST_F(IrisLocatorTest, BestShotOverOneIrisGivesOneDescriptorPerImageAndTheIsoImageOnlyToTheChosen) {
  std::vector<std::unique_ptr<wtimg::Image>> eyes;
  // All three renders share identity 7 and differ in the remaining arguments, so they count as
  // shots of one iris.
  eyes.push_back(renderEye(7, 11, 0.0, 40.0));
  eyes.push_back(renderEye(7, 12, 0.08, 44.0));
  eyes.push_back(renderEye(7, 13, -0.08, 36.0));
  // The vector only borrows the images; eyes owns them and has to live until the call is done.
  std::vector<wtimg::Image*> images{eyes[0].get(), eyes[1].get(), eyes[2].get()};
  // Starts at a value that is no valid index, so the range check below fails if the call never
  // writes it.
  int best = -7;
  locator.locateIrisBestShot(images, wtidy::irisRight, list, wtcva::irisIsoUncropped, false, best);

  ASSERT_EQ(list.size(), 3u);
  ASSERT_GE(best, 0);
  ASSERT_LT(best, 3);
  for (unsigned i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const IrisDescriptor& descriptor = *list.getIrisDescriptor(i);
    EXPECT_TRUE(descriptor.isValid());
    EXPECT_EQ(descriptor.instance(), wtidy::irisRight);
    EXPECT_EQ(descriptor.galleryDataSize(), 512u);
    EXPECT_EQ(descriptor.probeData(), nullptr);
    // Compares two conditions at once: with best equal to 1, descriptor 1 must have an ISO image
    // and descriptors 0 and 2 must have none.
    EXPECT_EQ(descriptor.isoOutputImage() != nullptr, int(i) == best);
    EXPECT_GT(descriptor.qualityValue(), 0.0f);
  }
}

TEST_F(IrisLocatorTest, BestShotOverDifferentIrisesAcceptsNoneAndLeavesEveryDescriptorWithoutCode) {
  std::vector<std::unique_ptr<wtimg::Image>> eyes;
  // Three identities give three irises that do not match each other, the reverse of the test
  // above.
  for (uint32_t identity : {7u, 8u, 9u}) eyes.push_back(renderEye(identity, identity + 4));
  std::vector<wtimg::Image*> images{eyes[0].get(), eyes[1].get(), eyes[2].get()};
  int best = 5;
  locator.locateIrisBestShot(images, wtidy::irisLeft, list, wtcva::irisIsoCropped, true, best);

  // Finding no acceptable shot is reported as -1 and not as an exception. The start value 5 shows
  // that the call wrote it.
  EXPECT_EQ(best, -1);
  ASSERT_EQ(list.size(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const IrisDescriptor& descriptor = *list.getIrisDescriptor(i);
    EXPECT_FALSE(descriptor.isValid());
    EXPECT_EQ(descriptor.instance(), wtidy::irisLeft);
    EXPECT_FLOAT_EQ(descriptor.qualityValue(), 0.0f);
    EXPECT_EQ(descriptor.probeData(), nullptr);
    EXPECT_EQ(descriptor.galleryData(), nullptr);
    EXPECT_EQ(descriptor.isoOutputImage(), nullptr);
    // A rejected image keeps its quality result even though it has no code; its error code is what
    // tells the caller why the descriptor is invalid.
    ASSERT_NE(descriptor.irisQcheckResult(), nullptr);
    EXPECT_EQ(descriptor.irisQcheckResult()->errorCode(), kqegm::IrisQcheckResult::bestShotDissimilarC);
  }
}

TEST_F(IrisLocatorTest, FailuresNameTheStepAndKeepTheEnginesCode) {
  std::vector<std::unique_ptr<wtimg::Image>> eyes;
  std::vector<wtimg::Image*> images;
  // Nine images, one more than the eight that the engine takes in one call.
  for (int i = 0; i < 9; ++i) {
    eyes.push_back(renderEye(7, 20 + i));
    images.push_back(eyes.back().get());
  }
  // Puts something into the list, so that the size of 0 checked after the failure shows that a
  // failed call drops earlier results as well.
  list.append(new IrisDescriptor);
  int best = 0;
  const std::string tooMany =
      thrownText([&] { locator.locateIrisBestShot(images, wtidy::irisLeft, list, wtcva::irisIsoNone, true, best); });
  EXPECT_TRUE(startsWith(tooMany, "call create Template\nkqxcp caught: IrisEngine::createTemplates takes at most 8 "
                                  "images, got 9"))
      << tooMany;
  EXPECT_EQ(list.size(), 0u);

  // A single null image passes the limit on the count and fails in the grey conversion, which
  // gives the message a different step name.
  images.assign(1, nullptr);
  const std::string noImage =
      thrownText([&] { locator.locateIrisBestShot(images, wtidy::irisLeft, list, wtcva::irisIsoNone, true, best); });
  EXPECT_TRUE(startsWith(noImage, "convert to gray\nkqxcp caught: ")) << noImage;

  // A flat grey field has no eye: the engine fails while enrolling it.
  const wtimg::ByteImage blank(640u, 480u, 0, 0, std::vector<uint8_t>(640 * 480, 128).data(), wtimg::unitNone, 0u,
                               0u);
  // Written as try and catch instead of thrownText because the error code is checked as well as
  // the text.
  try {
    locator.locateIris(blank, wtidy::irisLeft, list, wtcva::irisIsoNone, true);
    ADD_FAILURE() << "a blank image was located";
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    EXPECT_TRUE(startsWith(text, "IrisEngine::createTemplate:: ")) << text;
    // The engine's own words stand between the step name and this marker, so the marker is
    // searched for and not expected at a fixed place.
    EXPECT_NE(text.find("\nkqxcp caught: "), std::string::npos) << text;
    EXPECT_EQ(e.errorCode(), kqxcp::Exception::noCodeC);
  }
  EXPECT_EQ(list.size(), 0u);
}

TEST(IrisLocatorLifecycle, InitFailureIsWrappedWithTheCaughtTextAndCode) {
  // An empty configuration lacks the iris block, so init must fail. The object stays in scope for
  // the whole test.
  gallerytest::ScopedConfiguration configuration("");
  IrisLocator locator;
  try {
    locator.init("Corvana", nullptr, 0);
    FAIL() << "an engine without its IRIS block was initialised";
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    EXPECT_TRUE(startsWith(text, "Failed to initialize Template Generation.\nkqxcp caught: ")) << text;
    // The name of the throwing method comes somewhere after the caught text, hence a search
    // instead of a prefix check.
    EXPECT_NE(text.find("wtcva::IrisLocator::init[6_0]"), std::string::npos) << text;
    EXPECT_EQ(e.errorCode(), 11002u);  // the configuration's missing-key code, kept
  }
}

TEST(IrisLocatorLifecycle, UseBeforeInitFailsInsteadOfCrashing) {
  IrisLocator locator;
  BioDescriptorList list;
  const auto eye = renderEye(3, 5);
  // The text opens with the line break: the place where other failures name their step is empty
  // here.
  EXPECT_TRUE(startsWith(thrownText([&] { locator.locateIris(*eye, wtidy::irisLeft, list, wtcva::irisIsoNone, true); }),
                         "\nkqxcp caught: The iris locator is not initialised."));
  int best = 0;
  std::vector<wtimg::Image*> images{eye.get()};
  // For the best shot and the radius setter only some error text is required; the wording is left
  // open.
  EXPECT_FALSE(
      thrownText([&] { locator.locateIrisBestShot(images, wtidy::irisLeft, list, wtcva::irisIsoNone, true, best); })
          .empty());
  EXPECT_FALSE(thrownText([&] { locator.setExpectedIrisRadius(100); }).empty());
}

TEST_F(IrisLocatorTest, RealSampleEyeIsLocatedAroundItsPupil) {
  const std::filesystem::path sample =
      platform::testsupport::sampleData("iris/worldcoin_open_iris/anonymized.png");
  // The sample is optional test data, so a machine without it skips the test instead of failing.
  SKIP_WITHOUT_SAMPLE_DATA(sample);
  const std::unique_ptr<wtimg::Image> eye(kqioi::IOImageFactory::createFromFile(sample.string()));
  ASSERT_EQ(eye->width(), 640u);
  locator.locateIris(*eye, wtidy::irisLeft, list, wtcva::irisIsoUncropped, true);
  ASSERT_EQ(list.size(), 1u);
  const IrisDescriptor& descriptor = *list.getIrisDescriptor(0);
  const kqegm::IrisQcheckResult* quality = descriptor.irisQcheckResult();
  ASSERT_NE(quality, nullptr);
  EXPECT_EQ(quality->errorCode(), 0u);
  EXPECT_TRUE(descriptor.isValid());
  EXPECT_EQ(descriptor.probeDataSize(), 1024u);
  EXPECT_NE(descriptor.isoOutputImage(), nullptr);
  // The iris circle is centred on the dark pupil, with a radius typical of a
  // 640 x 480 near-infrared capture.
  const HalvekEye& found = *quality->eyeInfo();
  // The bounds are asserted before the pixel is read. A negative coordinate would turn into a huge
  // index in the unsigned casts of the next line.
  ASSERT_TRUE(found.irisX >= 0 && found.irisX < 640 && found.irisY >= 0 && found.irisY < 480);
  EXPECT_LT(*eye->data(unsigned(found.irisX), unsigned(found.irisY), 0), 50);
  EXPECT_GT(found.irisRadius, 90);
  EXPECT_LT(found.irisRadius, 150);

  // The module's measures of a real eye become the quality result's checks.
  wtcva::QualityResultStruct assessed;
  // Carries on with the result of the real eye to check the hand-over: the overall quality, at
  // least 20 checks and the 640 x 480 image must all arrive.
  assessed.addIrisQualityResults(quality);
  EXPECT_FLOAT_EQ(assessed.overallQualityM, quality->quality());
  EXPECT_GE(assessed.appliedChecksM.size(), 20u);
  ASSERT_NE(assessed.qualityImageM, nullptr);
  EXPECT_EQ(assessed.qualityImageM->width(), 640u);
  EXPECT_EQ(assessed.qualityImageM->height(), 480u);
  // Compares all 307200 bytes, so the quality image must be the engine's output image unchanged.
  EXPECT_EQ(std::memcmp(assessed.qualityImageM->pixelPtr(), quality->outputImage(), 640 * 480), 0);
}

// Photos that are no eye close-up: a portrait shows a face, and the eye locator's
// detector finds it; every frontal MEDS photo (the detector's boxes between a
// slap's fingers are not taken for a face: see the C interface's wrong inputs).
TEST_F(IrisLocatorTest, PortraitsAreRefusedAsShowingAFace) {
  const std::filesystem::path meds = platform::testsupport::sampleData("face/meds_ii");
  SKIP_WITHOUT_SAMPLE_DATA(meds);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(meds))
    if (entry.path().filename().string().find("-t10_01.jpg") != std::string::npos) names.push_back(entry.path().filename());
  // The directory iterator gives no fixed order; sorting makes each run visit the photos in the
  // same order.
  std::sort(names.begin(), names.end());
  // Guards the loop: with an empty or partial set of names it would pass without having checked
  // the photos.
  ASSERT_EQ(names.size(), 109u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::unique_ptr<wtimg::Image> photo(kqioi::IOImageFactory::createFromFile((meds / name).string()));
    const std::string text = thrownText([&] { locator.locateIris(*photo, wtidy::irisLeft, list, wtcva::irisIsoNone, true); });
    EXPECT_NE(text.find("The image shows a face, not an eye: the face detector finds 1 in it"), std::string::npos)
        << text;
    // The list is shared by all rounds, so this also shows that no refused photo leaves a
    // descriptor behind for the next one.
    EXPECT_EQ(list.size(), 0u);
  }
}

}  // namespace
