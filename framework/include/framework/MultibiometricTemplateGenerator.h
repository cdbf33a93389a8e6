// The one object through which the flat C interface turns images of any
// modality into templates: per modality it sets up locators and template
// generators (explicitly or from a section of the template-generation XML
// file), and per sample it locates, assesses quality, makes templates into
// an identity record and reports one text per sample (empty on success).
//
// One generator serves one calling thread at a time and takes no lock of its
// own; only the parallel fingerprint path runs worker threads, each with its
// own fingerprint template generator, and returns after they have finished.
// Not copyable (it owns its locators and generators).
#pragma once

#include "core/KQtypes.h"
#include "core/RWLock.h"
#include "framework/KQuint128.h"
#include "framework/Quality.h"
#include "framework/TemplateCreationMode.h"
#include "framework/Types.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace wtimg {
class Image;
class LandmarkList;
}  // namespace wtimg

namespace wtidy {
class IdRecordImp;
class TemplateImp;
}  // namespace wtidy

namespace wtcva {

// The ISO image type wanted from the iris module (iris/IrisIsoImageType.h).
enum IrisIsoImageType : int;

class AuxData;
class EyeLocator;
class EyeLocatorBackend;
class FaceGeneratorBackend;
class FingerprintDescriptor;
class BioDescriptorList;
struct EnrolmentBackends;
class FingerprintLocatorBackend;
class FingerprintGeneratorBackend;
class IrisLocatorBackend;
class IrisGeneratorBackend;

// Template creation type 4 of an input record: locate and assess, no template.
inline constexpr TemplateCreationType TemplateCreationTypeLocateOnly = static_cast<TemplateCreationType>(4);

// One sample's request and results. Pointers marked borrowed are neither
// copied nor released by the record; the out members are new objects that
// the caller takes over, except irisIsoImagePtrM, which the record owns (a
// copy of the record gets its own copy of that image).
struct MBTG_InputStruct {
  wtimg::Image* imagePtrM = nullptr;  // borrowed; null for standard template data only
  wtidy::Modality modalityM = wtidy::unknownModality;
  wtidy::Instance instanceM = wtidy::unknownInstance;
  wtimg::LandmarkList* manualLandmarksPtrM = nullptr;  // borrowed
  bool enableLandmarkModificationM = false;
  wtimg::LandmarkList* foundLandmarksPtrM = nullptr;  // out, taken over by the caller
  wtidy::Algorithm* algorithmsPtrM = nullptr;         // borrowed; null: configured algorithms
  unsigned numberOfAlgorithmsM = 0;
  TemplateCreationType templateCreationTypeM = TemplateCreationTypeGalleryAndProbe;
  KQuint128 sampleIdM;
  bool ilmDataCreationM = false;
  wtimg::LandmarkList* ilmLandmarksPtrM = nullptr;  // out
  wtimg::Image* ilmImagePtrM = nullptr;             // out
  wtidy::FingerImpressionType impressionTypeM = wtidy::latentImpression;
  int dpiM = 0;
  KQuint8 maxMinutiaCountM = 250;
  KQint16 rotationAngleM = 0;
  KQint32 rotationAngleConfidenceM = 0;
  KQuint8 rotationToleranceM = 181;
  bool youthFlagM = false;
  QualityProfile qualityProfileM = qualityProfileNoChecks;
  QualityResultStruct* qualityResultPtrM = nullptr;  // out
  AuxData* rqmAuxDataPtrM = nullptr;                 // borrowed
  AuxData* standardAuxDataPtrM = nullptr;            // borrowed
  IrisIsoImageType irisIsoImageTypeM = static_cast<IrisIsoImageType>(0);
  wtimg::Image* irisIsoImagePtrM = nullptr;  // out, owned by the record
  int errorCodeM = 0;

  MBTG_InputStruct() = default;
  MBTG_InputStruct(const MBTG_InputStruct& otherA);
  MBTG_InputStruct& operator=(const MBTG_InputStruct& otherA);
  ~MBTG_InputStruct();
};

// One template of one algorithm for one finger on the parallel path.
struct TemplateCreationTask {
  enum Status { pending = 0, running = 1, done = 2, failed = 3 };

  wtidy::Algorithm algorithmM = wtidy::unknownAlgorithm;
  FingerprintDescriptor* descriptorPtrM = nullptr;  // borrowed
  TemplateCreationType creationTypeM = TemplateCreationTypeGalleryAndProbe;
  wtidy::IdRecordImp* idRecordPtrM = nullptr;  // owned by the call's collect step
  std::vector<TemplateCreationTask*> dependenciesM;
  int statusM = pending;  // only under lockM
  std::string messageM;
  bool requestedM = false;
  mutable wtsys::RWLock lockM;

  TemplateCreationTask() = default;
  TemplateCreationTask(const TemplateCreationTask&) = delete;
  TemplateCreationTask& operator=(const TemplateCreationTask&) = delete;
  virtual ~TemplateCreationTask() = default;
  // Same algorithm and creation type and, when otherA has a descriptor, one
  // with the same sample id and instance.
  virtual bool equals(const TemplateCreationTask& otherA) const;

