/*
 * Drives FingerprintLocator through its two jobs, turning an image into a list with one finger
 * descriptor and cutting slaps into fingers, mostly against a scripted image module. The fixture
 * registers that module before each test and clears it afterwards; tests of the default behaviour
 * clear it themselves first. Locating covers resolution, grey conversion, ridge normalisation,
 * quality rating and thresholds, and its failures arrive as wrapped exceptions. Slap calls return
 * their failures as report text instead. The registration is shared between threads, which one
 * test uses to swap modules while others segment.
 */
#include "framework/FingerprintLocator.h"

#include "framework/BioDescriptorList.h"
#include "framework/FingerprintDescriptor.h"

#include "gallery/ConfigFixture.h"

#include "CvaFinger/FingerSlapSegment.h"
#include "imaging-toolkit/FingerNormalization.h"
#include "CvaFinger/NFIQWrapper.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "RecordFixtures.h"
#include "StandIns.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "platform/testsupport.h"

namespace {

using fixtures::startsWith;

using wtcva::FingerprintLocator;
using wtcva::QualityResultStruct;

// A finger image module whose answers the test sets and whose calls it
// records.
class TestFingerImageModule : public wtfpt::FingerImageModule {
public:
  void initSlapSegmentation() override { ++initCalls; }

  // Records the inputs, then fills each output with a value that depends on the finger's index, so
  // a test can tell a swapped or shifted place from a correct one. Finger 3, for example, gets the
  // corners (30,1), (35,1), (35,9), (30,9), instance 5 and value 73.
  void segmentSlap(const wtfpt::SlapSegmentation& placesA, const wtfpt::SlapAutoSegmentation& autoA) override {
    // Runs before anything is recorded or written, so a throwing failure leaves the caller's
    // places and the recorded values as they were.
    if (failure) failure();
    lastGrey.reset(new wtimg::ByteImage(*placesA.greyImage));
    lastAuto = autoA;
    lastResolution = {placesA.xResolution, placesA.yResolution, unsigned(placesA.unitResolution)};
    // Copied into a vector of its own because the caller's array may be gone by the time the test
    // looks; segmentAuto, for one, keeps it on its stack.
    missing.assign(autoA.missingFingers, autoA.missingFingers + autoA.missingCount);
    *autoA.fingerCount = fingers;
    // The count above is reported as set, but the writing stops at maxSlapFingersC. A test can
    // therefore claim 5 fingers without running past the caller's arrays.
    for (int i = 0; i < std::min(fingers, wtfpt::maxSlapFingersC); ++i) {
      placesA.fingerBoxes[i] = {wtimg::Point2DT<int>(10 * i, 1), {10 * i + 5, 1}, {10 * i + 5, 9}, {10 * i, 9}};
      placesA.fingerInstances[i] = 2 + i;
      // Handed over as a raw pointer that the receiver has to delete; in these tests the
      // SlapPlaces destructor does so.
      placesA.fingerImages[i] = new wtimg::ByteImage(4, 6, 0, 0, nullptr, wtimg::unitPerInch, 500, 500);
      autoA.fingerValues[i] = 70 + i;
    }
    *autoA.outValue = 11;
    *autoA.outValue2 = 22;
    *autoA.angle = -7;
    // Verdicts are written just when asked for, and the target must have room for all seven.
    if (autoA.qualityWanted) std::copy(verdicts.begin(), verdicts.end(), autoA.verdicts);
  }

  // Boxes and instances are inputs here, unlike in the automatic call, so they are recorded and
  // nothing is written back. The vectors stay empty if the call never gets this far, which the
  // refusal test checks.
  void segmentSlapManually(const wtfpt::SlapSegmentation& placesA, int fingerCountA) override {
    if (failure) failure();
    lastGrey.reset(new wtimg::ByteImage(*placesA.greyImage));
    manualBoxes.assign(placesA.fingerBoxes, placesA.fingerBoxes + fingerCountA);
    manualInstances.assign(placesA.fingerInstances, placesA.fingerInstances + fingerCountA);
  }

  void checkSlapQuality(const wtimg::ByteImage& greyA, int* verdictsA) override {
    if (failure) failure();
    lastGrey.reset(new wtimg::ByteImage(greyA));
    std::copy(verdicts.begin(), verdicts.end(), verdictsA);
  }

  // Answers 3 with confidence 0.75 whatever the image, so these numbers in a descriptor show that
  // the rating came from this module. The recorded size tells which image was rated, the input or
  // the working image.
  void rateFingerImage(const wtimg::Image& imageA, int& nfiqA, float& confidenceA, unsigned xA, unsigned yA,
                       int unitA) override {
    ++ratings;
    ratedSize = {imageA.width(), imageA.height()};
    lastResolution = {xA, yA, unsigned(unitA)};
    nfiqA = 3;
    confidenceA = 0.75f;
  }

  int initCalls = 0;
  int ratings = 0;
  int fingers = 4;
  // One raw verdict for each slap check, in the order of the check types from 400 on. The zeros
  // are deliberate values too: they have to pass as checks.
  std::vector<int> verdicts = {10, 40, 0, 0, 50, 0, 0};
  // Empty by default, which tests as false and lets the calls succeed. A test sets it to a
  // function that throws.
  std::function<void()> failure;
  std::unique_ptr<wtimg::ByteImage> lastGrey;
  wtfpt::SlapAutoSegmentation lastAuto;
  std::vector<unsigned> lastResolution;
  std::vector<unsigned> ratedSize;
  std::vector<int> missing;
  std::vector<wtfpt::FingerBox> manualBoxes;
  std::vector<int> manualInstances;
};

// Gives each test a fresh module with zeroed counters. TearDown clears the registration even when
// the test replaced or cleared it, so no module reaches the next test.
class FingerprintLocatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    module = std::make_shared<TestFingerImageModule>();
    wtfpt::registerFingerImageModule(module);
  }
  void TearDown() override { wtfpt::registerFingerImageModule(nullptr); }

  std::shared_ptr<TestFingerImageModule> module;
};

