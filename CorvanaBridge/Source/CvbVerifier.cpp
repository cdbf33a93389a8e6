#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "IdRecordStruct.h"
#include "MultipassConfigStruct.h"
#include "ResultListStruct.h"

#include "framework/ResultTree.h"
#include "framework/TemplateMatcherMultipass.h"

#include <memory>

namespace cvb {

// A 1:1 comparer: a multipass matcher without a gallery, used for its
// pipeline only. No in-use guard.
struct VerifierStruct : BaseStruct {
  static constexpr const char* kindNameC = "VerifierStruct";

  std::unique_ptr<wtcva::TemplateMatcherMultipass> matcherPtrM = std::make_unique<wtcva::TemplateMatcherMultipass>();

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!matcherPtrM) failConsistency("Internal template matcher pointer is null.");
  }
};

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
    cvb::requireArgument(pipelineA, "pipeline name");
    auto& matcher = *verifier.matcherPtrM;
    matcher.init(nullptr, nullptr, 0, true);
    matcher.addMatchingPipeline(pipelineA);
    matcher.clear();
    matcher.clearTemplateDataFolder();
  });
}

bool cvbVerifierVerify(CvbVerifierHandle verifierA, CvbIdRecordHandle probeA, CvbIdRecordHandle referenceA,
                       CvbResultListHandle resultsA) {
  return cvb::runFrame<VerifierStruct>(verifierA, [&](VerifierStruct& verifier) {
    verifier.resetErrorAndCheckConsistency();
    auto& probe = cvb::checkedArgument<cvb::IdRecordStruct>(probeA, "probe IdRecord");
    auto& reference = cvb::checkedArgument<cvb::IdRecordStruct>(referenceA, "reference IdRecord");
    auto& results = cvb::checkedArgument<cvb::TemplateMatcherResultStruct>(resultsA, "result list");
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
    cvb::requireArgument(configA, "configuration variable");
    cvb::handOutConfigurationCopy(verifier.matcherPtrM->getMultipassConfig(), reinterpret_cast<void**>(configA));
  });
}

}  // extern "C"
