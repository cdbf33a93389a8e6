// Makes the fingerprint templates of one sample (rpb, rqf, rqm, rpv, rqv)
// with the finger engine of the finger module, set up from the
// "FINGERPRINT_TEMPLATE_GENERATION" configuration block, and hands them to
// an identity record in one step. Writes the measured quality, minutia
// count, rotation angle and classification back into the descriptor. Also
// converts a stored rqm template into a standard finger template type and
// exports a finger template in the 8.5.3 record layout.
//
// One generator serves one thread at a time; a copy gets an engine of its
// own, so copies may serve different threads. Operations that need the
// engine fail until an init has made one.
#pragma once

#include "framework/TemplateCreationMode.h"
#include "framework/TemplateGenerator_Base.h"

#include "framework/KQuint128.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace wtfpt {
class CldFinger;
class FingerprintTemplate;
}  // namespace wtfpt
namespace wtidy {
class TemplateImp;
struct TemplateKey;
}

namespace wtcva {

class FingerprintDescriptor;

class FingerprintTemplateGenerator : public TemplateGenerator_Base {
public:
  using RqMSettingKey = std::pair<wtidy::FingerImpressionType, wtidy::Instance>;
  using RqMSettings = std::map<RqMSettingKey, KQuint32>;

  FingerprintTemplateGenerator();
  FingerprintTemplateGenerator(const FingerprintTemplateGenerator& otherA);
  FingerprintTemplateGenerator& operator=(const FingerprintTemplateGenerator& otherA);
  ~FingerprintTemplateGenerator() override;

  KQuint32 getRpbSourceTechnology() const { return rpbSourceTechnologyM; }
  KQuint32 getRpvAngleSource() const { return rpvAngleSourceM; }

  // Only mode 1 is accepted. Without algorithms the configured default
  // list is used; every algorithm gets GalleryAndProbe. With an empty map
  // nothing further happens; otherwise a new engine is made and prepared.
  void init(KQuint64 engineIdA, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA, unsigned countA);

  // The blocks of every algorithm of the generator's map that requestedA
  // also holds (all of them for an empty request).
  void createTemplate(FingerprintDescriptor& descriptorA, wtidy::IdRecordImp& idRecordA,
                      const wtidy::AlgorithmMap& requestedA);
  // The block of one algorithm; rqf and rqv read the sample's rqm block from
  // the dependency records (borrowed, read only).
  void createTemplateEx(FingerprintDescriptor& descriptorA, wtidy::IdRecordImp& idRecordA,
                        wtidy::Algorithm algorithmA, TemplateCreationType creationTypeA,
                        const std::vector<wtidy::IdRecordImp*>& dependencyRecordsA);
  // Writes the stored rqm template of the sample, converted into the
  // standard type, to streamA.
  void convertTemplate(const wtidy::IdRecordImp* recordA, wtidy::Instance instanceA, KQuint128 sampleIdA,
                       wtidy::FingerTemplateType templateTypeA, std::ostream& streamA);
  // bufferA becomes a new array (array new, owned by the caller) of sizeA
  // bytes; both are untouched on failure.
  void exportToVersion(const wtidy::TemplateImp& templateA, CvaVersion versionA, unsigned char*& bufferA,
                       int& sizeA);

private:
  struct Call;

  void readRqMSettings();
  void prepareEngine();
  wtfpt::CldFinger& engine(const char* functionA) const;
  void makeRpv(Call& callA, bool blockA, const char* functionA);
  void obtainRqM(Call& callA, const char* functionA);
  void makeRqM(Call& callA, const char* functionA);
  wtfpt::FingerprintTemplate rpbFromEngine(Call& callA, const char* functionA);
  void addRpbBlock(Call& callA, const char* functionA);
  wtfpt::FingerprintTemplate rqfFromFG5(Call& callA, bool probeA, const char* functionA);
  wtfpt::FingerprintTemplate rqfFromRqM(Call& callA, const unsigned char* rqmA, unsigned rqmSizeA, bool probeA,
                                        const char* functionA);
  void addRqvBlock(Call& callA, const wtfpt::FingerprintTemplate& sourceA, const char* functionA);
  void addRpbAndRqM(Call& callA, bool rpbA, bool rqmA, bool makesRqMA);
  void addRqfForms(Call& callA, bool galleryA, bool probeA);
  void addRqfFromDependency(Call& callA, TemplateCreationType creationTypeA,
                            const std::vector<wtidy::IdRecordImp*>& dependencyRecordsA, const wtidy::TemplateKey& keyA);
  void addRqvFromDependency(Call& callA, const std::vector<wtidy::IdRecordImp*>& dependencyRecordsA,
                            const wtidy::TemplateKey& keyA);

  KQuint32 rpbSourceTechnologyM = 2;
  KQuint32 rpvAngleSourceM = 0;
  KQint32 rqfConversionParameterM = 2;
  RqMSettings rqmExtractorVersionsM;
  RqMSettings rqmSizeFactorsM;
  std::unique_ptr<wtfpt::CldFinger> fingerEnginePtrM;
};

}  // namespace wtcva
