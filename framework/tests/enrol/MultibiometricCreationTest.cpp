// Template creation per sample and per list: the per-sample texts, the
// fingerprint and iris paths, and best-shot selection.
#include "EnrolConfig.h"
#include "EnrolmentFakes.h"

#include "framework/EnrolmentAvailability.h"
#include "framework/IdRecordImp.h"
#include "framework/MultibiometricTemplateGenerator.h"
#include "framework/TemplateImp.h"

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
  explicit Outputs(MBTG_InputStruct& inputA)
      : landmarks(inputA.foundLandmarksPtrM), quality(inputA.qualityResultPtrM) {
    inputA.foundLandmarksPtrM = nullptr;
    inputA.qualityResultPtrM = nullptr;
  }
  std::unique_ptr<wtimg::LandmarkList> landmarks;
  std::unique_ptr<wtcva::QualityResultStruct> quality;
};

std::vector<Outputs> takeOutputs(std::vector<MBTG_InputStruct>& inputsA) {
  std::vector<Outputs> outputs;
  for (MBTG_InputStruct& input : inputsA) outputs.emplace_back(input);
  return outputs;
}

class MultibiometricCreationTest : public testing::Test {
protected:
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
  std::vector<wtidy::Algorithm> algorithmsOf(wtidy::Modality modalityA, wtidy::Instance instanceA, KQuint64 sampleA) {
    std::vector<wtidy::Algorithm> algorithms;
    const wtidy::TemplateKey key(modalityA, instanceA, KQuint128(0, sampleA));
    for (const wtidy::TemplateKey& held : record.getTemplateKeys(modalityA, instanceA))
      if (held == key)
        for (const auto& [algorithm, block] : record.getTemplateByKey(key)->templateBlockMap())
          algorithms.push_back(algorithm);
    return algorithms;
  }

  enroltest::EnrolConfiguration config{32};
  Script script;
  MultibiometricTemplateGenerator generator{7, enroltest::fakeBackends(script)};
  wtidy::IdRecordImp record;
  std::unique_ptr<wtimg::Image> image = greyImage(32, 40);
};

TEST_F(MultibiometricCreationTest, PerSampleTextsBeforeAnyLocator) {
  initIris();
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
      {input(wtidy::fingerprint, wtidy::fingerLeftIndex, image.get()), "Fingerprint locator is not initialized."},
      {input(wtidy::iris, wtidy::faceFrontal, image.get()), "Instance 'faceFrontal' is not valid for modality Iris."},
      {input(wtidy::face, wtidy::faceFrontal, image.get()),
       std::string("kqxcp::Exception caught") + wtcva::faceNotAvailableTextC},
  };
  for (Case& c : cases) {
    const std::string text = generator.createTemplate(c.record, record);
    EXPECT_THAT(text, StartsWith(c.text));
    Outputs outputs(c.record);
    if (c.record.imagePtrM != nullptr) {
      EXPECT_NE(nullptr, outputs.quality) << c.text;
    }
  }
  EXPECT_THAT(generator.createTemplate(cases[4].record, record), testing::EndsWith("' is not implemented ."));
  Outputs(cases[4].record);
  EXPECT_EQ(0u, record.nBioRecords());
}

TEST_F(MultibiometricCreationTest, AnImageOfExactlyTheSmallestSizeIsAccepted) {
  initIris();
  MBTG_InputStruct sample = input(wtidy::iris, wtidy::irisRight, image.get());
  auto square = greyImage(32, 32);
  sample.imagePtrM = square.get();
  EXPECT_EQ("", generator.createTemplate(sample, record));
  Outputs outputs(sample);
  EXPECT_EQ(std::vector<wtidy::Algorithm>{wtidy::cldIrisHalvekSdk}, algorithmsOf(wtidy::iris, wtidy::irisRight, 1));
}

TEST_F(MultibiometricCreationTest, NoIrisObjectsBeforeInitialisation) {
  MBTG_InputStruct sample = input(wtidy::iris, wtidy::irisLeft, image.get());
  EXPECT_EQ("Iris locator is not initialized.", generator.createTemplate(sample, record));
  Outputs outputs(sample);
}

TEST_F(MultibiometricCreationTest, TheIrisPathRecordsQualityAndTheIrisLandmarkForEveryAcceptedProfile) {
  initIris();
  script.irisQuality = {70.0f};
  MBTG_InputStruct sample = input(wtidy::iris, wtidy::irisLeft, image.get(), 9);
  EXPECT_EQ("", generator.createTemplate(sample, record));
  Outputs outputs(sample);
  ASSERT_NE(nullptr, outputs.landmarks);
  ASSERT_EQ(1u, outputs.landmarks->size());
  EXPECT_EQ(2049u, (*outputs.landmarks)[0].type());
  EXPECT_EQ(wtimg::Point2DT<int>(170, 200), (*outputs.landmarks)[0].position());
  EXPECT_EQ(50, (*outputs.landmarks)[0].radius());
  EXPECT_TRUE(outputs.quality->isApplied(static_cast<wtcva::QualityCheckType>(200)));
  ASSERT_NE(nullptr, sample.irisIsoImagePtrM);
  EXPECT_EQ(8u, sample.irisIsoImagePtrM->width());
  EXPECT_EQ(1u, algorithmsOf(wtidy::iris, wtidy::irisLeft, 9).size());
}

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