// A grey image with a ridge pattern in its middle.
wtimg::ByteImage greyImage(unsigned widthA, unsigned heightA, wtimg::UnitResolution unitA, unsigned xA, unsigned yA) {
  // The background of 230 lies just above the pattern's range of 28 to 228. The wave depends on x
  // + y, so its ridges run diagonally and repeat each 9 pixels along a row, or 9 / sqrt(2) = 6.4
  // pixels straight across.
  std::vector<std::uint8_t> pixels(std::size_t(widthA) * heightA, 230);
  for (unsigned y = heightA / 4; y < 3 * heightA / 4; ++y)
    for (unsigned x = widthA / 4; x < 3 * widthA / 4; ++x)
      pixels[std::size_t(y) * widthA + x] = std::uint8_t(128 + 100 * std::sin(2.0 * M_PI * (x + y) / 9.0));
  // The 42 is the image id, which the segmentation test looks for in the working image.
  return wtimg::ByteImage(widthA, heightA, 0, 42, pixels.data(), unitA, xA, yA);
}

// Returns the message of a framework exception, or a marker text that matches none of the expected
// messages when the call succeeds. Other exception types pass through and fail the test. The code
// is written just on a caught exception, so callers preset it to a value they don't expect.
std::string failureText(const std::function<void()>& callA, unsigned* codeA = nullptr) {
  try {
    callA();
  } catch (const kqxcp::Exception& caught) {
    if (codeA != nullptr) *codeA = caught.errorCode();
    return caught.getMessage();
  }
  return "<no exception>";
}


// Resampled sides come out as multiples of 4: 301 pixels at 300 per inch scale to 501.7 and give
// 500. An image already at 500 per inch keeps its size, even an odd one such as 37 x 53. For the
// metric case, 19685 per metre times 0.0254 is 500 per inch after rounding.
TEST_F(FingerprintLocatorTest, workingImagesAreResampledTo500PixelsPerInchAboutACentredRegion) {
  struct Case {
    unsigned width, height;
    wtimg::UnitResolution unit;
    unsigned resolution;
    unsigned expectedWidth, expectedHeight;
  } const cases[] = {
      {1000, 800, wtimg::unitPerInch, 1000, 500, 400},
      {250, 250, wtimg::unitPerInch, 250, 500, 500},
      {301, 301, wtimg::unitPerInch, 300, 500, 500},
      {37, 53, wtimg::unitPerInch, 500, 37, 53},       // no resampling, no multiple of 4
      {600, 400, wtimg::unitPerMeter, 19685, 600, 400}, // 500 per inch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.resolution));
    FingerprintLocator locator;
    wtcva::BioDescriptorList list;
    const wtimg::ByteImage image = greyImage(c.width, c.height, c.unit, c.resolution, c.resolution);
    locator.locateFingerprints(image, list, false, wtcva::qualityProfileNoChecks);
    ASSERT_EQ(1u, list.size());
    const wtcva::FingerprintDescriptor& descriptor = *list.getFingerprintDescriptor(0);
    const wtimg::Image& working = *descriptor.workingImage();
    EXPECT_EQ(c.expectedWidth, working.width());
    EXPECT_EQ(c.expectedHeight, working.height());
    EXPECT_EQ(500u, working.xResolution());
    EXPECT_EQ(wtimg::unitPerInch, working.unitResolution());
    EXPECT_EQ(500u, descriptor.xResolution());
    EXPECT_EQ(500u, descriptor.yResolution());
    EXPECT_EQ(wtimg::unitPerInch, descriptor.unitResolution());
    EXPECT_EQ(wtidy::unknownInstance, descriptor.instance());
    EXPECT_TRUE(descriptor.isValid());
    // The descriptor keeps the input at its own size beside the resampled working image.
    EXPECT_EQ(c.width, descriptor.inputImage()->width());
  }
}

// Each probe point doubles to its source point: (125, 75) comes from (250, 150), inside the
// square, while (160, 75) from (320, 150) lies right of it and (125, 110) from (250, 220) below
// it. The probes stay well away from the edges, where resampling may blend the two greys.
TEST_F(FingerprintLocatorTest, theSourceRegionIsCentredSoTheContentKeepsItsPlace) {
  // A dark square at (200..299, 100..199) of a 1000 x 800 image at 1000 ppi
  // lands at (100..149, 50..99) of the half-size working image.
  std::vector<std::uint8_t> pixels(1000 * 800, 200);
  for (int y = 100; y < 200; ++y)
    for (int x = 200; x < 300; ++x) pixels[std::size_t(y) * 1000 + std::size_t(x)] = 0;
  const wtimg::ByteImage image(1000, 800, 0, 1, pixels.data(), wtimg::unitPerInch, 1000, 1000);
  FingerprintLocator locator;
  wtcva::BioDescriptorList list;
  locator.locateFingerprints(image, list, false, wtcva::qualityProfileNoChecks);
  const wtimg::Image& working = *list.getFingerprintDescriptor(0)->workingImage();
  EXPECT_EQ(0, *working.data(125, 75, 0));
  EXPECT_EQ(200, *working.data(160, 75, 0));
  EXPECT_EQ(200, *working.data(125, 110, 0));
}

// The image states neither unit nor resolution, so all three defaults are needed. 19685 per metre
// is 500 per inch, hence the unchanged width of 120; the results are still stated per inch.
TEST_F(FingerprintLocatorTest, defaultsStandInForAMissingImageResolution) {
  FingerprintLocator locator;
  locator.setXResolutionDefault(19685);
  locator.setYResolutionDefault(19685);
  locator.setUnitResolutionDefault(wtimg::unitPerMeter);
  wtcva::BioDescriptorList list;
  locator.locateFingerprints(greyImage(120, 160, wtimg::unitNone, 0, 0), list, false, wtcva::qualityProfileNoChecks);
  const wtimg::Image& working = *list.getFingerprintDescriptor(0)->workingImage();
  EXPECT_EQ(120u, working.width());
  EXPECT_EQ(500u, working.xResolution());
  EXPECT_EQ(500u, list.getFingerprintDescriptor(0)->xResolution());

  // Copying a locator has to carry the defaults along, or the copy would refuse images that the
  // first one accepts.
  FingerprintLocator copy(locator);
  EXPECT_EQ(19685u, copy.xResolutionDefault());
  EXPECT_EQ(wtimg::unitPerMeter, copy.unitResolutionDefault());
}

