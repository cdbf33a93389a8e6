// A matching pipeline runs the stages of one multipass configuration for a
// probe and turns the per-stage scores into a ranked result list.
// PipelineFactory picks the kind from the stages' modalities.
// The pipeline object is only read during identification; per-probe state
// lives in the probe slot. The matcher runs one identification at a time.
#pragma once

#include "framework/MatcherRecords.h"
#include "framework/MultipassConfig.h"
#include "framework/TemplateMatcherMultipass_Stage_Common.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wtidy {
class IdRecordImp;
class IdentityResultContainer;
class ResultTreeList;
class TemplateBlockImp;
struct TemplateKey;
class UniqueMetadataContainer;
}  // namespace wtidy

namespace wtcva {

class TemplateMatcherMultipass_TemplateContainer;

class TemplateMatcherMultipass_Pipeline {
 public:
  TemplateMatcherMultipass_Pipeline(const TemplateMatcherMultipass_Pipeline&) = delete;
  TemplateMatcherMultipass_Pipeline& operator=(const TemplateMatcherMultipass_Pipeline&) = delete;
  virtual ~TemplateMatcherMultipass_Pipeline();

  // Copies the configuration and creates one stage identifier per stage.
  virtual void init(const MultipassConfig& configA);
  virtual void identifyTransactionPrivate(const wtidy::IdRecordImp* probeA, ThreadStruct& slotA,
                                          wtidy::ProbeDescriptor* descriptorA,
                                          TemplateMatcherMultipass_TemplateContainer* galleryA,
                                          wtidy::UniqueMetadataContainer* metadataA,
                                          wtidy::ResultTreeList& resultsA) = 0;
  // Throws "Not supported for this pipeline".
  virtual void identifyProbeBundle(std::vector<const wtidy::IdRecordImp*>& probesA, ThreadStruct& slotA,
                                   wtidy::ProbeDescriptor* descriptorA,
                                   TemplateMatcherMultipass_TemplateContainer* galleryA,
                                   wtidy::UniqueMetadataContainer* metadataA,
                                   std::vector<wtidy::ResultTreeList*>& resultsA);
  // Fuses the slot's identity results into the list, sorted and cut to the filled records.
  virtual void createNewResultListFromIdentityResultContainer(wtidy::IdentityResultContainer& resultsA,
                                                              wtidy::ResultTreeList& listA, ThreadStruct& slotA,
                                                              const MultipassConfig& configA);

  // The probe's block for comparing the sample keyA with one gallery record
  // in a stage of algorithmA, the one identification would compare; a block
  // made for the call is handed to madeA. Here the record's block of
  // blockAlgorithmA. Null when the probe has none.
  virtual const wtidy::TemplateBlockImp* verificationProbeBlock(const wtidy::IdRecordImp& probeA,
                                                                const wtidy::TemplateKey& keyA,
                                                                wtidy::Algorithm algorithmA,
                                                                wtidy::Algorithm blockAlgorithmA, ThreadStruct& slotA,
                                                                std::unique_ptr<wtidy::TemplateBlockImp>& madeA);

  const std::string& pipelineId() const { return pipelineIdM; }
  const MultipassConfig& config() const { return configM; }
  KQuint32 maxThreadsPerProbe() const { return maxThreadsPerProbeM; }
  void setMaxThreadsPerProbe(KQuint32 valueA) { maxThreadsPerProbeM = valueA; }
  TemplateMatcherMultipass_Stage_Common* stage(const wtidy::BioMetricTriple& tripleA) const;

 protected:
  explicit TemplateMatcherMultipass_Pipeline(const std::string& idA);

  std::string pipelineIdM;
  std::string settingsM;
  KQuint32 maxThreadsPerProbeM = ~KQuint32{0};
  MultipassConfig configM;
  KQuint32 perflogWarmUpCountM = 3;
  std::map<wtidy::BioMetricTriple, std::unique_ptr<TemplateMatcherMultipass_Stage_Common>> stageMapM;
};

class PipelineFactory {
 public:
  // Throws "PipelineFactory - Multi-modal search not supported" for mixed
  // face, iris and fingerprint stages.
  static std::unique_ptr<TemplateMatcherMultipass_Pipeline> createPipeline(const MultipassConfig& configA,
                                                                           const std::string& idA);
};

}  // namespace wtcva
