// The matching pipeline of finger configurations. Compared with the common
// pipeline it makes the probe's matching blocks itself (RqF blocks converted
// from the record's RqM templates, combined templates of the whole record),
// lets the number of probe fingers choose the element of the stages'
// result-length lists, tells each stage whether it is the only or the last
// of its algorithm, stops at the first stage without a stage identifier and
// empties the result when filter scores are still in use after the last
// stage. It has no bundle identification.
// Not locked: the matcher runs one identification at a time; per-probe
// state lives in the probe slot.
#pragma once

#include "framework/TemplateMatcherMultipass_Pipeline.h"

namespace wtcva {

class TemplateMatcherMultipass_Pipeline_Finger : public TemplateMatcherMultipass_Pipeline {
 public:
  explicit TemplateMatcherMultipass_Pipeline_Finger(const std::string& idA);

  void identifyTransactionPrivate(const wtidy::IdRecordImp* probeA, ThreadStruct& slotA,
                                  wtidy::ProbeDescriptor* descriptorA,
                                  TemplateMatcherMultipass_TemplateContainer* galleryA,
                                  wtidy::UniqueMetadataContainer* metadataA, wtidy::ResultTreeList& resultsA) override;

  // The RqF stages compare the probe block that identification builds from
  // the record's RqM template; the other stages the record's own block.
  const wtidy::TemplateBlockImp* verificationProbeBlock(const wtidy::IdRecordImp& probeA,
                                                        const wtidy::TemplateKey& keyA, wtidy::Algorithm algorithmA,
                                                        wtidy::Algorithm blockAlgorithmA, ThreadStruct& slotA,
                                                        std::unique_ptr<wtidy::TemplateBlockImp>& madeA) override;

  // Runs one stage for one probe block; false when the stage's triple has
  // no stage identifier, which ends the identification's stage loop.
  bool performStage(MultipassConfig configA, unsigned stageIndexA, const wtidy::TemplateBlockImp* probeA,
                    wtidy::ResultTreeList& resultsA, const wtidy::ProbeSampleDescriptor* sampleDescriptorA,
                    ThreadStruct& slotA, TemplateMatcherMultipass_TemplateContainer* galleryA,
                    wtidy::UniqueMetadataContainer* metadataA);

  // The result list from the slot's candidates ranked by fused score, cut
  // to the length of the last stage that keeps results; throws when no
  // stage does.
  void createNewResultListFromUniqueMetaDataState(wtidy::UniqueMetadataContainer* metadataA,
                                                  wtidy::ResultTreeList& listA, ThreadStruct& slotA,
                                                  const MultipassConfig& configA);

 private:
  void runStages(MultipassConfig& configA, const wtidy::IdRecordImp& probeA, int maxMinutiaeA, ThreadStruct& slotA,
                 TemplateMatcherMultipass_TemplateContainer* galleryA, wtidy::UniqueMetadataContainer* metadataA,
                 std::vector<std::string>& missTextsA, std::string& stepA);
  void updateOverall(ThreadStruct& slotA, double totalA, double fusionA) const;
};

}  // namespace wtcva
