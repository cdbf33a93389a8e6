// Template creation per sample and per list: the per-sample texts, the
// fingerprint and iris paths, and best-shot selection.
#include "EnrolConfig.h"
#include "EnrolmentFakes.h"

#include "EGM/ImageQualityCheckResult.h"
#include "enrol/EnrolmentBackends.h"
#include "framework/FaceDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/MultibiometricTemplateGenerator.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateKey.h"
#include "CvaImage/ByteImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using enroltest::greyImage;
using enroltest::Script;
using testing::HasSubstr;
using testing::StartsWith;
using wtcva::MBTG_InputStruct;
using wtcva::MultibiometricTemplateGenerator;

// Takes over what the generator hands out in a record.
struct Outputs {
  // Moves the two raw pointers into unique_ptrs and clears them in the input, which leaves one
  // owner for each object and lets the input be used for another call. The iris iso image and the
  // model landmarks and image are not taken over; a test has to look at those in the input itself.
  explicit Outputs(MBTG_InputStruct& inputA)
      : landmarks(inputA.foundLandmarksPtrM), quality(inputA.qualityResultPtrM) {
    inputA.foundLandmarksPtrM = nullptr;
    inputA.qualityResultPtrM = nullptr;
  }
  std::unique_ptr<wtimg::LandmarkList> landmarks;
  std::unique_ptr<wtcva::QualityResultStruct> quality;
};

// Takes the inputs by reference because their pointers are cleared. Element i of the result
// belongs to input i, which the best-shot tests rely on.
std::vector<Outputs> takeOutputs(std::vector<MBTG_InputStruct>& inputsA) {
  std::vector<Outputs> outputs;
  for (MBTG_InputStruct& input : inputsA) outputs.emplace_back(input);
  return outputs;
}

// Common ground for the fingerprint and iris paths. One record collects the templates of a test's
// calls, so tests give their samples different ids to tell them apart. Initialisation is left to
// the tests, since some check what happens without it.
class MultibiometricCreationTest : public testing::Test {
protected:
  // Fills in what a sample needs and leaves the rest at the struct's defaults, among them the
  // quality profile, under which no results are recorded for a fingerprint. The sample id goes
  // into the low half of the 128-bit id, in the same way as algorithmsOf() builds its key. The
  // local record hides the fixture's member of that name.
  MBTG_InputStruct input(wtidy::Modality modalityA, wtidy::Instance instanceA, wtimg::Image* imageA,
                         KQuint64 sampleIdA = 1) {
    MBTG_InputStruct record;
    record.modalityM = modalityA;
    record.instanceM = instanceA;
    record.imagePtrM = imageA;
    record.sampleIdM = KQuint128(0, sampleIdA);
    record.dpiM = 500;
    return record;
  }
  void initIris() { generator.init(wtidy::iris, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 1, 0.0f); }
  void initFinger() { generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 1, 0.0f); }
  // Lists the algorithms of the blocks stored for one sample, in the order of the block map. It
  // walks the keys the record holds and fetches a template only on a match, so an absent sample
  // gives an empty list instead of a lookup that fails. Tests use that empty list to show that no
  // template was made.
  std::vector<wtidy::Algorithm> algorithmsOf(wtidy::Modality modalityA, wtidy::Instance instanceA, KQuint64 sampleA) {
    std::vector<wtidy::Algorithm> algorithms;
    const wtidy::TemplateKey key(modalityA, instanceA, KQuint128(0, sampleA));
    for (const wtidy::TemplateKey& held : record.getTemplateKeys(modalityA, instanceA))
      if (held == key)
        for (const auto& [algorithm, block] : record.getTemplateByKey(key)->templateBlockMap())
          algorithms.push_back(algorithm);
    return algorithms;
  }

  // Sets the smallest image size the texts below quote as \"min:32\". It stands before the
  // generator, whose constructor reads the configuration. The default image of 32 by 40 therefore
  // just passes the size check.
  enroltest::EnrolConfiguration config{32};
  Script script;
  MultibiometricTemplateGenerator generator{7, enroltest::fakeBackends(script)};
  wtidy::IdRecordImp record;
  std::unique_ptr<wtimg::Image> image = greyImage(32, 40);
};

// A table of samples that are refused before a locator gets to work. The generator is set up for
// iris only, so the fingerprint and face rows fail on their modality, while the row with modality
// 5 gets the text for a modality that is not implemented.
TEST_F(MultibiometricCreationTest, PerSampleTextsBeforeAnyLocator) {
  initIris();
  // Each of these two images is one pixel short in one dimension only, so the width and the height
  // check are tested apart: 31 by 40 fails on width, 40 by 31 on height.
  auto narrow = greyImage(31, 40);
  auto low = greyImage(40, 31);
  struct Case {
    MBTG_InputStruct record;
    std::string text;
  };
  std::vector<Case> cases = {
      {input(wtidy::iris, wtidy::irisLeft, narrow.get()), "Input Image to small, width = 31 (min:32"},
      {input(wtidy::iris, wtidy::irisLeft, low.get()), "Input Image to small, height = 31 (min:32"},
      {input(wtidy::iris, wtidy::irisLeft, nullptr), "Input Image missing"},
      {input(wtidy::fingerprint, wtidy::fingerLeftIndex, nullptr), "Input Image missing"},
      {input(static_cast<wtidy::Modality>(5), wtidy::unknownInstance, image.get()), "Template Generation for modality '"},
      {input(wtidy::fingerprint, wtidy::fingerLeftIndex, image.get()),
       "The image descriptor's modality fingerprint is not the template creator's: it was initialised for iris."},
      {input(wtidy::iris, wtidy::faceFrontal, image.get()), "Instance 'faceFrontal' is not valid for modality Iris."},
      {input(wtidy::face, wtidy::faceFrontal, image.get()),
       "The image descriptor's modality face is not the template creator's: it was initialised for iris."},
  };
  for (Case& c : cases) {
    const std::string text = generator.createTemplate(c.record, record);
    EXPECT_THAT(text, StartsWith(c.text));
    Outputs outputs(c.record);
    // A quality object is expected whenever an image was given, even though the sample was
    // refused. For rows without an image nothing is claimed either way.
    if (c.record.imagePtrM != nullptr) {
      EXPECT_NE(nullptr, outputs.quality) << c.text;
    }
  }
  // The row with the unimplemented modality runs a second time to check the end of its text, since
  // the table compares beginnings. The loop has already taken the outputs of the first run, and
  // the temporary Outputs after this line frees those of the second.
  EXPECT_THAT(generator.createTemplate(cases[4].record, record), testing::EndsWith("' is not implemented ."));
  Outputs(cases[4].record);
  EXPECT_EQ(0u, record.nBioRecords());
}

