// The framework's own locators, template generators and quality assessments
// behind the multibiometric template generator.
#include "enrol/EnrolmentBackends.h"

#include "framework/FingerprintLocator.h"
#include "framework/IrisLocator.h"
#include "framework/IrisTemplateGenerator.h"

namespace wtcva {
namespace {

class FingerprintLocatorAdapter : public FingerprintLocatorBackend {
public:
  void init(KQuint64 engineIdA, TemplateCreationMode modeA) override { locatorM.init(engineIdA, modeA); }
  void locateFingerprints(const wtimg::Image& imageA, BioDescriptorList& listA, bool segmentA,
                          QualityProfile profileA) override {
    locatorM.locateFingerprints(imageA, listA, segmentA, profileA);
  }

private:
  FingerprintLocator locatorM;
};

class IrisLocatorAdapter : public IrisLocatorBackend {
public:
  void init() override { locatorM.init(nullptr, nullptr, 0); }
  void locateIris(const wtimg::Image& imageA, wtidy::Instance instanceA, BioDescriptorList& listA,
                  IrisIsoImageType isoTypeA, bool probeA) override {
    locatorM.locateIris(imageA, instanceA, listA, isoTypeA, probeA);
  }
  void locateIrisBestShot(std::vector<wtimg::Image*>& imagesA, wtidy::Instance instanceA, BioDescriptorList& listA,
                          IrisIsoImageType isoTypeA, bool probeA, int& bestIndexA) override {
    locatorM.locateIrisBestShot(imagesA, instanceA, listA, isoTypeA, probeA, bestIndexA);
  }

private:
  IrisLocator locatorM;
};

class IrisGeneratorAdapter : public IrisGeneratorBackend {
public:
  void init(KQuint64 engineIdA, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA,
            unsigned countA) override {
    generatorM.init(engineIdA, modeA, algorithmsA, countA);
  }
  void createTemplate(IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA) override {
    generatorM.createTemplate(descriptorA, recordA);
  }
  void createDummyTemplate(IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA) override {
    IrisTemplateGenerator::createDummyTemplate(descriptorA, recordA);
  }
  void exportToVersion(const wtidy::TemplateImp& templateA, int versionA, KQuint8*& bufferA, int& lengthA) override {
    generatorM.exportToVersion(templateA, versionA, bufferA, lengthA);
  }

private:
  IrisTemplateGenerator generatorM;
};

}  // namespace

EnrolmentBackends defaultEnrolmentBackends() {
  EnrolmentBackends backends;
  backends.newFingerprintLocator = [] { return std::make_unique<FingerprintLocatorAdapter>(); };
  backends.newIrisLocator = [] { return std::make_unique<IrisLocatorAdapter>(); };
  backends.newIrisGenerator = [] { return std::make_unique<IrisGeneratorAdapter>(); };
  backends.addIrisQualityResults = [](QualityResultStruct& resultA, const kqegm::IrisQcheckResult* irisA) {
    resultA.addIrisQualityResults(irisA);
  };
  backends.addFingerQualityResults = [](QualityResultStruct& resultA, const FingerprintDescriptor* descriptorA,
                                        QualityProfile profileA) {
    resultA.addFingerQualityResults(descriptorA, profileA);
  };
  return backends;
}

}  // namespace wtcva
