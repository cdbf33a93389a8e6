#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "IdRecordStruct.h"
#include "ImageStruct.h"
#include "InitOutcome.h"
#include "LandmarkListStruct.h"
#include "MultipassConfigStruct.h"
#include "PipelineRecordChecks.h"
#include "ResultListStruct.h"

#include "framework/ResultTree.h"
#include "framework/ScoreVisualization.h"
#include "framework/TemplateMatcherMultipass.h"

#include <memory>
#include <string>
#include <vector>

namespace cvb {

// A 1:1 comparer: a multipass matcher without a gallery, used for its
// pipeline only. No in-use guard. Its calls need a pipeline that
// cvbVerifierInit set up.
struct VerifierStruct : BaseStruct {
  static constexpr const char* kindNameC = "VerifierStruct";

  std::unique_ptr<wtcva::TemplateMatcherMultipass> matcherPtrM = std::make_unique<wtcva::TemplateMatcherMultipass>();
  InitOutcome initM{"verifier", "cvbVerifierInit"};

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!matcherPtrM) failConsistency("Internal template matcher pointer is null.");
  }
};

}  // namespace cvb

namespace cvb {
namespace {

// The record's first frontal-face sample id, refused with the record's own
// text when the record cannot say.
std::uint64_t firstFaceSample(CvbIdRecordHandle recordA, const std::string& prefixA) {
  int count = 0;
  std::uint64_t sample = 0;
  if (!cvbIdRecordGetNumberOfSamples(recordA, 1, 11, &count) ||
      (count > 0 && !cvbIdRecordGetSampleIdByIndex(recordA, 1, 11, 0, &sample))) {
    int code = 0;
    const char* text = nullptr;
    cvbGetLastError(recordA, &code, &text);
    refuse(1, prefixA + (text != nullptr ? text : ""));
  }
  if (count <= 0) refuse(1, prefixA + "Record contains no samples.");
  return sample;
}

void requireAlgorithms(CvbIdRecordHandle recordA, const int* algorithmsA, int countA, const std::string& prefixA,
                       const std::string& missingA) {
  const std::uint64_t sample = firstFaceSample(recordA, prefixA);
  for (int i = 0; i < countA; ++i) {
    bool exists = false;
    if (!cvbIdRecordExistAlgorithmOfSampleId(recordA, 1, 11, sample, algorithmsA[i], &exists))
      refuse(1, prefixA + "Cannot determine existence of required algorithms.");
    if (exists) continue;
    const char* name = nullptr;
    const std::string text = CvbAlgorithm2Text(algorithmsA[i], &name) && name != nullptr
                                 ? std::string(name)
                                 : "Cannot translate algorithm value '" + std::to_string(algorithmsA[i]) +
                                       "' to string.";
    refuse(1, missingA + text + "'.");
  }
}

}  // namespace
}  // namespace cvb

using cvb::VerifierStruct;