// The limit is inclusive: 32 by 32 equals the minimum in both dimensions and still gives a
// template. Together with the 31-pixel rows above this pins the comparison from both sides.
TEST_F(MultibiometricCreationTest, AnImageOfExactlyTheSmallestSizeIsAccepted) {
  initIris();
  MBTG_InputStruct sample = input(wtidy::iris, wtidy::irisRight, image.get());
  auto square = greyImage(32, 32);
  sample.imagePtrM = square.get();
  EXPECT_EQ("", generator.createTemplate(sample, record));
  Outputs outputs(sample);
  EXPECT_EQ(std::vector<wtidy::Algorithm>{wtidy::cldIrisHalvekSdk}, algorithmsOf(wtidy::iris, wtidy::irisRight, 1));
}

// Without any init() there is no modality to compare the sample with, so the refusal comes from
// the missing locator and not from the modality check of the table above.
TEST_F(MultibiometricCreationTest, NoIrisObjectsBeforeInitialisation) {
  MBTG_InputStruct sample = input(wtidy::iris, wtidy::irisLeft, image.get());
  EXPECT_EQ("Iris locator is not initialized.", generator.createTemplate(sample, record));
  Outputs outputs(sample);
}

TEST_F(MultibiometricCreationTest, TheIrisPathRecordsQualityAndTheIrisLandmarkForEveryAcceptedProfile) {
  initIris();
  // The script has to be filled before createTemplate(), as the fakes answer from it during the
  // call.
  script.irisQuality = {70.0f};
  MBTG_InputStruct sample = input(wtidy::iris, wtidy::irisLeft, image.get(), 9);
  EXPECT_EQ("", generator.createTemplate(sample, record));
  Outputs outputs(sample);
  ASSERT_NE(nullptr, outputs.landmarks);
  ASSERT_EQ(1u, outputs.landmarks->size());
  EXPECT_EQ(2049u, (*outputs.landmarks)[0].type());
  // The point lies outside the 32 by 40 image, so the locator's result is handed on as it is and
  // not clipped to the image size.
  EXPECT_EQ(wtimg::Point2DT<int>(170, 200), (*outputs.landmarks)[0].position());
  EXPECT_EQ(50, (*outputs.landmarks)[0].radius());
  EXPECT_TRUE(outputs.quality->isApplied(static_cast<wtcva::QualityCheckType>(200)));
  // The iso image stays with the input, since Outputs does not take it over. Its width of 8
  // differs from the source's 32, so it is an image of its own and not the one passed in.
  ASSERT_NE(nullptr, sample.irisIsoImagePtrM);
  EXPECT_EQ(8u, sample.irisIsoImagePtrM->width());
  EXPECT_EQ(1u, algorithmsOf(wtidy::iris, wtidy::irisLeft, 9).size());
}

// A text that is not empty does not mean that no template exists. Here the profile is refused,
// landmarks are missing and the quality object is empty, yet the block is in the record. A caller
// that drops the sample because of the text has to remove the template as well.
TEST_F(MultibiometricCreationTest, AnUnsupportedIrisProfileKeepsTheTemplateButRecordsNoQuality) {
  initIris();
  MBTG_InputStruct sample = input(wtidy::iris, wtidy::irisLeft, image.get());
  sample.qualityProfileM = wtcva::qualityProfileAllChecks;
  EXPECT_EQ("QualityProfile 'qualityProfileAllChecks' (3) not supported.", generator.createTemplate(sample, record));
  Outputs outputs(sample);
  EXPECT_TRUE(outputs.quality->qualityResultsM.empty());
  EXPECT_EQ(nullptr, outputs.landmarks);
  EXPECT_EQ(1u, algorithmsOf(wtidy::iris, wtidy::irisLeft, 1).size());
}

// Locating still delivers the landmark to the input; only the step that writes to the record is
// left out.
TEST_F(MultibiometricCreationTest, LocateOnlyMakesNoIrisTemplate) {
  initIris();
  MBTG_InputStruct sample = input(wtidy::iris, wtidy::irisLeft, image.get());
  sample.templateCreationTypeM = wtcva::TemplateCreationTypeLocateOnly;
  EXPECT_EQ("", generator.createTemplate(sample, record));
  Outputs outputs(sample);
  EXPECT_EQ(1u, outputs.landmarks->size());
  EXPECT_EQ(0u, record.nBioRecords());
}

