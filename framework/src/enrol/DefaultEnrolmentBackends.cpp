// The framework's own locators, template generators and quality assessments
// behind the multibiometric template generator.
#include "enrol/EnrolmentBackends.h"

#include "EGM/ImageQualityCheckResult.h"
#include "framework/EyeLocator.h"
#include "framework/TemplateGenerator.h"
#include "framework/FingerprintLocator.h"
#include "framework/FingerprintTemplateGenerator.h"
#include "framework/IrisLocator.h"
#include "framework/IrisTemplateGenerator.h"

namespace wtcva {
namespace {

// Connects the abstract backend interfaces to the framework's concrete locators and generators.
// Each adapter holds one framework object by value and forwards calls to it, supplying arguments
// the interface leaves out and converting plain ints where the framework wants its own type.
// Results come back through the caller's lists, records and reference parameters, so the adapters
// keep no state besides the wrapped object. A factory function at the end hands out the adapters
// as interface pointers and adds the quality assessments as small forwarding lambdas.
class FingerprintLocatorAdapter : public FingerprintLocatorBackend {
public:
  void init(KQuint64 engineIdA, TemplateCreationMode modeA) override { locatorM.init(engineIdA, modeA); }
  void locateFingerprints(const wtimg::Image& imageA, BioDescriptorList& listA, bool segmentA,
                          QualityProfile profileA) override {
    locatorM.locateFingerprints(imageA, listA, segmentA, profileA);
  }
  // Replaces the interface's fallback answer of 1 with the locator's own count.
  int fingersSideBySide(const wtimg::Image& imageA) override { return locatorM.fingersSideBySide(imageA); }

private:
  FingerprintLocator locatorM;
};

class FingerprintGeneratorAdapter : public FingerprintGeneratorBackend {
public:
  void init(KQuint64 engineIdA, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA,
            unsigned countA) override {
    generatorM.init(engineIdA, modeA, algorithmsA, countA);
  }
  // Passes on the generator's reference without copying the map, so treat it as valid no longer
  // than this adapter.
  const wtidy::AlgorithmMap& algorithmMap() const override { return generatorM.algorithmMap(); }
  unsigned getRpbSourceTechnology() const override { return generatorM.getRpbSourceTechnology(); }
  unsigned getRpvAngleSource() const override { return generatorM.getRpvAngleSource(); }
  void createTemplate(FingerprintDescriptor& descriptorA, wtidy::IdRecordImp& recordA,
                      const wtidy::AlgorithmMap& requestedA) override {
    generatorM.createTemplate(descriptorA, recordA, requestedA);
  }
  void createTemplateEx(FingerprintDescriptor& descriptorA, wtidy::IdRecordImp& recordA, wtidy::Algorithm algorithmA,
                        TemplateCreationType creationTypeA,
                        std::vector<wtidy::IdRecordImp*>& dependencyRecordsA) override {
    generatorM.createTemplateEx(descriptorA, recordA, algorithmA, creationTypeA, dependencyRecordsA);
  }
  // The interface carries the template type as an int; it becomes a wtidy::FingerTemplateType only
  // here, with no range check, so callers must pass a number that type defines.
  void convertTemplate(wtidy::IdRecordImp* recordA, wtidy::Instance instanceA, KQuint128 sampleIdA, int templateTypeA,
                       std::ostream& streamA) override {
    generatorM.convertTemplate(recordA, instanceA, sampleIdA, wtidy::FingerTemplateType(templateTypeA), streamA);
  }
  // bufferA and sizeA are the caller's own variables, bound by reference down to the generator,
  // which sets them directly. The adapter neither allocates nor frees the buffer.
  void exportToVersion(const wtidy::TemplateImp& templateA, int versionA, KQuint8*& bufferA, int& sizeA) override {
    generatorM.exportToVersion(templateA, CvaVersion(versionA), bufferA, sizeA);
  }

private:
  FingerprintTemplateGenerator generatorM;
};

class IrisLocatorAdapter : public IrisLocatorBackend {
public:
  // The interface's init has no parameters, so what IrisLocator::init wants is fixed here, and
  // each iris locator made this way starts with the same arguments.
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

class EyeLocatorAdapter : public EyeLocatorBackend {
public:
  // The two null pointers and the true flag are fixed here; only the engine id and the mode vary
  // between callers.
  void init(KQuint64 engineIdA, TemplateCreationMode modeA) override {
    locatorM.init(nullptr, nullptr, engineIdA, true, modeA);
  }
  // Passes no depth image and a face limit of 0, which EyeLocator::locateEyes raises to 1. That
  // selects the single-face search, with at most min(3 * 1, 100) = 3 hypotheses from detector type
  // 1, and the list ends with one entry at most. If no face is found that entry is an invalid
  // descriptor; if preprocessing rejects the image the list stays empty, so callers must handle
  // both.
  void locateEyes(const wtimg::Image& imageA, BioDescriptorList& listA, QualityProfile profileA) override {
    locatorM.locateEyes(imageA, listA, profileA, nullptr, 0);
  }
  // The eyes may come in either order, since the locator swaps them when the right one has the
  // smaller x. improveA takes effect only if the locator's own improvement setting is on too;
  // otherwise the given positions are checked and kept. A failed check gives an invalid
  // descriptor, a rejected image an empty list.
  void predefineEyes(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& eyesA, BioDescriptorList& listA,
                     QualityProfile profileA, bool improveA) override {
    locatorM.predefineEyes(imageA, eyesA, listA, profileA, improveA, nullptr);
  }
  // Points at the member, so the adapter keeps ownership and the pointer dies with it. Calls made
  // through it act on the same state that locateEyes and predefineEyes use.
  EyeLocator* eyeLocator() override { return &locatorM; }

private:
  EyeLocator locatorM;
};

class FaceGeneratorAdapter : public FaceGeneratorBackend {
public:
  // The generator's first argument is fixed as null here; the rest is forwarded in the same order.
  void init(KQuint64 engineIdA, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA, unsigned countA,
            float faceParameterA) override {
    generatorM.init(nullptr, engineIdA, modeA, algorithmsA, countA, faceParameterA);
  }
  const wtidy::AlgorithmMap& algorithmMap() const override { return generatorM.algorithmMap(); }
  void enableSireIlmImageCreation(bool enableA) override { generatorM.enableSireIlmImageCreation(enableA); }
  void createFaceTemplate(FaceDescriptor& descriptorA, wtidy::IdRecordImp& recordA,
                          const wtidy::AlgorithmMap& requestedA) override {
    generatorM.createFaceTemplate(descriptorA, recordA, requestedA);
  }
  // Unlike the fingerprint adapter, this one hands versionA on as a plain int.
  void exportToVersion(const wtidy::TemplateImp& templateA, int versionA, KQuint8*& bufferA, int& sizeA) override {
    generatorM.exportToVersion(templateA, versionA, bufferA, sizeA);
  }

private:
  TemplateGenerator generatorM;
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
  // A static function of IrisTemplateGenerator, so generatorM takes no part and nothing given to
  // init is passed along.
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

// Sets every member of the struct. A std::function left empty throws std::bad_function_call when
// called, so a member added to EnrolmentBackends needs its assignment here as well.
EnrolmentBackends defaultEnrolmentBackends() {
  EnrolmentBackends backends;
  // Each call makes a fresh adapter, and the unique_ptr converts to one of the interface type on
  // return. The factories don't call init; that is left to whoever receives the object.
  backends.newFingerprintLocator = [] { return std::make_unique<FingerprintLocatorAdapter>(); };
  backends.newFingerprintGenerator = [] { return std::make_unique<FingerprintGeneratorAdapter>(); };
  backends.newIrisLocator = [] { return std::make_unique<IrisLocatorAdapter>(); };
  backends.newEyeLocator = [] { return std::make_unique<EyeLocatorAdapter>(); };
  backends.newFaceGenerator = [] { return std::make_unique<FaceGeneratorAdapter>(); };
  // The quality lambdas capture nothing, so copies of the struct share no state through them.
  backends.addFaceQualityResults = [](QualityResultStruct& resultA, const ImageQualityCheckResult& checksA) {
    resultA.addFaceQualityResults(checksA);
  };
  backends.newIrisGenerator = [] { return std::make_unique<IrisGeneratorAdapter>(); };
  // The pointer is forwarded as it comes, with no null check at this level.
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