TEST_F(FingerprintLocatorTest, resolutionFailuresReachTheCallerWrapped) {
  FingerprintLocator locator;
  wtcva::BioDescriptorList list;
  // An entry left from earlier, so that the size check after the failure means something: a failed
  // call must leave the list empty, not holding an old finger.
  list.append(new wtcva::FingerprintDescriptor);
  unsigned code = 0;
  std::string text = failureText(
      [&] { locator.locateFingerprints(greyImage(64, 64, wtimg::unitNone, 0, 0), list, false, {}); }, &code);
  EXPECT_TRUE(startsWith(text, "\nkqxcp caught: Missing or invalid resolution settings in input image.")) << text;
  EXPECT_EQ(kqxcp::Exception::noCodeC, code);
  EXPECT_EQ(0u, list.size());

  // Both numbers without a unit are still no resolution, so the same refusal is expected as with
  // no defaults at all.
  locator.setXResolutionDefault(500);
  locator.setYResolutionDefault(500);  // unit still unset
  text = failureText([&] { locator.locateFingerprints(greyImage(64, 64, wtimg::unitNone, 0, 0), list, false, {}); });
  EXPECT_TRUE(startsWith(text, "\nkqxcp caught: Missing or invalid resolution settings")) << text;

  // Here the resolution is complete but differs by axis, 500 against 300, which is refused with
  // its own message instead of being resampled unevenly.
  text = failureText(
      [&] { locator.locateFingerprints(greyImage(64, 64, wtimg::unitPerInch, 500, 300), list, false, {}); }, &code);
  EXPECT_TRUE(startsWith(text, "\nkqxcp caught: requires square pixels.")) << text;
  EXPECT_EQ(kqxcp::Exception::noCodeC, code);
}

TEST_F(FingerprintLocatorTest, colourImagesBecomeGreyWithTheBt709Weights) {
  // Four pixels, red, green, blue and a mixed one. The three pure ones isolate one weight each;
  // their products 54.2, 182.4 and 18.4 give the same byte whether cut or rounded to nearest.
  const std::uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  const wtimg::ByteImage image(2, 2, 1, 5, rgb, wtimg::unitPerInch, 500, 500);
  FingerprintLocator locator;
  wtcva::BioDescriptorList list;
  locator.locateFingerprints(image, list, false, wtcva::qualityProfileNoChecks);
  const wtimg::Image& working = *list.getFingerprintDescriptor(0)->workingImage();
  ASSERT_EQ(1u, working.channels());
  EXPECT_EQ(54, *working.data(0, 0, 0));   // 0.212671 * 255
  EXPECT_EQ(182, *working.data(1, 0, 0));  // 0.71516 * 255
  EXPECT_EQ(18, *working.data(0, 1, 0));   // 0.072169 * 255
  // Grey conversion applies to the working image; the kept input still has its three colour
  // channels.
  EXPECT_EQ(3, list.getFingerprintDescriptor(0)->inputImage()->channels());
}

TEST_F(FingerprintLocatorTest, qualityProfilesChooseBetweenNfiqAndNotMeasured) {
  FingerprintLocator locator;
  wtcva::BioDescriptorList list;
  // 200 x 300 at 1000 per inch halves to 100 x 150, and 150 goes down to 148, the multiple of 4
  // below it. The rated size thus proves that the module saw the working image and not the input.
  locator.locateFingerprints(greyImage(200, 300, wtimg::unitPerInch, 1000, 1000), list, false,
                             wtcva::qualityProfileMinChecks);
  const wtcva::FingerprintDescriptor& rated = *list.getFingerprintDescriptor(0);
  EXPECT_EQ(1, module->ratings);
  EXPECT_EQ((std::vector<unsigned>{100, 148}), module->ratedSize);  // the working image
  EXPECT_EQ((std::vector<unsigned>{500, 500, 1}), module->lastResolution);
  EXPECT_EQ(0u, rated.qualityClass());
  EXPECT_EQ(3.0f, rated.qualityValue());
  EXPECT_EQ(0.75f, rated.qualityConfidence());

  // The same list is used again on purpose: a size of one after each call shows that locating
  // replaces the earlier finger instead of adding to it.
  for (wtcva::QualityProfile profile : {wtcva::qualityProfileNoChecks, wtcva::qualityProfileFingerChecksA}) {
    // Profile 200 measures areas only on images of at least 40 x 50 pixels.
    locator.locateFingerprints(greyImage(39, 80, wtimg::unitPerInch, 500, 500), list, false, profile);
    ASSERT_EQ(1u, list.size());
    // FLT_MAX stands for a quality that was not measured, so a caller must not read it as a very
    // good rating.
    EXPECT_EQ(FLT_MAX, list.getFingerprintDescriptor(0)->qualityValue());
    EXPECT_EQ(wtcva::FingerprintDescriptor::notMeasuredC, list.getFingerprintDescriptor(0)->contactArea());
  }
  // Still one from the first call, so neither of these profiles asked the module for a rating.
  EXPECT_EQ(1, module->ratings);
}

TEST_F(FingerprintLocatorTest, profile200MeasuresAreasOnlyOnWorkingImagesOfAtLeast40By50) {
  struct Case {
    unsigned width, height;
    bool measured;
  } const cases[] = {{39, 80, false}, {80, 49, false}, {40, 50, true}, {64, 64, true}};
  // The first case misses the limit by one pixel in width, the second by one in height, and 40 x
  // 50 meets both exactly. At 500 per inch nothing is resampled, so the sizes given are those of
  // the working image.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    FingerprintLocator locator;
    wtcva::BioDescriptorList list;
    // A call on a smaller image would open a grid of no blocks, which the
    // library refuses: getting here without a failure shows there was none.
    locator.locateFingerprints(greyImage(c.width, c.height, wtimg::unitPerInch, 500, 500), list, false,
                               wtcva::qualityProfileFingerChecksA);
    ASSERT_EQ(1u, list.size());
    const wtcva::FingerprintDescriptor& descriptor = *list.getFingerprintDescriptor(0);
    for (KQuint32 area : {descriptor.contactArea(), descriptor.goodArea(), descriptor.darkArea(),
                          descriptor.lightArea(), descriptor.smearArea()}) {
      // Areas are percentages, so a measured one cannot exceed 100. The exact values depend on the
      // pattern and are left to the test on real prints.
      if (c.measured)
        EXPECT_LE(area, 100u);
      else
        EXPECT_EQ(wtcva::FingerprintDescriptor::notMeasuredC, area);
    }
  }
}