// The sample goes in as a plain left thumb but is stored under fingerLeftThumb, so a lookup with
// the instance that was passed in would find nothing. The default profile still gives a quality
// object, only without results.
TEST_F(MultibiometricCreationTest, APlainLeftThumbBecomesTheLeftThumbAndProfileZeroRecordsNothing) {
  initFinger();
  MBTG_InputStruct sample = input(wtidy::fingerprint, wtidy::fingerPlainLeftThumb, image.get(), 3);
  EXPECT_EQ("", generator.createTemplate(sample, record));
  Outputs outputs(sample);
  EXPECT_TRUE(outputs.quality->qualityResultsM.empty());
  EXPECT_EQ((std::vector<wtidy::Algorithm>{wtidy::rqf, wtidy::rqm}),
            algorithmsOf(wtidy::fingerprint, wtidy::fingerLeftThumb, 3));
  // The caller's image now carries the sample's resolution.
  EXPECT_EQ(500u, image->xResolution());
  EXPECT_EQ(wtimg::unitPerInch, image->unitResolution());
}

// Four requests share one record and use the sample ids 4, 5, 6 and 8, so a template left by an
// earlier request cannot make a later check pass.
TEST_F(MultibiometricCreationTest, FingerprintRequestsAndTheirFailures) {
  initFinger();
  wtidy::Algorithm rqm[] = {wtidy::rqm};
  MBTG_InputStruct requested = input(wtidy::fingerprint, wtidy::fingerRightIndex, image.get(), 4);
  requested.algorithmsPtrM = rqm;
  requested.numberOfAlgorithmsM = 1;
  requested.qualityProfileM = wtcva::qualityProfileFingerChecksA;
  EXPECT_EQ("", generator.createTemplate(requested, record));
  Outputs first(requested);
  EXPECT_TRUE(first.quality->isApplied(wtcva::qualityCheckTypeFingerQualityClass));
  EXPECT_EQ(std::vector<wtidy::Algorithm>{wtidy::rqm}, algorithmsOf(wtidy::fingerprint, wtidy::fingerRightIndex, 4));

  // Copied after the outputs of the first request were taken, so the copy starts with cleared
  // pointers. It keeps the algorithm array but sets the count to 0. That is refused as an invalid
  // argument and does not mean \"use the configured algorithms\", which is what a sample without
  // an array gets.
  MBTG_InputStruct emptyList = requested;
  emptyList.sampleIdM = KQuint128(0, 5);
  emptyList.numberOfAlgorithmsM = 0;
  EXPECT_THAT(generator.createTemplate(emptyList, record),
              StartsWith("kqxcp::Exception caughtInvalid input argument."));
  Outputs second(emptyList);

  MBTG_InputStruct unsupported = input(wtidy::fingerprint, wtidy::fingerRightIndex, image.get(), 6);
  // As on the iris path, an unsupported profile produces a text while the template is kept. No
  // algorithms were requested, so both configured ones give a block.
  unsupported.qualityProfileM = static_cast<wtcva::QualityProfile>(7);
  EXPECT_THAT(generator.createTemplate(unsupported, record), StartsWith("QualityProfile '"));
  Outputs third(unsupported);
  EXPECT_EQ(2u, algorithmsOf(wtidy::fingerprint, wtidy::fingerRightIndex, 6).size());

  // Stays set for the rest of the test, so this failing request has to come last.
  script.failLocation = true;
  MBTG_InputStruct failing = input(wtidy::fingerprint, wtidy::fingerRightIndex, image.get(), 8);
  EXPECT_THAT(generator.createTemplate(failing, record), StartsWith("kqxcp::Exception caughtrequires square pixels."));
  Outputs fourth(failing);
}

// With standard data present a null image is accepted. Profile 7, which gives a text in the test
// above, passes silently here, because without an image the quality step is not reached. The
// expected count of 2 shows that both configured algorithms still make their block.
TEST_F(MultibiometricCreationTest, AStandardTemplateStandsInForTheImageWithoutQuality) {
  initFinger();
  const KQuint8 bytes[] = {1, 2, 3};
  // The sample stores a pointer to this object, so it has to live until createTemplate() has
  // returned.
  wtcva::AuxData standard(static_cast<wtcva::AuxDataEnum>(3), bytes, 3);
  MBTG_InputStruct sample = input(wtidy::fingerprint, wtidy::fingerRightRing, nullptr, 2);
  sample.standardAuxDataPtrM = &standard;
  sample.qualityProfileM = static_cast<wtcva::QualityProfile>(7);
  EXPECT_EQ("", generator.createTemplate(sample, record));
  Outputs outputs(sample);
  EXPECT_EQ(2u, algorithmsOf(wtidy::fingerprint, wtidy::fingerRightRing, 2).size());
}

// Sequential mode returns one text per input at the same index. The second sample has a finger
// instance under the iris modality and fails, and the third is still processed: two of the three
// samples end up in the record.
TEST_F(MultibiometricCreationTest, ASequentialListGoesOnAfterAFailingSample) {
  initIris();
  std::vector<MBTG_InputStruct> inputs = {input(wtidy::iris, wtidy::irisLeft, image.get(), 1),
                                          input(wtidy::iris, wtidy::fingerLeftIndex, image.get(), 2),
                                          input(wtidy::iris, wtidy::irisRight, image.get(), 3)};
  const std::vector<std::string> texts = generator.createTemplateEx(inputs, record, false);
  auto outputs = takeOutputs(inputs);
  ASSERT_EQ(3u, texts.size());
  EXPECT_EQ("", texts[0]);
  EXPECT_EQ("Instance 'fingerLeftIndex' is not valid for modality Iris.", texts[1]);
  EXPECT_EQ("", texts[2]);
  EXPECT_EQ(2u, record.nBioRecords());
}

