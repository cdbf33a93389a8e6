// The locators and template generators that the multibiometric template
// generator sets up per modality, seen through the operations it calls.
// The default set wraps the framework's own classes; tests hand in their
// own to drive the per-sample and parallel paths.
#pragma once

#include "framework/MultibiometricTemplateGenerator.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

namespace kqegm {
// Splits enrolment into a locating step, which fills a BioDescriptorList from an image, and a
// generating step, which turns a descriptor into an IdRecordImp. Each modality has one abstract
// class per step, and a struct of std::functions creates them and carries the quality assessments.
// A caller obtains an object from its factory, calls init, and then works through the interface
// alone. The classes declared ahead here appear only as pointers or references, so an implementer
// has to include their full headers.
class IrisQcheckResult;
}

namespace wtimg {
class FacialFeaturePoints;
}

namespace wtcva {

class EyeLocator;
class FaceDescriptor;
class ImageQualityCheckResult;
class IrisDescriptor;

class FingerprintLocatorBackend {
public:
  // Needed because the factories return unique_ptr to the interface: deletion goes through the
  // base class and must reach the implementer's destructor.
  virtual ~FingerprintLocatorBackend() = default;
  virtual void init(KQuint64 engineIdA, TemplateCreationMode modeA) = 0;
  virtual void locateFingerprints(const wtimg::Image& imageA, BioDescriptorList& listA, bool segmentA,
                                  QualityProfile profileA) = 0;
  // The fingerprints side by side in the image; a locator that cannot tell
  // takes every image for one finger.
  virtual int fingersSideBySide(const wtimg::Image&) { return 1; }
};

class FingerprintGeneratorBackend {
public:
  virtual ~FingerprintGeneratorBackend() = default;
  // algorithmsA and countA describe one array: countA elements must be readable from algorithmsA.
  virtual void init(KQuint64 engineIdA, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA,
                    unsigned countA) = 0;
  virtual const wtidy::AlgorithmMap& algorithmMap() const = 0;
  virtual unsigned getRpbSourceTechnology() const = 0;
  virtual unsigned getRpvAngleSource() const = 0;
  virtual void createTemplate(FingerprintDescriptor& descriptorA, wtidy::IdRecordImp& recordA,
                              const wtidy::AlgorithmMap& requestedA) = 0;
  // Handles a single algorithm, where createTemplate takes a map of requested ones. The dependency
  // records are raw pointers, so the vector itself owns none of them.
  virtual void createTemplateEx(FingerprintDescriptor& descriptorA, wtidy::IdRecordImp& recordA,
                                wtidy::Algorithm algorithmA, TemplateCreationType creationTypeA,
                                std::vector<wtidy::IdRecordImp*>& dependencyRecordsA) = 0;
  // templateTypeA is an int in the interface; the default adapter converts it to the framework's
  // finger template type. The output goes to the caller's stream.
  virtual void convertTemplate(wtidy::IdRecordImp* recordA, wtidy::Instance instanceA, KQuint128 sampleIdA,
                               int templateTypeA, std::ostream& streamA) = 0;
  // Returns its result through bufferA and sizeA, both references to the caller's variables. Since
  // a raw pointer says nothing about ownership, an implementer must follow the same release
  // convention as the framework's generator.
  virtual void exportToVersion(const wtidy::TemplateImp& templateA, int versionA, KQuint8*& bufferA,
                               int& sizeA) = 0;
};

class IrisLocatorBackend {
public:
  virtual ~IrisLocatorBackend() = default;
  // Takes no engine id or mode, unlike the other init operations, so an implementer has to choose
  // any such settings itself.
  virtual void init() = 0;
  virtual void locateIris(const wtimg::Image& imageA, wtidy::Instance instanceA, BioDescriptorList& listA,
                          IrisIsoImageType isoTypeA, bool probeA) = 0;
  // Takes several images for one instance and reports its choice through bestIndexA. The image
  // pointers are raw, so the vector does not own them.
  virtual void locateIrisBestShot(std::vector<wtimg::Image*>& imagesA, wtidy::Instance instanceA,
                                  BioDescriptorList& listA, IrisIsoImageType isoTypeA, bool probeA,
                                  int& bestIndexA) = 0;
};

class IrisGeneratorBackend {
public:
  virtual ~IrisGeneratorBackend() = default;
  virtual void init(KQuint64 engineIdA, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA,
                    unsigned countA) = 0;
  // Has no map of requested algorithms, unlike the fingerprint and face counterparts; algorithms
  // are named only in init.
  virtual void createTemplate(IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA) = 0;
  virtual void createDummyTemplate(IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA) = 0;
  virtual void exportToVersion(const wtidy::TemplateImp& templateA, int versionA, KQuint8*& bufferA,
                               int& lengthA) = 0;
};

class EyeLocatorBackend {
public:
  virtual ~EyeLocatorBackend() = default;
  // Frontal face finding on the generator's engine.
  virtual void init(KQuint64 engineIdA, TemplateCreationMode modeA) = 0;
  virtual void locateEyes(const wtimg::Image& imageA, BioDescriptorList& listA, QualityProfile profileA) = 0;
  // Starts from eye positions the caller already has, where locateEyes must search for them.
  // improveA asks for the positions to be refined rather than only checked.
  virtual void predefineEyes(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& eyesA,
                             BioDescriptorList& listA, QualityProfile profileA, bool improveA) = 0;
  // The eye locator itself; null for stand-ins without one.
  virtual EyeLocator* eyeLocator() = 0;
};

class FaceGeneratorBackend {
public:
  virtual ~FaceGeneratorBackend() = default;
  // Differs from the other generators' init by the extra float, which the default adapter forwards
  // unchanged.
  virtual void init(KQuint64 engineIdA, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA,
                    unsigned countA, float faceParameterA) = 0;
  virtual const wtidy::AlgorithmMap& algorithmMap() const = 0;
  virtual void enableSireIlmImageCreation(bool enableA) = 0;
  virtual void createFaceTemplate(FaceDescriptor& descriptorA, wtidy::IdRecordImp& recordA,
                                  const wtidy::AlgorithmMap& requestedA) = 0;
  virtual void exportToVersion(const wtidy::TemplateImp& templateA, int versionA, KQuint8*& bufferA,
                               int& sizeA) = 0;
};

// A copyable set of callables, with one factory per interface. Every factory call yields an object
// the caller owns alone, so separate workers can each create their own. Members start empty, and
// calling an empty one throws std::bad_function_call, so a hand-made set must fill each member its
// paths will use.
struct EnrolmentBackends {
  std::function<std::unique_ptr<FingerprintLocatorBackend>()> newFingerprintLocator;
  std::function<std::unique_ptr<FingerprintGeneratorBackend>()> newFingerprintGenerator;
  std::function<std::unique_ptr<IrisLocatorBackend>()> newIrisLocator;
  std::function<std::unique_ptr<IrisGeneratorBackend>()> newIrisGenerator;
  std::function<std::unique_ptr<EyeLocatorBackend>()> newEyeLocator;
  std::function<std::unique_ptr<FaceGeneratorBackend>()> newFaceGenerator;
  // The quality assessments of face, iris and fingerprint samples.
  std::function<void(QualityResultStruct&, const ImageQualityCheckResult&)> addFaceQualityResults;
  // Takes a pointer where the face assessment takes a reference, so the type allows null and a
  // replacement should expect it.
  std::function<void(QualityResultStruct&, const kqegm::IrisQcheckResult*)> addIrisQualityResults;
  std::function<void(QualityResultStruct&, const FingerprintDescriptor*, QualityProfile)> addFingerQualityResults;
};

// The framework's own locators, generators and quality assessments.
EnrolmentBackends defaultEnrolmentBackends();

}  // namespace wtcva