TEST_F(FingerprintLocatorTest, profile200MeasuresTheAreasOfRealPrintsForTheFingerChecks) {
  const std::filesystem::path folder =
      platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  // Two configurations are needed because the path of the quality file has to be known before the
  // text that names it can be written. The first supplies the file, the second the key that points
  // to it, and init reads both, so it comes last.
  gallerytest::ScopedConfiguration config("");
  const std::string ini = config.file("quality.ini", "[Thresholds]\nminContactArea=4\nminGoodArea=55\n");
  gallerytest::ScopedConfiguration withKey("[FINGERPRINT_TEMPLATE_GENERATION]\nQualityIniFile=" + ini + "\n");
  FingerprintLocator locator;
  locator.init(0, wtcva::TemplateCreationModeAccurateC);
  struct Case {
    const char* name;
    std::vector<KQuint32> areas;  // contact, good, dark, light, smear
    bool contactPassed, goodPassed;
  } const cases[] = {
      {"cmp00001", {89, 93, 0, 7, 0}, true, true},    // rolled
      {"cmp00007", {97, 87, 1, 12, 0}, true, true},   // rolled, heavy ink
      {"cmp00010", {96, 91, 0, 5, 5}, true, true},    // rolled, small
      {"cmp00015", {72, 49, 0, 19, 45}, true, false}, // rolled, faint
      {"cmp00018", {0, 0, 0, 0, 0}, false, false},    // almost uniform white
      {"cmp00019", {0, 0, 0, 0, 0}, false, false},    // almost uniform dark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<wtimg::Image> image(
        kqioi::IOImageFactory::createFromFile((folder / (std::string(c.name) + ".pgm")).string()));
    // PGM files carry no resolution, so it is set here; without it locating would refuse the
    // image.
    image->setResolution(wtimg::unitPerInch, 500, 500);
    wtcva::BioDescriptorList list;
    locator.locateFingerprints(*image, list, false, wtcva::qualityProfileFingerChecksA);
    const wtcva::FingerprintDescriptor& finger = *list.getFingerprintDescriptor(0);
    EXPECT_EQ(c.areas, (std::vector<KQuint32>{finger.contactArea(), finger.goodArea(), finger.darkArea(),
                                              finger.lightArea(), finger.smearArea()}));

    // Follows the areas from the descriptor into the check results. Each check's raw values are
    // the area, its minimum from the quality file and 100. For cmp00015 the contact area 72 passes
    // against 4, but the good area 49 fails against 55, and one failed check is enough to fail the
    // whole.
    QualityResultStruct result;
    result.addFingerQualityResults(&finger, wtcva::qualityProfileFingerChecksA);
    const auto& contact = result.getQualityResult(wtcva::qualityCheckTypeFingerContactArea);
    const auto& good = result.getQualityResult(wtcva::qualityCheckTypeFingerGoodArea);
    EXPECT_EQ(c.contactPassed, contact.passedM);
    EXPECT_EQ(c.goodPassed, good.passedM);
    EXPECT_EQ((std::vector<float>{float(c.areas[0]), 4.0f, 100.0f}), contact.rawValuesM);
    EXPECT_EQ((std::vector<float>{float(c.areas[1]), 55.0f, 100.0f}), good.rawValuesM);
    EXPECT_EQ(c.contactPassed && c.goodPassed, result.overallPassedM);
  }
}

// With no module registered the default rates through NBIS's installed
// nfiq (NBIS_BIN); without NBIS the quality profiles that rate fail naming it.
TEST_F(FingerprintLocatorTest, nfiqWithoutAModuleComesFromTheInstalledNfiq) {
  // The fixture's module would answer with its fixed rating, so it has to go before the default
  // can be reached.
  wtfpt::registerFingerImageModule(nullptr);
  FingerprintLocator locator;
  wtcva::BioDescriptorList list;
  // Null stands for an unset NBIS_BIN. The optional lets emplace end this setting before the next
  // one starts, so the two never overlap.
  std::optional<nbistest::ScopedNbisFolder> nbis(std::in_place, nullptr);
  // Starts at 1 so that the 0 expected below must have been written by the failure.
  unsigned code = 1;
  const std::string text = failureText(
      [&] { locator.locateFingerprints(greyImage(300, 300, wtimg::unitPerInch, 500, 500), list, false,
                                       wtcva::qualityProfileMinChecks); },
      &code);
  EXPECT_TRUE(startsWith(text, "\nstd::exc caught: NFIQ rating is not available: nfiq is not available: NBIS_BIN is "
                               "not set (NBIS_BIN names the folder of NBIS's installed programs)"))
      << text;
  EXPECT_EQ(0u, code);

  nbistest::StandInFolder bin;
  // The script accepts just one image description, 300,300,8,500 for width, height, depth and
  // resolution, and exits with 1 on others. It prints two lines, and the result has to come from
  // the last: rating 4 with confidence 0.33. The 64 x 64 image further down takes the failing
  // path.
  bin.Program("nfiq", "[ \"$3\" = 300,300,8,500 ] || exit 1\necho '0.1 0.2'\necho '4 0.33'");
  nbis.emplace(bin.path().c_str());
  locator.locateFingerprints(greyImage(300, 300, wtimg::unitPerInch, 500, 500), list, false,
                             wtcva::qualityProfileMinChecks);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(4.0f, list.getFingerprintDescriptor(0)->qualityValue());
  EXPECT_FLOAT_EQ(0.33f, list.getFingerprintDescriptor(0)->qualityConfidence());
  const std::string small = failureText(
      [&] { locator.locateFingerprints(greyImage(64, 64, wtimg::unitPerInch, 500, 500), list, false,
                                       wtcva::qualityProfileMinChecks); },
      &code);
  EXPECT_TRUE(startsWith(small, "\nstd::exc caught: NFIQ rating is not available: nfiq could not rate the 64 x 64 image"))
      << small;
}