// One sample of the wrong kind refuses the whole list: the valid iris sample gets the same text as
// the face sample. The refusal comes before any quality object is made, so there are no outputs to
// take over.
TEST_F(MultibiometricCreationTest, BestShotIsForIrisListsOnly) {
  initIris();
  std::vector<MBTG_InputStruct> inputs = {input(wtidy::face, wtidy::faceFrontal, image.get(), 1),
                                          input(wtidy::iris, wtidy::irisLeft, image.get(), 2)};
  EXPECT_EQ(std::vector<std::string>(2, "Bestshot analysis only implemented for iris."),
            generator.createTemplateEx(inputs, record, true));
  EXPECT_EQ(nullptr, inputs[1].qualityResultPtrM);
  EXPECT_EQ(0u, record.nBioRecords());
}

TEST_F(MultibiometricCreationTest, BestShotGroupsByEyeAndMakesOneTemplateFromTheChosenImage) {
  initIris();
  // The index counts within the group of one eye, not within the list. The left group consists of
  // inputs 0 and 2, so index 1 means input 2 with sample id 13.
  script.bestIndex = 1;
  auto left1 = greyImage(40, 40, 0), right = greyImage(40, 40, 1), left2 = greyImage(40, 40, 2);
  std::vector<MBTG_InputStruct> inputs = {input(wtidy::iris, wtidy::irisLeft, left1.get(), 11),
                                          input(wtidy::iris, wtidy::irisRight, right.get(), 12),
                                          input(wtidy::iris, wtidy::irisLeft, left2.get(), 13)};
  const std::vector<std::string> texts = generator.createTemplateEx(inputs, record, true);
  auto outputs = takeOutputs(inputs);
  EXPECT_EQ(std::vector<std::string>(3, ""), texts);
  // One entry of 2 means a single best-shot call that was given the two left images.
  EXPECT_EQ(std::vector<unsigned>{2}, script.imagesPerBestShot);  // the right eye alone goes by quality
  EXPECT_TRUE(algorithmsOf(wtidy::iris, wtidy::irisLeft, 11).empty());
  EXPECT_EQ(1u, algorithmsOf(wtidy::iris, wtidy::irisLeft, 13).size());
  EXPECT_EQ(1u, algorithmsOf(wtidy::iris, wtidy::irisRight, 12).size());
  // Only the chosen sample receives an iso image, whereas landmarks are delivered to all three
  // inputs, as the loop below checks.
  EXPECT_EQ(nullptr, inputs[0].irisIsoImagePtrM);
  EXPECT_NE(nullptr, inputs[2].irisIsoImagePtrM);
  for (const Outputs& output : outputs) {
    ASSERT_NE(nullptr, output.landmarks);
    EXPECT_EQ(1u, output.landmarks->size());
  }
}

// An index of -1 stands for \"no image chosen\". The failure is reported twice per record, as text
// and as errorCodeM, while the quality object and the landmark found before the analysis are kept.
// No image is used as a fallback, so the record stays empty.
TEST_F(MultibiometricCreationTest, BestShotWithoutAnAcceptableImageMarksEveryRecordOfTheGroup) {
  initIris();
  script.bestIndex = -1;
  std::vector<MBTG_InputStruct> inputs = {input(wtidy::iris, wtidy::irisLeft, image.get(), 1),
                                          input(wtidy::iris, wtidy::irisLeft, image.get(), 2)};
  EXPECT_EQ(std::vector<std::string>(2, "Iris best shot analysis failed."),
            generator.createTemplateEx(inputs, record, true));
  auto outputs = takeOutputs(inputs);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(103, inputs[i].errorCodeM);
    EXPECT_NE(nullptr, outputs[i].quality);
    EXPECT_EQ(1u, outputs[i].landmarks->size());
  }
  EXPECT_EQ(0u, record.nBioRecords());
}

// Both modalities are initialised, since the list mixes them. Because it starts with an iris
// sample, it is accepted although two fingerprints follow. The two fingerprint samples share
// image, instance and profile, so their quality is equal and the earlier one, id 2, gets the
// template.
TEST_F(MultibiometricCreationTest, SelectionByOverallQualityKeepsTheFirstOfEqualSamples) {
  initIris();
  generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 1, 0.0f);
  std::vector<MBTG_InputStruct> inputs = {input(wtidy::iris, wtidy::irisLeft, image.get(), 1),
                                          input(wtidy::fingerprint, wtidy::fingerLeftIndex, image.get(), 2),
                                          input(wtidy::fingerprint, wtidy::fingerLeftIndex, image.get(), 3)};
  // The default profile records no results for a fingerprint, so a checking profile is set to give
  // the selection a quality to compare.
  inputs[1].qualityProfileM = inputs[2].qualityProfileM = wtcva::qualityProfileMinChecks;
  EXPECT_EQ(std::vector<std::string>(3, ""), generator.createTemplateEx(inputs, record, true));
  auto outputs = takeOutputs(inputs);
  EXPECT_EQ(2u, algorithmsOf(wtidy::fingerprint, wtidy::fingerLeftIndex, 2).size());
  EXPECT_TRUE(algorithmsOf(wtidy::fingerprint, wtidy::fingerLeftIndex, 3).empty());
}