  int status() const;
  void setStatus(int statusA);
  bool isReady() const;            // pending, every dependency done
  bool isBlockedByFailure() const;  // pending, a dependency failed
};

class MultibiometricTemplateGenerator {
public:
  // Reads FACE_FINDING_FRONTAL / minImageSize (the facade's exception when
  // it is missing).
  explicit MultibiometricTemplateGenerator(KQuint64 engineIdA);
  // The same with the locators and generators made by backendsA (tests).
  MultibiometricTemplateGenerator(KQuint64 engineIdA, const EnrolmentBackends& backendsA);
  MultibiometricTemplateGenerator(const MultibiometricTemplateGenerator&) = delete;
  MultibiometricTemplateGenerator& operator=(const MultibiometricTemplateGenerator&) = delete;
  virtual ~MultibiometricTemplateGenerator();

  // Initialises from section idA of the template-generation XML file.
  void init(const char* idA);
  void init(wtidy::Modality modalityA, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA,
            unsigned countA, unsigned numberOfThreadsA, float faceParameterA);
  // Throws "inner eyeLocatorPtrM is NULL" before a face initialisation.
  EyeLocator* getEyeLocatorPtr();

  // One sample; never throws.
  std::string createTemplate(MBTG_InputStruct& inputA, wtidy::IdRecordImp& recordA);
  // One text per record, in order.
  std::vector<std::string> createTemplateEx(std::vector<MBTG_InputStruct>& inputsA, wtidy::IdRecordImp& recordA,
                                            bool bestShotA);
  std::string createTemplateBestShot(std::vector<MBTG_InputStruct*>& groupA, wtidy::IdRecordImp& recordA);
  // bufferA becomes a new array (array new) of lengthA bytes.
  void exportToVersion(const wtidy::TemplateImp& templateA, int versionA, KQuint8*& bufferA, int& lengthA);
  void convertFingerTemplate(wtidy::IdRecordImp* recordA, wtidy::Instance instanceA, KQuint128 sampleIdA,
                             int templateTypeA, std::ostream& streamA);

  KQuint64 engineId() const { return engineIdM; }
  int minImageSize() const { return minImageSizeM; }
  unsigned numberOfThreads() const { return numberOfThreadsM; }
  TemplateCreationMode templateCreationMode() const { return templateCreationModeM; }
  std::size_t fingerprintLocatorCount() const { return fingerprintLocatorsM.size(); }
  std::size_t fingerprintGeneratorCount() const { return fingerprintTemplateGeneratorsM.size(); }
  bool hasIrisLocator() const { return irisLocatorPtrM != nullptr; }
  bool hasIrisTemplateGenerator() const { return irisTemplateGeneratorPtrM != nullptr; }

  // Parallel fingerprint path.
  void createTasks(std::vector<MBTG_InputStruct>& inputsA, std::vector<FingerprintDescriptor*>& descriptorsA,
                   FingerprintGeneratorBackend* generatorA);
  bool destroyTasks();
  const std::vector<TemplateCreationTask*>& tasks() const { return tasksM; }
  static TemplateCreationTask* nextTaskToPerform(std::vector<TemplateCreationTask*>::iterator firstA,
                                                 std::vector<TemplateCreationTask*>::iterator lastA);
  static bool incompleteTasksExist(const std::vector<TemplateCreationTask*>& tasksA);

private:
  struct Worker;
  static void fingerprintTemplateCreationThreadFcn(Worker& workerA);
  void runTaskWorkers(const std::vector<FingerprintDescriptor*>& descriptorsA);

  // Empty when the generator was set up for modalityA (or for nothing);
  // otherwise the refusal naming both.
  std::string modalityMismatchText(wtidy::Modality modalityA) const;
  void initModality(wtidy::Modality modalityA, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA,
                    unsigned countA, unsigned numberOfThreadsA, float faceParameterA);
  std::string createFingerprintTemplate(MBTG_InputStruct& inputA, wtidy::IdRecordImp& recordA);
  std::string createIrisTemplate(MBTG_InputStruct& inputA, wtidy::IdRecordImp& recordA);
  std::string createFaceTemplate(MBTG_InputStruct& inputA, wtidy::IdRecordImp& recordA);
  std::string selectBestIris(std::vector<MBTG_InputStruct*>& groupA, wtidy::IdRecordImp& recordA);
  std::string selectByOverallQuality(std::vector<MBTG_InputStruct*>& groupA, wtidy::IdRecordImp& recordA);
  std::vector<std::string> createFingerprintTemplatesParallel(std::vector<MBTG_InputStruct>& inputsA,
                                                              wtidy::IdRecordImp& recordA);
  FingerprintDescriptor* locateFingerprint(MBTG_InputStruct& inputA, BioDescriptorList& listA);
  void addIrisLandmarkAndImage(MBTG_InputStruct& inputA, const class IrisDescriptor& descriptorA);

  std::unique_ptr<EnrolmentBackends> backendsM;
  std::unique_ptr<IrisGeneratorBackend> irisTemplateGeneratorPtrM;
  std::unique_ptr<IrisLocatorBackend> irisLocatorPtrM;
  std::unique_ptr<EyeLocatorBackend> eyeLocatorPtrM;
  std::unique_ptr<FaceGeneratorBackend> faceTemplateGeneratorPtrM;
  std::vector<std::unique_ptr<FingerprintLocatorBackend>> fingerprintLocatorsM;
  std::vector<std::unique_ptr<FingerprintGeneratorBackend>> fingerprintTemplateGeneratorsM;
  std::vector<TemplateCreationTask*> tasksM;
  KQuint64 engineIdM;
  int minImageSizeM = 0;
  unsigned numberOfThreadsM = 1;
  TemplateCreationMode templateCreationModeM = TemplateCreationModeAccurateC;

  // Held while a worker of any generator selects its next task.
  static wtsys::RWLock taskLockS;
};

}  // namespace wtcva