// Mean distance in pixels between the upward mean crossings along the
// middle row's central 160 pixels.
double rowPeriod(const wtimg::Image& imageA) {
  // Needs an image at least 160 pixels wide, since the unsigned start would wrap around below
  // that, and one grey byte per pixel.
  const unsigned y = imageA.height() / 2, x0 = imageA.width() / 2 - 80;
  const std::uint8_t* row = imageA.bytePixelPtr() + std::size_t(y) * imageA.width();
  double mean = 0;
  // The threshold is the mean of the same 160 pixels, so a change in brightness or contrast
  // between input and working image does not shift the measured period.
  for (unsigned x = x0; x < x0 + 160; ++x) mean += row[x];
  mean /= 160;
  int first = -1, last = -1, crossings = 0;
  for (unsigned x = x0 + 1; x < x0 + 160; ++x)
    if (row[x - 1] < mean && row[x] >= mean) {
      if (first < 0) first = int(x);
      last = int(x);
      ++crossings;
    }
  // n crossings enclose n - 1 periods: crossings at 10, 19 and 28 give (28 - 10) / 2 = 9. With
  // fewer than two there is no distance to measure, and the result is 0, which fails the
  // comparisons.
  return crossings > 1 ? double(last - first) / (crossings - 1) : 0.0;
}

// The third argument true turns on the normalisation that the other tests leave off. It changes
// the ridge scale but not the image's size, id or resolution.
TEST_F(FingerprintLocatorTest, segmentationNormalisesTheRidgeScaleAndKeepsTheImageId) {
  FingerprintLocator locator;
  wtcva::BioDescriptorList list;
  const wtimg::ByteImage input = greyImage(400, 480, wtimg::unitPerInch, 500, 500);
  locator.locateFingerprints(input, list, true, wtcva::qualityProfileNoChecks);
  const wtimg::Image& working = *list.getFingerprintDescriptor(0)->workingImage();
  EXPECT_EQ(400u, working.width());
  EXPECT_EQ(480u, working.height());
  EXPECT_EQ(42u, working.id());
  EXPECT_EQ(500u, working.xResolution());
  EXPECT_EQ(wtimg::unitPerInch, working.unitResolution());
  // Ridges across the diagonal: 9 pixels along a row, 6.4 apart; afterwards 10 +- 1 apart.
  EXPECT_NEAR(9.0, rowPeriod(input), 0.2);
  // The ridges lie at 45 degrees, so the distance across them is the row period divided by
  // sqrt(2). A spacing of 10 corresponds to about 14.1 pixels along the row.
  EXPECT_NEAR(10.0, rowPeriod(working) / std::sqrt(2.0), 1.0);
}

TEST_F(FingerprintLocatorTest, aRealRolledPrintAt500PpiIsNormalisedAndRated) {
  const std::filesystem::path file =
      platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original/cmp00001.pgm");
  SKIP_WITHOUT_SAMPLE_DATA(file);
  std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(file.string()));
  // Wipes the resolution so that the locator has to fall back on the defaults set below, this time
  // together with normalisation and rating.
  image->setResolution(wtimg::unitNone, 0, 0);  // the defaults say 500 ppi
  FingerprintLocator locator;
  locator.setXResolutionDefault(500);
  locator.setYResolutionDefault(500);
  locator.setUnitResolutionDefault(wtimg::unitPerInch);
  wtcva::BioDescriptorList list;
  locator.locateFingerprints(*image, list, true, wtcva::qualityProfileMinChecks);
  const wtimg::Image& working = *list.getFingerprintDescriptor(0)->workingImage();
  // 589 x 605, kept, rated at that size.
  EXPECT_EQ(image->width(), working.width());
  EXPECT_EQ(image->height(), working.height());
  EXPECT_EQ(500u, working.xResolution());
  EXPECT_EQ((std::vector<unsigned>{working.width(), working.height()}), module->ratedSize);
  EXPECT_EQ(3.0f, list.getFingerprintDescriptor(0)->qualityValue());
  // The toolkit's own ridge analysis reads about 10 pixels afterwards.
  float quality = -1.0f, before = 0.0f, after = 0.0f;
  // The toolkit measures the input and the working image with the same settings. The first period
  // is just printed for comparison; the second must lie within 1.5 pixels of 10.
  Nuvx::estimateRidgePeriod(12, image->bytePixelPtr(), int(image->width()), int(image->height()), 0.65f, &quality,
                            &before, nullptr);
  Nuvx::estimateRidgePeriod(12, working.bytePixelPtr(), int(working.width()), int(working.height()), 0.65f, &quality,
                            &after, nullptr);
  std::printf("cmp00001: analysed ridge period %.2f -> %.2f pixels\n", before, after);
  EXPECT_NEAR(10.0, after, 1.5);
}

// Takes over the module registration, so the locators here never reach the default module.
class LocatorInitTest : public FingerprintLocatorTest {};

// The thresholds are read back through a descriptor, because locating stamps them on each finger
// it finds. The file names three of the five; the other two must stay at the 0 of a new locator.
TEST_F(LocatorInitTest, readsTheThresholdsOfTheQualityFileAndKeepsMissingOnes) {
  gallerytest::ScopedConfiguration config("");
  const std::string ini = config.file("quality.ini",
                                      "[Thresholds]\nminContactArea=7\nminGoodArea=60\nminOverallQuality=-3\n");
  gallerytest::ScopedConfiguration withKey("[FINGERPRINT_TEMPLATE_GENERATION]\nQualityIniFile=" + ini + "\n");
  FingerprintLocator locator;
  locator.init(0, wtcva::TemplateCreationModeAccurateC);
  wtcva::BioDescriptorList list;
  locator.locateFingerprints(greyImage(64, 64, wtimg::unitPerInch, 500, 500), list, false,
                             wtcva::qualityProfileNoChecks);
  const wtcva::FingerprintDescriptor& descriptor = *list.getFingerprintDescriptor(0);
  EXPECT_EQ(7u, descriptor.minContactArea());
  EXPECT_EQ(60u, descriptor.minGoodArea());
  // A negative minimum has to survive the reading, so this threshold is compared as a signed
  // number.
  EXPECT_EQ(-3, descriptor.minQuality());
  EXPECT_EQ(0u, descriptor.minMinutiaCount());  // kept from the new locator
  EXPECT_EQ(0u, descriptor.minRqmQuality());
  // Assignment must carry the thresholds that init read, since this locator never runs init
  // itself.
  FingerprintLocator assigned;
  assigned = locator;
  assigned.locateFingerprints(greyImage(64, 64, wtimg::unitPerInch, 500, 500), list, false,
                              wtcva::qualityProfileNoChecks);
  EXPECT_EQ(7u, list.getFingerprintDescriptor(0)->minContactArea());
}