// The block's algorithm tells export which modality's generator to use, so an iris block fails
// until the iris objects exist and works after initIris(). A template without blocks offers
// nothing to choose by and is refused with an exception.
TEST_F(MultibiometricCreationTest, ExportChoosesTheGeneratorByTheFirstBlocksModality) {
  wtidy::TemplateImp iris;
  iris.addTemplateBlock(enroltest::newBlock(wtidy::cldIrisHalvekSdk, "x"));
  KQuint8* buffer = nullptr;
  int length = 0;
  try {
    generator.exportToVersion(iris, 1, buffer, length);
    FAIL();
  } catch (const kqxcp::Exception& caught) {
    EXPECT_THAT(caught.getMessage(), StartsWith("Iris template creation is not initialized"));
  }
  initIris();
  generator.exportToVersion(iris, 1, buffer, length);
  // The export allocates the buffer and leaves it to the caller, who has to free it with delete[];
  // the array form of unique_ptr does that.
  std::unique_ptr<KQuint8[]> owned(buffer);
  EXPECT_EQ(2, length);
  wtidy::TemplateImp empty;
  EXPECT_ANY_THROW(generator.exportToVersion(empty, 1, buffer, length));
}

// Covers the copy constructor and the assignment to a record that already holds an image. Both
// must give the copy an image of its own; with a shared pointer, two records would claim the same
// object.
TEST_F(MultibiometricCreationTest, ACopiedRecordOwnsItsOwnIsoImage) {
  MBTG_InputStruct sample;
  sample.irisIsoImagePtrM = greyImage(4, 4).release();
  MBTG_InputStruct copy = sample;
  ASSERT_NE(nullptr, copy.irisIsoImagePtrM);
  EXPECT_NE(sample.irisIsoImagePtrM, copy.irisIsoImagePtrM);
  copy = sample;
  EXPECT_NE(sample.irisIsoImagePtrM, copy.irisIsoImagePtrM);
}

}  // namespace