TEST_F(MultibiometricCreationTest, LocateOnlyMakesNoIrisTemplate) {
  initIris();
  MBTG_InputStruct sample = input(wtidy::iris, wtidy::irisLeft, image.get());
  sample.templateCreationTypeM = wtcva::TemplateCreationTypeLocateOnly;
  EXPECT_EQ("", generator.createTemplate(sample, record));
  Outputs outputs(sample);
  EXPECT_EQ(1u, outputs.landmarks->size());
  EXPECT_EQ(0u, record.nBioRecords());
}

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

  MBTG_InputStruct emptyList = requested;
  emptyList.sampleIdM = KQuint128(0, 5);
  emptyList.numberOfAlgorithmsM = 0;
  EXPECT_THAT(generator.createTemplate(emptyList, record),
              StartsWith("kqxcp::Exception caughtInvalid input argument."));
  Outputs second(emptyList);

  MBTG_InputStruct unsupported = input(wtidy::fingerprint, wtidy::fingerRightIndex, image.get(), 6);
  unsupported.qualityProfileM = static_cast<wtcva::QualityProfile>(7);
  EXPECT_THAT(generator.createTemplate(unsupported, record), StartsWith("QualityProfile '"));
  Outputs third(unsupported);
  EXPECT_EQ(2u, algorithmsOf(wtidy::fingerprint, wtidy::fingerRightIndex, 6).size());

  script.failLocation = true;
  MBTG_InputStruct failing = input(wtidy::fingerprint, wtidy::fingerRightIndex, image.get(), 8);
  EXPECT_THAT(generator.createTemplate(failing, record), StartsWith("kqxcp::Exception caughtrequires square pixels."));
  Outputs fourth(failing);
}

TEST_F(MultibiometricCreationTest, AStandardTemplateStandsInForTheImageWithoutQuality) {
  initFinger();
  const KQuint8 bytes[] = {1, 2, 3};
  wtcva::AuxData standard(static_cast<wtcva::AuxDataEnum>(3), bytes, 3);
  MBTG_InputStruct sample = input(wtidy::fingerprint, wtidy::fingerRightRing, nullptr, 2);
  sample.standardAuxDataPtrM = &standard;
  sample.qualityProfileM = static_cast<wtcva::QualityProfile>(7);
  EXPECT_EQ("", generator.createTemplate(sample, record));
  Outputs outputs(sample);
  EXPECT_EQ(2u, algorithmsOf(wtidy::fingerprint, wtidy::fingerRightRing, 2).size());
}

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
  script.bestIndex = 1;
  auto left1 = greyImage(40, 40, 0), right = greyImage(40, 40, 1), left2 = greyImage(40, 40, 2);
  std::vector<MBTG_InputStruct> inputs = {input(wtidy::iris, wtidy::irisLeft, left1.get(), 11),
                                          input(wtidy::iris, wtidy::irisRight, right.get(), 12),
                                          input(wtidy::iris, wtidy::irisLeft, left2.get(), 13)};
  const std::vector<std::string> texts = generator.createTemplateEx(inputs, record, true);
  auto outputs = takeOutputs(inputs);
  EXPECT_EQ(std::vector<std::string>(3, ""), texts);
  EXPECT_EQ(std::vector<unsigned>{2}, script.imagesPerBestShot);  // the right eye alone goes by quality
  EXPECT_TRUE(algorithmsOf(wtidy::iris, wtidy::irisLeft, 11).empty());
  EXPECT_EQ(1u, algorithmsOf(wtidy::iris, wtidy::irisLeft, 13).size());
  EXPECT_EQ(1u, algorithmsOf(wtidy::iris, wtidy::irisRight, 12).size());
  EXPECT_EQ(nullptr, inputs[0].irisIsoImagePtrM);
  EXPECT_NE(nullptr, inputs[2].irisIsoImagePtrM);
  for (const Outputs& output : outputs) {
    ASSERT_NE(nullptr, output.landmarks);
    EXPECT_EQ(1u, output.landmarks->size());
  }
}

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

TEST_F(MultibiometricCreationTest, SelectionByOverallQualityKeepsTheFirstOfEqualSamples) {
  initIris();
  generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 1, 0.0f);
  std::vector<MBTG_InputStruct> inputs = {input(wtidy::iris, wtidy::irisLeft, image.get(), 1),
                                          input(wtidy::fingerprint, wtidy::fingerLeftIndex, image.get(), 2),
                                          input(wtidy::fingerprint, wtidy::fingerLeftIndex, image.get(), 3)};
  inputs[1].qualityProfileM = inputs[2].qualityProfileM = wtcva::qualityProfileMinChecks;
  EXPECT_EQ(std::vector<std::string>(3, ""), generator.createTemplateEx(inputs, record, true));
  auto outputs = takeOutputs(inputs);
  EXPECT_EQ(2u, algorithmsOf(wtidy::fingerprint, wtidy::fingerLeftIndex, 2).size());
  EXPECT_TRUE(algorithmsOf(wtidy::fingerprint, wtidy::fingerLeftIndex, 3).empty());
}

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
  std::unique_ptr<KQuint8[]> owned(buffer);
  EXPECT_EQ(2, length);
  wtidy::TemplateImp empty;
  EXPECT_ANY_THROW(generator.exportToVersion(empty, 1, buffer, length));
}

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