TEST_F(LocatorInitTest, refusesModesOtherThanAccurateAndAMissingKey) {
  // The empty configuration holds no quality file key. The mode failures below appear all the
  // same, which shows that the mode is checked before the key is read.
  gallerytest::ScopedConfiguration config("");
  struct Case {
    int mode;
    const char* text;
  } const cases[] = {
      {2, "TemplateCreationModeFastC not supported."},
      {3, "TemplateCreationModeAdaptationC not supported."},
      {4, "unknown TemplateCreationMode: 4"},
      {0, "unknown TemplateCreationMode: 0"},
  };
  FingerprintLocator locator;
  for (const Case& c : cases) {
    unsigned code = 0;
    const std::string text =
        failureText([&] { locator.init(0, static_cast<wtcva::TemplateCreationMode>(c.mode)); }, &code);
    EXPECT_TRUE(startsWith(text, std::string("Failed to initialize Template Generation.\nkqxcp caught: ") + c.text))
        << text;
    EXPECT_EQ(1u, code);
  }
  unsigned code = 0;
  // With an accepted mode the missing key comes to light. Its own code 11002 is kept here, whereas
  // the refused modes report 1.
  const std::string text = failureText([&] { locator.init(0, wtcva::TemplateCreationModeAccurateC); }, &code);
  EXPECT_TRUE(startsWith(text, "Failed to initialize Template Generation.\nkqxcp caught: ")) << text;
  EXPECT_NE(std::string::npos, text.find("QualityIniFile")) << text;
  EXPECT_EQ(11002u, code);
}

// The places of one slap call.
struct SlapPlaces {
  // Output arrays for up to four fingers, in the form the segmentation calls expect. It owns what
  // the module puts into images, so pass it by reference and don't copy it, as each copy would
  // delete the same images.
  int count = 0;
  wtcva::FingerCorners boxes[4] = {};
  std::vector<wtimg::ByteImage> buffers = std::vector<wtimg::ByteImage>(
      4, wtimg::ByteImage(1, 1, 0, 0, nullptr, wtimg::unitPerInch, 500, 500));
  wtimg::ByteImage* images[4] = {};
  wtidy::Instance instances[4] = {wtidy::fingerUnknown, wtidy::fingerUnknown, wtidy::fingerUnknown,
                                  wtidy::fingerUnknown};
  int values[4] = {};
  int first = -1, second = -1, angle = 0;
  // Places that were never filled are still null, and deleting null does nothing.
  ~SlapPlaces() {
    for (wtimg::ByteImage* image : images) delete image;
  }
};

std::string segmentAuto(FingerprintLocator& locatorA, const wtimg::ByteImage& imageA, SlapPlaces& placesA,
                        wtcva::QualityProfile profileA, QualityResultStruct*& resultA) {
  // One missing finger is passed each time, which gives the tests a known entry to find in the
  // module's record. The result pointer goes by reference because the call may change it.
  const wtidy::Instance missing[] = {wtidy::fingerRightThumb};
  return locatorA.segmentFingerprintAuto(imageA, 20, wtidy::fingerUnknown, wtfpt::FingerSlapSegmenterType(1),
                                         wtidy::livePlain, &placesA.count, placesA.boxes, placesA.buffers.data(),
                                         placesA.images, placesA.instances, 500, 500, wtimg::unitPerInch,
                                         placesA.values, &placesA.first, profileA, resultA, &placesA.second,
                                         &placesA.angle, 1, missing);
}

TEST_F(FingerprintLocatorTest, automaticSegmentationPassesTheModulesFindingsThrough) {
  FingerprintLocator locator;
  SlapPlaces places;
  QualityResultStruct* result = nullptr;
  // Two pixels, red and blue. The red one must reach the module as grey 54, which shows that slaps
  // get the same conversion as single fingers.
  const std::uint8_t rgb[] = {255, 0, 0, 0, 0, 255};
  const wtimg::ByteImage colour(2, 1, 1, 0, rgb, wtimg::unitPerInch, 500, 500);
  EXPECT_EQ("", segmentAuto(locator, colour, places, wtcva::qualityProfileMinChecks, result));
  EXPECT_EQ(1, module->initCalls);
  ASSERT_EQ(1u, module->lastGrey->channels());
  EXPECT_EQ(54, *module->lastGrey->data(0, 0, 0));
  EXPECT_TRUE(module->lastAuto.qualityWanted);
  EXPECT_EQ(20, module->lastAuto.rotationTolerance);
  EXPECT_EQ(std::vector<int>{wtidy::fingerRightThumb}, module->missing);
  EXPECT_EQ(4, places.count);
  // These three follow the module's formulas for finger 3: instance 2 + 3, value 70 + 3 and the
  // third corner at (10 * 3 + 5, 9).
  EXPECT_EQ(wtidy::Instance(5), places.instances[3]);
  EXPECT_EQ(73, places.values[3]);
  EXPECT_EQ((wtimg::Point2DT<int>(35, 9)), places.boxes[3][2]);
  EXPECT_NE(nullptr, places.images[0]);
  EXPECT_EQ(11, places.first);
  EXPECT_EQ(22, places.second);
  EXPECT_EQ(-7, places.angle);
  EXPECT_EQ(nullptr, result);  // only the slap profile records verdicts

  // Fresh places, because the module would write new image pointers over the old ones and the
  // earlier images could no longer be deleted.
  SlapPlaces none;
  EXPECT_EQ("", segmentAuto(locator, colour, none, wtcva::qualityProfileNoChecks, result));
  EXPECT_FALSE(module->lastAuto.qualityWanted);
}

