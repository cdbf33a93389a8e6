// The matching logic of one pass: scores the pass's gallery entries in
// parallel (one worker per stage match engine on the core thread pool),
// keeps the best candidates up to the stage's result length and records
// their scores in the probe slot's identity results. Also verifies one
// probe block against one gallery block and matches a bundle of iris probes
// in one walk over the gallery.
// Not locked: the matcher runs one identification at a time; the engines
// handed in hold the probe during a call and serve one worker each.
#pragma once

#include "framework/MatcherRecords.h"
#include "framework/TemplateMatcherMultipass_Stage.h"

#include <functional>
#include <vector>

namespace wtidy {
class IdentityMetadata;
class TemplateBlockImp;
}  // namespace wtidy

namespace wtcva {

struct NormalisationResult {
  float score;
  GalleryEntry* entry;
};

struct NormalisationResultSimple {
  float score = 0.0f;
  wtidy::IdentityMetadata* metadata = nullptr;
};

class TemplateMatcherMultipass_Stage_Common {
 public:
  // Reads "maxAlgorithmMatchCount" and "useThreadAffinity" of block
  // "TEMPLATE_MATCHING_MULTIPASS"; a missing key throws.
  TemplateMatcherMultipass_Stage_Common(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                        wtidy::Algorithm algorithmA);
  TemplateMatcherMultipass_Stage_Common(const TemplateMatcherMultipass_Stage_Common&) = delete;
  TemplateMatcherMultipass_Stage_Common& operator=(const TemplateMatcherMultipass_Stage_Common&) = delete;
  virtual ~TemplateMatcherMultipass_Stage_Common();

  // The identifier that serves the stage's modality and algorithm; throws
  // "Cannot create stage for this configutation" for those without one.
  static TemplateMatcherMultipass_Stage_Common* createIdentifier(const MultipassConfig::Matchmode& stageA);

  virtual void init(const char* textA, const unsigned& countA);
  // REQUIRES: enginesA holds at least one engine; configA.stage and
  // configA.container are set.
  virtual void identifyTemplate(const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA,
                                std::vector<wtidy::IdentityMetadata*>& metadataA, unsigned probeSlotA,
                                EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& selectTimeA);
  // One list per probe, each of exactly resultLengthMax candidates sorted
  // by descending score; unfilled places hold score 0 and no metadata.
  virtual void identifyTemplateBundle(std::vector<const wtidy::TemplateBlockImp*>& probesA, GalleryEntryData galleryA,
                                      unsigned probeSlotA, EngineList& enginesA, MatchConfigData& configA,
                                      float& matchTimeA, float& mergeTimeA,
                                      std::vector<std::vector<NormalisationResultSimple>>& resultsA);
  virtual float verify(const wtidy::TemplateBlockImp* probeA, const wtidy::TemplateBlockImp* galleryA,
                       EngineList& enginesA, const MatchConfigData& configA) const;

  wtidy::Modality modality() const { return modalityM; }
  wtidy::Instance instance() const { return instanceM; }
  wtidy::Algorithm algorithm() const { return algorithmM; }
  // Entries scored and candidates written by the last identification.
  unsigned matchedCount() const { return matchedCountM; }
  unsigned candidateCount() const { return candidateCountM; }

  void setNumberOfCurrentSelBeforeIdentify(unsigned countA) { selectedBeforeM = countA; }
  unsigned getNumberOfCurrentSelBeforeIdentify() const { return selectedBeforeM; }
  void setNumberOfCurrentSelAfterIdentify(unsigned countA) { selectedAfterM = countA; }
  unsigned getNumberOfCurrentSelAfterIdentify() const { return selectedAfterM; }

  // The number of candidates a pass keeps from matchedA scored entries.
  static unsigned resultLength(unsigned matchedA, std::size_t uniqueRecordsA, const MatchConfigData& configA);

 protected:
  // The common identification when the stage's configuration switches
  // normalisation off, otherwise identifyNormalisedA; the engines' probes are
  // released when that throws.
  void identifyMaybeNormalised(const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA,
                               std::vector<wtidy::IdentityMetadata*>& metadataA, unsigned probeSlotA,
                               EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& selectTimeA,
                               const std::function<void()>& identifyNormalisedA);
  // The stage's "searchMode" and "superFastAngleToleranceMode" (iris only).
  void loadAdditionalParametersFromConfigFile(EngineList& enginesA, const MatchConfigData& configA) const;
  void reportProbeError(const char* whatA, const char* functionA) const;
  // False, with the error line, when the probe block is null or holds no probe data.
  bool probeBlockUsable(const wtidy::TemplateBlockImp* probeA, const char* functionA) const;
  // The container's index of this stage's (modality, instance, algorithm) score.
  KQuint32 scoreIndexIn(const wtidy::UniqueMetadataContainer& containerA) const;

  wtidy::Modality modalityM;
  wtidy::Instance instanceM;
  wtidy::Algorithm algorithmM;
  bool useThreadAffinityM;
  unsigned matchedCountM = 0;
  unsigned candidateCountM = 0;
  std::vector<std::unique_ptr<wtidy::StageMatchEngine_Base>> engineVecM;
  int maxAlgorithmMatchCountM;
  unsigned selectedBeforeM = 0;
  unsigned selectedAfterM = 0;

 private:
  // Debug level 6 and up: the call count of the triple and the phase times.
  void reportTiming(const double (&phasesA)[4]) const;
  void identifyTemplateInternal(const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA, unsigned probeSlotA,
                                EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& selectTimeA,
                                const char*& stepA);
  void bundleInternal(std::vector<const wtidy::TemplateBlockImp*>& probesA, GalleryEntryData galleryA,
                      EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& mergeTimeA,
                      std::vector<std::vector<NormalisationResultSimple>>& resultsA, const char*& stepA);
  void selectCandidates(std::vector<NormalisationResult>& candidatesA, unsigned wantedA, unsigned probeSlotA,
                        bool rawSeenA, KQuint32 scoreIndexA, wtidy::UniqueMetadataContainer& containerA);
};

}  // namespace wtcva