namespace {

// An eye locator stand-in: one face at the given or fixed eyes, with a
// quality report whose resolution check (bit 11) scores 6 and fails when
// failCheckA is set.
class FakeEyeLocator : public wtcva::EyeLocatorBackend {
public:
  // Keeps references to the fixture's list and switches, not copies. A test can therefore flip
  // noFace or failCheck after init() and the next call sees it, but the fixture's members have to
  // outlive this object.
  FakeEyeLocator(std::vector<std::string>& callsA, const bool& noFaceA, const bool& failCheckA)
      : callsM(callsA), noFaceM(noFaceA), failCheckM(failCheckA) {}
  void init(KQuint64, wtcva::TemplateCreationMode) override { callsM.push_back("init"); }
  // Logs the call before it looks at the switch, so a search that finds no face is still visible
  // in the log. The points 1 and 5 are the ones the tests read back as eye centres, for example
  // (10, 20) as leftEyeCenterC.
  void locateEyes(const wtimg::Image&, wtcva::BioDescriptorList& listA, wtcva::QualityProfile) override {
    callsM.push_back("locate");
    // The script's "no face": an empty list.
    if (noFaceM) return;
    wtimg::FacialFeaturePoints eyes;
    eyes.setPoint(1, {10, 20});
    eyes.setPoint(5, {30, 20});
    listA.append(face(eyes, failCheckM).release());
  }
  // Writes the improve switch into the log, as this is the only trace of it: the given eyes are
  // used unchanged in both cases. The \"no face\" switch has no effect here.
  void predefineEyes(const wtimg::Image&, const wtimg::FacialFeaturePoints& eyesA, wtcva::BioDescriptorList& listA,
                     wtcva::QualityProfile, bool improveA) override {
    callsM.push_back(std::string("predefine ") + (improveA ? "improve" : "keep"));
    listA.append(face(eyesA, failCheckM).release());
  }
  wtcva::EyeLocator* eyeLocator() override { return nullptr; }

private:
  // Builds a descriptor that is complete enough for the whole face path: eyes, check report, log
  // values and quality image. The parts are created with new and handed to the setters, and
  // nothing is freed here.
  static std::unique_ptr<wtcva::FaceDescriptor> face(const wtimg::FacialFeaturePoints& eyesA, bool failCheckA) {
    auto descriptor = std::make_unique<wtcva::FaceDescriptor>();
    descriptor->setInstance(wtidy::faceFrontal);
    descriptor->setFfp(new wtimg::FacialFeaturePoints(eyesA));
    auto* applied = new kqegm::ImageQualityCheckBitString(kqegm::fullFrontalC);
    // Marks the check as applied. The tests read it back from the quality results as type 13, with
    // the value 6.
    applied->setBit(kqegm::FfIqcBitPos(11));
    auto* log = new kqegm::ImageQualityCheckLogData(kqegm::fullFrontalC);
    (*log)(19u) = 150;
    descriptor->setImageQualityCheckAppliedBitString(applied);
    // A set bit in this string stands for a failed check, although the setter below speaks of
    // passed ones. With failCheckA false the string stays empty and the tests see the check as
    // passed.
    auto* failed = new kqegm::ImageQualityCheckBitString(kqegm::fullFrontalC);
    if (failCheckA) failed->setBit(kqegm::FfIqcBitPos(11));
    descriptor->setImageQualityCheckPassedBitString(failed);
    descriptor->setImageQualityCheckLogData(log);
    descriptor->setVultanQcheckResult(new kqegm::VultanQcheckResult());
    const unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
    // The width of 3 is what the template test looks for in the copied quality image.
    descriptor->setQualityImage(new wtimg::ByteImage(3, 2, 0, 1, pixels, wtimg::UnitResolution(0), 0, 0));
    descriptor->setValid(true);
    return descriptor;
  }
  std::vector<std::string>& callsM;
  const bool& noFaceM;
  const bool& failCheckM;
};

// A face template generator stand-in: records its calls, adds one hgmRaw
// block of the requested type and, with the model switch on, leaves model
// landmarks and a model image in the descriptor.
class FakeFaceGenerator : public wtcva::FaceGeneratorBackend {
public:
  // Holds the fail switch by reference as well, so one test can run a successful init() first and
  // a failing one later.
  explicit FakeFaceGenerator(std::vector<std::string>& callsA, const bool& failInitA)
      : callsM(callsA), failInitM(failInitA) {}
  void init(KQuint64, wtcva::TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA, unsigned countA,
            float faceParameterA) override {
    // Mode, algorithm count and the first three characters of the face parameter make up the
    // entry: accurate mode, two algorithms and 2.0f give \"generator init 1 2 2.0\". The entry is
    // written before the possible throw, so a failing set-up is logged too.
    callsM.push_back("generator init " + std::to_string(int(modeA)) + " " + std::to_string(countA) + " " +
                     std::to_string(faceParameterA).substr(0, 3));
    if (failInitM) throw kqxcp::Exception("generator init failed", "Fake", 1, "Fake", nullptr, 3);
    // The type stored here is a placeholder for the set-up. A sample's own type replaces it later:
    // algorithms set up as gallery and probe (3) arrive in createFaceTemplate() with 2 when a
    // probe is asked for.
    for (unsigned i = 0; i < countA; ++i) mapM[algorithmsA[i]] = wtcva::TemplateCreationTypeGalleryAndProbe;
  }
  const wtidy::AlgorithmMap& algorithmMap() const override { return mapM; }
  void enableSireIlmImageCreation(bool enableA) override { sireM = enableA; }
  void createFaceTemplate(wtcva::FaceDescriptor& descriptorA, wtidy::IdRecordImp& recordA,
                          const wtidy::AlgorithmMap& requestedA) override {
    std::string call = std::string("create") + (sireM ? " ilm" : "");
    // The map is ordered by algorithm number, so the text does not depend on the order of the
    // request. Two algorithms with type 2 read \"create 5:2 10:2\".
    for (const auto& [algorithm, type] : requestedA) call += " " + std::to_string(algorithm) + ":" + std::to_string(type);
    callsM.push_back(call);
    // The block is hgmRaw whatever was requested, so tests judge the request by the log and not by
    // the stored block.
    wtidy::TemplateBlockImp* block = wtidy::TemplateBlockImp::createTemplateBlock(wtidy::hgmRaw);
    const unsigned char data[2] = {7, 8};
    block->setData(nullptr, 0, data, 2, true);
    // Stores the block under the descriptor's instance and sample id. The template is found under
    // the caller's id only if the generator copied that id into the descriptor before this call.
    recordA.addTemplateBlock(block, wtidy::face, descriptorA.instance(), descriptorA.sampleId());
    if (sireM) {
      descriptorA.setIlmLandmarks({{1, 2}, {3, 4}, {5, 6}});
      const unsigned char pixels[4] = {9, 9, 9, 9};
      descriptorA.setSireIlmImage(new wtimg::ByteImage(2, 2, 0, 1, pixels, wtimg::UnitResolution(0), 0, 0));
    }
  }
  void exportToVersion(const wtidy::TemplateImp&, int versionA, KQuint8*& bufferA, int& sizeA) override {
    // Returns one byte allocated with new[], matching the array form of unique_ptr that the tests
    // use to free it.
    bufferA = new KQuint8[1]{KQuint8(versionA)};
    sizeA = 1;
  }

private:
  std::vector<std::string>& callsM;
  const bool& failInitM;
  wtidy::AlgorithmMap mapM;
  bool sireM = false;
};

class FaceCreationTest : public testing::Test {
protected:
  // Starts from the common fakes and replaces the face parts. The lambdas capture this and build
  // their object when the generator asks for it, so the objects get references to the fixture's
  // own members.
  wtcva::EnrolmentBackends backends() {
    wtcva::EnrolmentBackends made = enroltest::fakeBackends(script);
    made.newEyeLocator = [this] { return std::make_unique<FakeEyeLocator>(calls, noFace, failCheck); };
    made.newFaceGenerator = [this] { return std::make_unique<FakeFaceGenerator>(calls, failGeneratorInit); };
    made.addFaceQualityResults = [](wtcva::QualityResultStruct& resultA, const wtcva::ImageQualityCheckResult& checksA) {
      resultA.addFaceQualityResults(checksA);
    };
    return made;
  }
  // Asks for locating only, the type that stops before the template. Tests that want a template
  // set another type.
  MBTG_InputStruct faceInput(wtcva::QualityProfile profileA) {
    MBTG_InputStruct input;
    input.modalityM = wtidy::face;
    input.instanceM = wtidy::faceFrontal;
    input.imagePtrM = image.get();
    input.qualityProfileM = profileA;
    input.templateCreationTypeM = wtcva::TemplateCreationTypeLocateOnly;
    return input;
  }

  enroltest::EnrolConfiguration config{32};
  Script script;
  std::vector<std::string> calls;
  bool noFace = false;
  bool failCheck = false;
  bool failGeneratorInit = false;
  // backends() is called while the fixture is still being constructed. The script it passes on,
  // and the list and switches its lambdas refer to, are therefore declared above this line.
  MultibiometricTemplateGenerator generator{7, backends()};
  wtidy::IdRecordImp record;
  std::unique_ptr<wtimg::Image> image = greyImage(64, 64);
};

// Walks one generator and one record through the face path: locating, given landmarks, a full
// template, model data and export. The steps build on each other; the export at the end needs the
// template stored under id 77.
TEST_F(FaceCreationTest, LocatesAssessesAndCreatesTheTemplate) {
  const wtidy::Algorithm algorithms[] = {wtidy::hgmRaw, wtidy::sta};
  generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, algorithms, 2, 1, 2.0f);
  // The template generator first (with the face parameter), then the eye locator.
  EXPECT_EQ(calls, (std::vector<std::string>{"generator init 1 2 2.0", "init"}));