TEST_F(FingerprintLocatorTest, slapVerdictsBecomeSevenPassedChecks) {
  FingerprintLocator locator;
  const wtimg::ByteImage image = greyImage(40, 40, wtimg::unitPerInch, 500, 500);
  // Both ways to slap verdicts, along with the cut or as a check alone, must fill the result
  // alike, so they share all expectations.
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "segment" : "check");
    auto* result = new QualityResultStruct;
    // A failed check from before. If it were kept, it would raise the count above seven and spoil
    // the overall pass, so its absence shows that old results are cleared.
    result->addQualityResult(wtcva::qualityCheckTypeSharpness, false, 1.0f);
    SlapPlaces places;
    const std::string report =
        way == 0 ? segmentAuto(locator, image, places, wtcva::qualityProfileFingerSlapChecks, result)
                 : locator.checkFingerprintQuality(image, wtcva::qualityProfileFingerSlapChecks, result);
    ASSERT_EQ("", report);
    ASSERT_NE(nullptr, result);
    // Ownership is taken after the call, since the call gets the pointer by reference and the one
    // to delete is the one it leaves behind.
    const std::unique_ptr<QualityResultStruct> owned(result);
    EXPECT_FALSE(result->isApplied(wtcva::qualityCheckTypeSharpness));
    ASSERT_EQ(7u, result->appliedChecksM.size());
    EXPECT_EQ(7u, result->passedChecksM.size());
    // Each value is the raw verdict divided by ten: 10, 40 and 50 become 1, 4 and 5. The raw
    // verdict stays in the raw values, followed by the bounds 0 and 100, and with a minimum of 0
    // even a zero verdict passes.
    const float expected[] = {1, 4, 0, 0, 5, 0, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], result->getQualityResult(wtcva::QualityCheckType(400 + i)).valueM);
    const auto& placement = result->getQualityResult(wtcva::QualityCheckType(400));
    EXPECT_EQ((std::vector<std::string>{"Placement", "minPlacement", "bestPlacement"}), placement.rawNamesM);
    EXPECT_EQ((std::vector<float>{10, 0, 100}), placement.rawValuesM);
    EXPECT_EQ("Dryness", result->getQualityResult(wtcva::QualityCheckType(406)).rawNamesM[0]);
    EXPECT_TRUE(result->overallPassedM);
    EXPECT_EQ(0.0f, result->overallQualityM);
  }
}

TEST_F(FingerprintLocatorTest, manualSegmentationHandsTheBoxesAndInstancesOn) {
  FingerprintLocator locator;
  SlapPlaces places;
  // Entry 0 stays at its defaults, so entry 1 alone carries values to recognise. A count of 2 must
  // pass on exactly these two of the four places, and the untouched instance shows up as 100.
  places.boxes[1] = {wtimg::Point2DT<int>(1, 2), {3, 4}, {5, 6}, {7, 8}};
  places.instances[1] = wtidy::fingerRightThumb;
  EXPECT_EQ("", locator.segmentFingerprintManual(greyImage(20, 20, wtimg::unitPerInch, 500, 500), 0,
                                                 wtidy::fingerUnknown, 2, places.boxes, places.buffers.data(),
                                                 places.images, places.instances, 500, 500, wtimg::unitPerInch));
  ASSERT_EQ(2u, module->manualBoxes.size());
  EXPECT_EQ(places.boxes[1], module->manualBoxes[1]);
  EXPECT_EQ((std::vector<int>{100, wtidy::fingerRightThumb}), module->manualInstances);
}

TEST_F(FingerprintLocatorTest, slapFailuresBecomeReportsAndNeverThrow) {
  FingerprintLocator locator;
  const wtimg::ByteImage image = greyImage(20, 20, wtimg::unitPerInch, 500, 500);
  QualityResultStruct* result = nullptr;
  SlapPlaces places;

  module->failure = [] { throw kqxcp::Exception("slap too dark", nullptr, 0, nullptr, nullptr, 3); };
  // The report joins prefix and message without a space. The text is compared as it stands, so a
  // change in its wording shows here.
  EXPECT_TRUE(startsWith(segmentAuto(locator, image, places, wtcva::qualityProfileFingerSlapChecks, result),
                         "kqxcp::Exception caughtslap too dark"));
  // A failed call must not leave a result behind, or the caller would take it for a verdict.
  EXPECT_EQ(nullptr, result);
  // A standard exception keeps its text; anything else is unknown.
  module->failure = [] { throw std::runtime_error("other"); };
  EXPECT_EQ("std::exc caught: other", locator.checkFingerprintQuality(image, wtcva::qualityProfileNoChecks, result));
  // An int is no standard exception, so it has no text to report, yet it must not escape either.
  module->failure = [] { throw 7; };
  EXPECT_EQ("unknown exception caught", locator.checkFingerprintQuality(image, wtcva::qualityProfileNoChecks, result));

  // Manual counts outside 1..4 are the module layer's refusal.
  module->failure = nullptr;
  // 0 and 5 are the nearest counts outside the range. The empty box record afterwards proves that
  // the refusal came before the module was called.
  for (int count : {0, 5})
    EXPECT_EQ("std::exc caught: Manual slap segmentation: " + std::to_string(count) + " fingers given, 1 to 4 can be cut",
              locator.segmentFingerprintManual(image, 0, wtidy::fingerUnknown, count, places.boxes,
                                               places.buffers.data(), places.images, places.instances, 500, 500,
                                               wtimg::unitPerInch));
  EXPECT_TRUE(module->manualBoxes.empty());

  // A module that claims more fingers than the places hold is not believed.
  module->fingers = 5;
  SlapPlaces many;
  // Five is refused because the places hold four. The count has to be checked before it is used as
  // an index into them.
  EXPECT_EQ("std::exc caught: Slap segmentation: the module reported 5 fingers",
            segmentAuto(locator, image, many, wtcva::qualityProfileNoChecks, result));

  // Unregistered, the slap library refuses an image this small.
  wtfpt::registerFingerImageModule(nullptr);
  EXPECT_EQ("std::exc caught: SegmentSlapCVA failed with code -1",
            segmentAuto(locator, image, places, wtcva::qualityProfileNoChecks, result));
}

