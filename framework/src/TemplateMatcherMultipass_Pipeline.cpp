#include "framework/TemplateMatcherMultipass_Pipeline.h"

#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/ResultTree.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass_Pipeline_Common.h"
#include "framework/TemplateMatcherMultipass_Pipeline_Finger.h"

#include <iostream>
#include <limits>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr unsigned pipelineErrorCodeC = static_cast<unsigned>(-1);
}  // namespace

namespace wtcva {

TemplateMatcherMultipass_Pipeline::TemplateMatcherMultipass_Pipeline(const std::string& idA)
    : pipelineIdM(idA), settingsM(kqutl::CorvanaInformation::getSettings(true)) {}

TemplateMatcherMultipass_Pipeline::~TemplateMatcherMultipass_Pipeline() = default;

void TemplateMatcherMultipass_Pipeline::init(const MultipassConfig& configA) {
  configM = configA;
  for (const MultipassConfig::Matchmode& stage : configM.stages) {
    std::unique_ptr<TemplateMatcherMultipass_Stage_Common> identifier(
        TemplateMatcherMultipass_Stage_Common::createIdentifier(stage));
    identifier->init(nullptr, 0);
    stageMapM[stage.triple()] = std::move(identifier);
  }
}

TemplateMatcherMultipass_Stage_Common* TemplateMatcherMultipass_Pipeline::stage(
    const wtidy::BioMetricTriple& tripleA) const {
  const auto found = stageMapM.find(tripleA);
  return found != stageMapM.end() ? found->second.get() : nullptr;
}

const wtidy::TemplateBlockImp* TemplateMatcherMultipass_Pipeline::verificationProbeBlock(
    const wtidy::IdRecordImp& probeA, const wtidy::TemplateKey& keyA, wtidy::Algorithm,
    wtidy::Algorithm blockAlgorithmA, ThreadStruct&, std::unique_ptr<wtidy::TemplateBlockImp>&) {
  return probeA.getTemplateBlock(keyA, blockAlgorithmA, false);
}

void TemplateMatcherMultipass_Pipeline::identifyProbeBundle(std::vector<const wtidy::IdRecordImp*>&, ThreadStruct&,
                                                            wtidy::ProbeDescriptor*,
                                                            TemplateMatcherMultipass_TemplateContainer*,
                                                            wtidy::UniqueMetadataContainer*,
                                                            std::vector<wtidy::ResultTreeList*>&) {
  kqxcp::throwCodedError("Not supported for this pipeline", revisionC, pipelineErrorCodeC);
}

void TemplateMatcherMultipass_Pipeline::createNewResultListFromIdentityResultContainer(
    wtidy::IdentityResultContainer& resultsA, wtidy::ResultTreeList& listA, ThreadStruct& slotA,
    const MultipassConfig& configA) {
  const std::vector<wtidy::IdentityResult*> results = resultsA.results();
  std::vector<wtidy::ResultIdRecord>& records = listA.resultIdRecordVector();
  records.assign(results.size(), wtidy::ResultIdRecord());
  const int sIdSize = kqutl::CorvanaInformation::getIntFromConfigFile("MAX_TEMPLATE_SIZE", "StringIdentifierData");
  const wtidy::Modality firstModality = configA.stages.empty() ? wtidy::unknownModality : configA.stages[0].modality;
  unsigned filledCount = 0;
  for (const wtidy::IdentityResult* result : results) {
    const wtidy::IdentityMetadata& metadata = *result->identityMetadata();
    wtidy::ResultIdRecord& record = records[filledCount];
    record = wtidy::ResultIdRecord(metadata.key().personId(), metadata.key().transactionId());
    record.setSID(metadata.sId(), static_cast<unsigned>(sIdSize));
    bool filled = false;
    for (const MultipassConfig::Matchmode& stage : configA.stages) {
      const float raw =
          result->getRawScore(wtidy::IdentityResult::calculateHashKey(stage.modality, stage.instance, stage.algorithm));
      if (raw < -std::numeric_limits<float>::max()) {
        std::cerr << "createNewResultListFromIdentityResultContainer "
                  << ": Very small scores detected" << wtidy::Types::algorithm2Text(stage.algorithm) << std::endl;
        continue;
      }
      const bool add = firstModality == wtidy::face || (firstModality == wtidy::fingerprint && raw >= 0.0f) ||
                       (firstModality == wtidy::iris && raw > 0.0f);
      if (!add) continue;
      record.addScore(stage.algorithm, result->getBestSample(), stage.modality, stage.instance, raw, true,
                      stage.useNormalization, stage.globalWeight, slotA.resultParameter);
      filled = firstModality != wtidy::iris ||
               record.getScore(wtidy::anyModality, wtidy::anyInstance, KQuint128(), wtidy::unknownAlgorithm) > 0.0f;
    }
    if (filled) ++filledCount;
  }
  listA.reduceAbsolute(filledCount);
  listA.sort();
  listA.reduceAbsolute(filledCount);
}

std::unique_ptr<TemplateMatcherMultipass_Pipeline> PipelineFactory::createPipeline(const MultipassConfig& configA,
                                                                                   const std::string& idA) {
  unsigned faces = 0;
  unsigned irises = 0;
  unsigned fingers = 0;
  for (const MultipassConfig::Matchmode& stage : configA.stages) {
    const bool mixed = (stage.modality == wtidy::face && irises + fingers > 0) ||
                       (stage.modality == wtidy::iris && fingers + faces > 0) ||
                       (stage.modality == wtidy::fingerprint && faces + irises > 0);
    if (mixed) {
      kqxcp::throwCodedError("PipelineFactory - Multi-modal search not supported", revisionC, pipelineErrorCodeC);
    }
    faces += stage.modality == wtidy::face ? 1 : 0;
    irises += stage.modality == wtidy::iris ? 1 : 0;
    fingers += stage.modality == wtidy::fingerprint ? 1 : 0;
  }
  if (fingers > 0) return std::make_unique<TemplateMatcherMultipass_Pipeline_Finger>(idA);
  return std::make_unique<TemplateMatcherMultipass_Pipeline_Common>(idA);
}

}  // namespace wtcva