extern "C" {

bool cvbDestroyVerifier(CvbVerifierHandle* variableA) {
  return cvb::destroyOfKind<VerifierStruct>(reinterpret_cast<void**>(variableA));
}

CvbVerifierHandle cvbCreateVerifier(void) {
  return cvb::toC<CvbVerifier>(cvb::createInFrame<VerifierStruct>([](VerifierStruct&) {}));
}

bool cvbVerifierInit(CvbVerifierHandle verifierA, const char* pipelineA) {
  return cvb::runFrame<VerifierStruct>(verifierA, [&](VerifierStruct& verifier) {
    verifier.modify();
    verifier.resetErrorAndCheckConsistency();
    verifier.initM.run(
        verifier,
        [&] {
          cvb::requireArgument(pipelineA, "pipeline name");
          auto& matcher = *verifier.matcherPtrM;
          matcher.init(nullptr, nullptr, 0, true);
          matcher.addMatchingPipeline(pipelineA);
          matcher.clear();
          matcher.clearTemplateDataFolder();
        },
        [&] { verifier.matcherPtrM = std::make_unique<wtcva::TemplateMatcherMultipass>(); });
  });
}

bool cvbVerifierVerify(CvbVerifierHandle verifierA, CvbIdRecordHandle probeA, CvbIdRecordHandle referenceA,
                       CvbResultListHandle resultsA) {
  return cvb::runFrame<VerifierStruct>(verifierA, [&](VerifierStruct& verifier) {
    verifier.resetErrorAndCheckConsistency();
    auto& probe = cvb::checkedArgument<cvb::IdRecordStruct>(probeA, "probe IdRecord");
    auto& reference = cvb::checkedArgument<cvb::IdRecordStruct>(referenceA, "reference IdRecord");
    auto& results = cvb::checkedArgument<cvb::TemplateMatcherResultStruct>(resultsA, "result list");
    verifier.initM.require(200);
    const wtcva::MultipassConfig config = verifier.matcherPtrM->getMultipassConfig();
    cvb::requireComparableRecord(config, *probe.idRecordPtrM, cvb::RecordRole::probe, "probe");
    cvb::requireComparableRecord(config, *reference.idRecordPtrM, cvb::RecordRole::reference, "reference");
    const wtidy::ResultIdRecord result =
        verifier.matcherPtrM->verify(probe.idRecordPtrM.get(), reference.idRecordPtrM.get(), nullptr);
    results.resultListPtrM->clear();
    results.resultListPtrM->push_back(result);
  });
}

bool cvbVerifierGetConfiguration(CvbVerifierHandle verifierA, CvbTemplateMatcherConfigurationHandle* configA) {
  if (configA != nullptr) cvb::releaseVariable(reinterpret_cast<void**>(configA));
  return cvb::runFrame<VerifierStruct>(verifierA, [&](VerifierStruct& verifier) {
    verifier.resetErrorAndCheckConsistency();
    verifier.initM.require(200);
    cvb::requireArgument(configA, "configuration variable");
    cvb::handOutConfigurationCopy(verifier.matcherPtrM->getMultipassConfig(), reinterpret_cast<void**>(configA));
  });
}

bool cvbVerifierScoreVisualization(CvbVerifierHandle verifierA, CvbIdRecordHandle probeA, CvbIdRecordHandle galleryA,
                                   const int* algorithmsA, int countA, CvbLandmarkListHandle landmarksA, int sizeA,
                                   CvbImageHandle* imagesA, CvbResultListHandle resultsA) {
  return cvb::runFrame<VerifierStruct>(verifierA, [&](VerifierStruct& verifier) {
    verifier.resetErrorAndCheckConsistency();
    auto& probe = cvb::checkedArgument<cvb::IdRecordStruct>(probeA, "probe IdRecord");
    auto& gallery = cvb::checkedArgument<cvb::IdRecordStruct>(galleryA, "gallery IdRecord");
    auto& results = cvb::checkedArgument<cvb::TemplateMatcherResultStruct>(resultsA, "result list");
    auto& landmarks = cvb::checkedArgument<cvb::LandmarkListStruct>(landmarksA, "landmark list");
    if (landmarks.landmarkListPtrM->size() == 0) cvb::refuse(2, "Invalid Handle: landmark list is empty.");
    if (algorithmsA == nullptr || countA <= 0) cvb::refuse(1, "Algorithm parameters invalid.");
    if (imagesA == nullptr) cvb::refuse(1, "param VisualizationImageArray invalid.");
    std::vector<cvb::ImageStruct*> images;
    for (int i = 0; i < countA; ++i) {
      if (imagesA[i] == nullptr) cvb::refuse(1, "param VisualizationImageArray invalid.");
      auto& image = cvb::argumentHandle<cvb::ImageStruct>(imagesA[i], "visualization image");
      image.resetError();
      image.modify();
      images.push_back(&image);
    }
    cvb::requireAlgorithms(probeA, algorithmsA, countA, "Incoming probe record invalid: ",
                           "At least one required algorithm does not exist in probe record: '");
    cvb::requireAlgorithms(galleryA, algorithmsA, countA, "Incoming gallery record invalid: ",
                           "At least one required algorithm does not exist in gallery record: '");
    verifier.initM.require(200);
    const wtidy::ResultIdRecord result =
        verifier.matcherPtrM->verify(probe.idRecordPtrM.get(), gallery.idRecordPtrM.get(), nullptr);
    results.resultListPtrM->clear();
    results.resultListPtrM->push_back(result);

    std::vector<wtidy::Algorithm> algorithms;
    for (int i = 0; i < countA; ++i) algorithms.push_back(static_cast<wtidy::Algorithm>(algorithmsA[i]));
    std::vector<wtimg::Image*> rendered;
    std::vector<std::unique_ptr<wtimg::Image>> owned;
    try {
      wtcva::createScoreVisualizationData(probe.idRecordPtrM.get(), gallery.idRecordPtrM.get(), algorithms.data(),
                                          countA, landmarks.landmarkListPtrM.get(), sizeA, rendered);
    } catch (...) {
      for (wtimg::Image* image : rendered) delete image;
      throw;
    }
    for (wtimg::Image* image : rendered) owned.emplace_back(image);
    // Fewer images than handles: the first handles take them in order, the rest stay as they were.
    for (std::size_t j = 0; j < owned.size() && j < images.size(); ++j) images[j]->imagePtrM = std::move(owned[j]);
  });
}

}  // extern "C"