// Reports two fingers and keeps no state, so threads may share it.
class TwoFingerModule : public wtfpt::FingerImageModule {
public:
  // Leaves boxes, images and verdicts alone, so nothing has to be deleted and callers must not ask
  // for quality. Value 9 and the instances 102 and 103 form the pattern by which the threads
  // recognise a complete answer.
  void segmentSlap(const wtfpt::SlapSegmentation& placesA, const wtfpt::SlapAutoSegmentation& autoA) override {
    *autoA.fingerCount = 2;
    for (int i = 0; i < 2; ++i) {
      placesA.fingerInstances[i] = 102 + i;
      autoA.fingerValues[i] = 60;
    }
    *autoA.outValue = 9;
    *autoA.outValue2 = 0;
    *autoA.angle = 0;
  }
};

TEST_F(FingerprintLocatorTest, segmentingWhileModulesAreRegisteredAndClearedGivesOneModulesResult) {
  // The fixture's module records its calls in plain members, which several threads must not write
  // at once, so it is removed before they start.
  wtfpt::registerFingerImageModule(nullptr);
  const wtimg::ByteImage image = greyImage(20, 20, wtimg::unitPerInch, 500, 500);
  const std::string libraryRefusal = "std::exc caught: SegmentSlapCVA failed with code -1";
  std::atomic<bool> done{false};
  std::atomic<int> scripted{0}, library{0}, mixed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      FingerprintLocator locator;
      // Tests the flag at the end so that each thread segments at least once, even if the swapping
      // is over before it starts. The final count above zero depends on this.
      do {
        SlapPlaces places;
        QualityResultStruct* result = nullptr;
        const std::string report = segmentAuto(locator, image, places, wtcva::qualityProfileNoChecks, result);
        delete result;
        // A run must match one module entirely, either the two fingers without a report or the
        // library's refusal of the small image. Anything else, such as fingers together with a
        // refusal, counts as mixed.
        if (report.empty() && places.count == 2 && places.first == 9 && places.instances[1] == 103)
          ++scripted;
        else if (report == libraryRefusal)
          ++library;
        else
          ++mixed;
      } while (!done);
    });
  const auto twoFingers = std::make_shared<TwoFingerModule>();
  // Each round opens and closes a short window in which the module is registered. How often a
  // thread hits it is up to the scheduler, so the split between scripted and library is not
  // checked.
  for (int i = 0; i < 1000; ++i) {
    wtfpt::registerFingerImageModule(twoFingers);
    wtfpt::registerFingerImageModule(nullptr);
  }
  // Set after the last swap. The join has to come before the counters are read and before the
  // variables the threads capture go out of scope.
  done = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(0, mixed);
  EXPECT_GT(scripted + library, 0);
}

TEST_F(FingerprintLocatorTest, theDefaultModuleRefusesWhatItCannotMapNamingIt) {
  wtfpt::registerFingerImageModule(nullptr);
  const wtimg::ByteImage image = greyImage(200, 200, wtimg::unitPerInch, 500, 500);
  struct Case {
    int instance, missing;
    unsigned target;
    std::string text;
  } const cases[] = {
      {101, 0, 500, "Slap segmentation: instance 101 is not a slap (100, 113, 114 or 115)"},
      {0, 0, 500, "Slap segmentation: instance 0 is not a slap (100, 113, 114 or 115)"},
      {113, 111, 500, "Slap segmentation: missing finger instance 111 is not a finger (101 to 110)"},
      {113, 100, 500, "Slap segmentation: missing finger instance 100 is not a finger (101 to 110)"},
  };
  // Calls the segmenter directly, without the locator that would turn the exception into a report,
  // so type and exact text can be checked. The missing instances 100 and 111 lie just outside the
  // allowed 101 to 110, and a missing value of 0 passes an empty list.
  for (const Case& c : cases) {
    SlapPlaces places;
    wtfpt::FingerSlapSegment segmenter;
    int verdicts[wtfpt::slapVerdictCountC] = {};
    const int missing[] = {c.missing};
    std::array<int, 4> instances{};
    try {
      segmenter.Segment(image, 20, c.instance, wtfpt::FingerSlapSegmenterType(1), 0, &places.count, places.boxes,
                        places.buffers.data(), places.images, instances.data(), c.target, c.target,
                        wtimg::unitPerInch, places.values, &places.first, false, verdicts, &places.second,
                        &places.angle, c.missing == 0 ? 0 : 1, missing);
      ADD_FAILURE() << "no refusal for " << c.text;
    } catch (const std::invalid_argument& refused) {
      EXPECT_EQ(c.text, refused.what());
    }
  }
  // Manual cuts need a target resolution.
  SlapPlaces places;
  // The corners come in rows here, top left, top right, bottom left, bottom right, and enclose 50
  // x 80 pixels.
  places.boxes[0] = {wtimg::Point2DT<int>(10, 10), {60, 10}, {10, 90}, {60, 90}};
  wtfpt::FingerSlapSegment segmenter;
  std::array<int, 4> instances{};
  try {
    // A target of 0 gives no scale for the crop, so it must be refused by name instead of
    // producing an empty image.
    segmenter.ManualSegment(image, 113, 1, places.boxes, places.buffers.data(), places.images, instances.data(), 0, 0,
                            wtimg::unitPerInch);
    ADD_FAILURE() << "no refusal for target 0";
  } catch (const std::invalid_argument& refused) {
    EXPECT_EQ(std::string("Finger crops: resolutions 500 (image) and 0 (target) pixels per inch must be positive"),
              refused.what());
  }
  // At 250 pixels per inch the crop is half the box's sides.
  segmenter.ManualSegment(image, 113, 1, places.boxes, places.buffers.data(), places.images, instances.data(), 250,
                          250, wtimg::unitPerInch);
  ASSERT_NE(nullptr, places.images[0]);
  // 50 x 80 at half the resolution is 25 x 40. The width comes out as 24, the multiple of 4 below
  // 25, while 40 already is one.
  EXPECT_EQ(24u, places.images[0]->width());
  EXPECT_EQ(40u, places.images[0]->height());
  EXPECT_EQ(250u, places.images[0]->xResolution());
}

}  // namespace