  MBTG_InputStruct located = faceInput(wtcva::qualityProfileNuvxA);
  EXPECT_EQ(generator.createTemplate(located, record), "");
  Outputs outputs(located);
  ASSERT_NE(outputs.landmarks, nullptr);
  EXPECT_EQ(outputs.landmarks->landmark(wtimg::Landmark::leftEyeCenterC).position(), (wtimg::Point2DT<int>(10, 20)));
  ASSERT_NE(outputs.quality, nullptr);
  EXPECT_EQ(outputs.quality->getQualityResult(wtcva::QualityCheckType(13)).valueM, 6.0f);
  // Type 4 stops before the template: no block, no quality image.
  EXPECT_EQ(record.nBioRecords(), 0u);
  EXPECT_EQ(outputs.quality->qualityImageM, nullptr);

  // Given landmarks go to predefineEyes with the modification switch.
  wtimg::LandmarkList given;
  // The right eye is put in first on purpose of the lookup: the landmarks are told apart by their
  // type and not by their place in the list.
  given.push_back(wtimg::Landmark(wtimg::Landmark::rightEyeCenterC, {40, 22}));
  given.push_back(wtimg::Landmark(wtimg::Landmark::leftEyeCenterC, {12, 21}));
  MBTG_InputStruct manual = faceInput(wtcva::qualityProfileNoChecks);
  manual.manualLandmarksPtrM = &given;
  EXPECT_EQ(generator.createTemplate(manual, record), "");
  Outputs manualOutputs(manual);
  // Being the last entry, it also shows that locate-only made no call to the template generator
  // afterwards.
  EXPECT_EQ(calls.back(), "predefine keep");
  EXPECT_EQ(manualOutputs.landmarks->landmark(wtimg::Landmark::rightEyeCenterC).position(),
            (wtimg::Point2DT<int>(40, 22)));

  // The configured algorithms with the requested type; the block under the sample id.
  MBTG_InputStruct full = faceInput(wtcva::qualityProfileNuvxA);
  full.templateCreationTypeM = wtcva::TemplateCreationTypeProbe;
  full.sampleIdM = KQuint128(0, 77);
  EXPECT_EQ(generator.createTemplate(full, record), "");
  Outputs fullOutputs(full);
  // Both algorithms come from the init() above, since this sample names none. Their type is the 2
  // of the probe request, not the 3 they were set up with.
  EXPECT_EQ(calls.back(), "create 5:2 10:2");
  EXPECT_NE(record.getTemplateByKey(wtidy::TemplateKey(wtidy::face, wtidy::faceFrontal, KQuint128(0, 77))), nullptr);
  // After the template, profiles 1 to 5 carry an 8-bit copy of the quality image.
  ASSERT_NE(fullOutputs.quality->qualityImageM, nullptr);
  EXPECT_EQ(fullOutputs.quality->qualityImageM->width(), 3u);
  EXPECT_EQ(full.ilmLandmarksPtrM, nullptr);

  // Given algorithms, and the model data on request.
  MBTG_InputStruct withIlm = faceInput(wtcva::qualityProfileNoChecks);
  withIlm.templateCreationTypeM = wtcva::TemplateCreationTypeGalleryAndProbe;
  // lfa was not among the algorithms of the init(), yet the request reaches the generator
  // unchanged and alone. A sample's own list replaces the configured one instead of being merged
  // with it.
  wtidy::Algorithm wanted[] = {wtidy::lfa};
  withIlm.algorithmsPtrM = wanted;
  withIlm.numberOfAlgorithmsM = 1;
  withIlm.ilmDataCreationM = true;
  withIlm.sampleIdM = KQuint128(0, 78);
  EXPECT_EQ(generator.createTemplate(withIlm, record), "");
  Outputs ilmOutputs(withIlm);
  EXPECT_EQ(calls.back(), "create ilm 7:3");
  // Outputs covers landmarks and quality only, so the two model objects need owners of their own
  // here.
  const std::unique_ptr<wtimg::LandmarkList> ilmLandmarks(withIlm.ilmLandmarksPtrM);
  const std::unique_ptr<wtimg::Image> ilmImage(withIlm.ilmImagePtrM);
  ASSERT_NE(ilmLandmarks, nullptr);
  EXPECT_EQ(ilmLandmarks->size(), 3u);
  ASSERT_NE(ilmImage, nullptr);
  EXPECT_EQ(ilmImage->width(), 2u);
  EXPECT_EQ(ilmOutputs.quality->qualityImageM, nullptr) << "profile 0 copies no quality image";

  KQuint8* buffer = nullptr;
  int size = 0;
  generator.exportToVersion(*record.getTemplateByKey(wtidy::TemplateKey(wtidy::face, wtidy::faceFrontal, KQuint128(0, 77))),
                            1, buffer, size);
  const std::unique_ptr<KQuint8[]> owned(buffer);
  EXPECT_EQ(size, 1);
}

