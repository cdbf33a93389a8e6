// The matching pipeline of face and iris configurations: applies the
// probe's search restrictions, runs the stages in configuration order (each
// stage scoring what the earlier ones left selected), fuses the stage scores
// into the caller's result list and keeps the slot's performance log.
// Iris configurations also identify a bundle of probe records in one pass.
#pragma once

#include "framework/TemplateMatcherMultipass_Pipeline.h"

namespace wtcva {

class TemplateMatcherMultipass_Pipeline_Common : public TemplateMatcherMultipass_Pipeline {
 public:
  explicit TemplateMatcherMultipass_Pipeline_Common(const std::string& idA);

  void identifyTransactionPrivate(const wtidy::IdRecordImp* probeA, ThreadStruct& slotA,
                                  wtidy::ProbeDescriptor* descriptorA,
                                  TemplateMatcherMultipass_TemplateContainer* galleryA,
                                  wtidy::UniqueMetadataContainer* metadataA, wtidy::ResultTreeList& resultsA) override;
  void identifyProbeBundle(std::vector<const wtidy::IdRecordImp*>& probesA, ThreadStruct& slotA,
                           wtidy::ProbeDescriptor* descriptorA, TemplateMatcherMultipass_TemplateContainer* galleryA,
                           wtidy::UniqueMetadataContainer* metadataA,
                           std::vector<wtidy::ResultTreeList*>& resultsA) override;

  // The result list from the identity results the records hold for the
  // slot: the slot's candidates, or every record when there are none.
  void createNewResultListFromUniqueMetaDataState(wtidy::UniqueMetadataContainer* metadataA,
                                                  wtidy::ResultTreeList& listA, ThreadStruct& slotA,
                                                  const MultipassConfig& configA);

  // Runs one stage for one probe template; failures of the stage go to the
  // error channel and the identification goes on.
  bool performStage(MultipassConfig configA, unsigned stageIndexA, const wtidy::TemplateBlockImp* probeA,
                    wtidy::ResultTreeList& resultsA, const wtidy::ProbeSampleDescriptor* sampleDescriptorA,
                    ThreadStruct& slotA, TemplateMatcherMultipass_TemplateContainer* galleryA,
                    wtidy::UniqueMetadataContainer* metadataA);
  bool performStageBundle(std::vector<const wtidy::TemplateBlockImp*>& probesA, ThreadStruct& slotA,
                          MultipassConfig configA, unsigned stageIndexA,
                          TemplateMatcherMultipass_TemplateContainer* galleryA,
                          wtidy::UniqueMetadataContainer* metadataA,
                          std::vector<std::vector<NormalisationResultSimple>>& resultsA);

 private:
  // A stage's call shared by the single and the bundle form.
  template <class Call>
  bool runStage(const MultipassConfig& configA, unsigned stageIndexA, ThreadStruct& slotA,
                TemplateMatcherMultipass_TemplateContainer* galleryA, wtidy::UniqueMetadataContainer* metadataA,
                const wtidy::ProbeSampleDescriptor* sampleDescriptorA, wtidy::ResultTreeList* resultsA, Call callA);
  unsigned queryThreads() const;
  void updateOverall(ThreadStruct& slotA, double totalA, double fusionA) const;
};

}  // namespace wtcva