// The face path's texts; each leaves what was delivered before it.
TEST_F(FaceCreationTest, FaceTextsAsATable) {
  // Sent before any init(), so the missing eye locator is what gets reported.
  MBTG_InputStruct early = faceInput(wtcva::qualityProfileNoChecks);
  EXPECT_EQ(generator.createTemplate(early, record), "Eye locator is not initialized.");
  Outputs earlyOutputs(early);

  generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 1, 0.0f);
  struct Case {
    const char* name;
    int profile;
    bool noFace;
    const char* text;
    bool landmarks;
  };
  // The last column tells whether landmarks are delivered along with the text. Without a face
  // there are none; with an unsupported profile the eyes were already found and stay available.
  const Case cases[] = {
      {"empty descriptor list", 0, true, "Could not find a face.", false},
      {"profile 6", 6, false, "QualityProfile 'unknown' (6) not supported.", true},
      {"iris profile", 100, false, "QualityProfile 'qualityProfileIrisDefaultChecks' (100) not supported.", true},
  };
  for (const Case& c : cases) {
    noFace = c.noFace;
    MBTG_InputStruct sample = faceInput(wtcva::QualityProfile(c.profile));
    sample.templateCreationTypeM = wtcva::TemplateCreationTypeGalleryAndProbe;
    EXPECT_EQ(generator.createTemplate(sample, record), c.text) << c.name;
    Outputs outputs(sample);
    EXPECT_EQ(outputs.landmarks != nullptr, c.landmarks) << c.name;
  }
  noFace = false;
  // The samples asked for a template, but the face path stops at an unsupported profile. This
  // differs from the iris and fingerprint paths, which keep the template and just report the text.
  EXPECT_EQ(record.nBioRecords(), 0u);

  // Two face threads are refused before anything changes.
  const std::size_t callCount = calls.size();
  EXPECT_THAT([&] { try { generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 2, 0.0f); }
                    catch (const kqxcp::Exception& e) { return std::string(e.getMessage()); } return std::string(); }(),
              HasSubstr("unsupported numberOfThreads: 2. Multiple threads supported for only fingerprint."));
  EXPECT_EQ(calls.size(), callCount);

  // A template generator whose set-up failed is not kept; the eye locator stays.
  failGeneratorInit = true;
  // A working generator from the earlier init() exists at this point. The failed replacement does
  // not bring it back: the next sample gets past the eye locator and then finds no template
  // creator.
  EXPECT_ANY_THROW(generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 1, 0.0f));
  MBTG_InputStruct orphan = faceInput(wtcva::qualityProfileNoChecks);
  orphan.templateCreationTypeM = wtcva::TemplateCreationTypeGalleryAndProbe;
  EXPECT_EQ(generator.createTemplate(orphan, record), "Face template creator is not initialized");
  Outputs orphanOutputs(orphan);
  wtidy::TemplateImp faceTemplateOnly;
  // The face template is made by hand, because without a template creator the generator cannot
  // supply one. Its hgmRaw block is what leads the export to the face branch.
  wtidy::TemplateBlockImp* block = wtidy::TemplateBlockImp::createTemplateBlock(wtidy::hgmRaw);
  const unsigned char data[1] = {1};
  block->setData(nullptr, 0, data, 1, true);
  faceTemplateOnly.addTemplateBlock(block);
  KQuint8* buffer = nullptr;
  int size = 0;
  EXPECT_THAT([&] { try { generator.exportToVersion(faceTemplateOnly, 1, buffer, size); }
                    catch (const kqxcp::Exception& e) { return std::string(e.getMessage()); } return std::string(); }(),
              StartsWith("Face template creation is not initialized"));
}

// Profile 5 counts a check that was not measured as failed. The resolution check passes, but
// exposure and faceness are missing, so the overall value is 0, the sample does not pass and two
// failed checks are listed.
TEST_F(FaceCreationTest, ProfileFiveOverallFromItsThreeChecks) {
  generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 1, 0.0f);
  MBTG_InputStruct input = faceInput(wtcva::qualityProfileNuvxB);
  EXPECT_EQ(generator.createTemplate(input, record), "");
  Outputs outputs(input);
  // Only the resolution check was applied: exposure and faceness are
  // recorded as failed checks that were not measured, each with its reason.
  EXPECT_FALSE(outputs.quality->overallPassedM);
  EXPECT_EQ(outputs.quality->overallQualityM, 0.0f);
  const std::pair<wtcva::QualityCheckType, const char*> notMeasured[] = {
      {wtcva::qualityCheckTypeExposure, "not measured: the profile's checks did not apply it"},
      {wtcva::qualityCheckTypeNuvxFaceness, "not measured: the facelikeness metric needs trained data"}};
  for (const auto& [type, reason] : notMeasured) {
    // Stops the test if the entry is absent, since the lines below read its fields.
    ASSERT_TRUE(outputs.quality->isApplied(type)) << type;
    const auto& result = outputs.quality->getQualityResult(type);
    EXPECT_FALSE(result.passedM);
    EXPECT_EQ(result.valueM, 0.0f);
    ASSERT_EQ(result.rawNamesM.size(), 1u);
    EXPECT_THAT(result.rawNamesM[0], StartsWith(reason));
  }
  EXPECT_EQ(outputs.quality->failedChecksM.size(), 2u);
}

// Runs profiles 1 to 4 with the check passing and then failing, eight samples in all. The returned
// text is empty in both cases: a failed quality check is reported in the quality result, not as an
// error of the creation.
TEST_F(FaceCreationTest, AFailedPortraitCheckFailsTheSampleOfEveryCheckingProfile) {
  generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 1, 0.0f);
  for (const bool fail : {false, true}) {
    // The locator holds a reference to this switch, so one init() serves both rounds.
    failCheck = fail;
    for (int profile = 1; profile <= 4; ++profile) {
      MBTG_InputStruct input = faceInput(wtcva::QualityProfile(profile));
      EXPECT_EQ(generator.createTemplate(input, record), "");
      Outputs outputs(input);
      ASSERT_TRUE(outputs.quality->isApplied(wtcva::QualityCheckType(13)));
      EXPECT_EQ(outputs.quality->getQualityResult(wtcva::QualityCheckType(13)).passedM, !fail) << profile;
      // The measured face values report no error: the failed check alone decides.
      EXPECT_EQ(outputs.quality->overallPassedM, !fail) << "profile " << profile;
    }
  }
}

}  // namespace
