#include "framework/TemplateMatcherMultipass_Pipeline_Common.h"

#include "FrameworkError.h"
#include "PipelineSupport.h"
#include "core/CPellicThreadPool.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "core/PerfCount.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/ProbeDescriptor.h"
#include "framework/ResultTree.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/TemplateMatcherMultipass_TemplateContainer.h"
#include "framework/UniqueMetadataContainer.h"

#include <algorithm>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr unsigned commonPipelineErrorCodeC = static_cast<unsigned>(-1);
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* commonPipelineBundleC = "wtcva::TemplateMatcherMultipass_Pipeline_Common::identifyProbeBundle";

using namespace wtcva;
using wtidy::Types;

// The probe's block for a stage: orlec2010 stages read the cldIrisHalvekSdk block.
const wtidy::TemplateBlockImp* commonPipelineProbeBlock(const wtidy::IdRecordImp& probeA, const wtidy::TemplateKey& keyA,
                                          wtidy::Algorithm algorithmA) {
  const wtidy::Algorithm blockAlgorithm = algorithmA == wtidy::orlec2010 ? wtidy::cldIrisHalvekSdk : algorithmA;
  return probeA.getTemplateBlock(keyA, blockAlgorithm, false);
}

bool hasProbePart(const wtidy::TemplateBlockImp* blockA) {
  return blockA != nullptr && blockA->probeDataPtr() != nullptr && blockA->probeSize() != 0;
}

// One scan worker's share of the candidates and the records it keeps.
struct ResultScan {
  const std::vector<wtidy::IdentityMetadata*>* candidates = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;
  unsigned slot = 0;
  bool iris = false;
  std::vector<wtidy::IdentityMetadata*> kept;
};

void scanResults(kqutl::CPellicThreadPool::ThreadData& dataA) {
  ResultScan& scan = static_cast<ResultScan*>(dataA.userData)[dataA.index];
  scan.kept.reserve(20000);
  for (std::size_t i = scan.begin; i < scan.end; ++i) {
    wtidy::IdentityMetadata* record = (*scan.candidates)[i];
    if (record->getResultState(scan.slot) != wtidy::IdentityMetadata::hasResultS) continue;
    if (scan.iris && record->result()->getCount(wtidy::cldIrisHalvekSdk) == 0) continue;
    scan.kept.push_back(record);
  }
}

// The stage indices of each algorithm, the per-probe state cleared.
void indexStagesByAlgorithm(ThreadStruct& slotA, const MultipassConfig& configA) {
  slotA.probeTemplatesPerAlgorithm.clear();
  slotA.stageIndicesPerAlgorithm.clear();
  slotA.resultLengthListIndex = 0;
  for (unsigned i = 0; i < configA.stages.size(); ++i)
    slotA.stageIndicesPerAlgorithm[configA.stages[i].algorithm].push_back(i);
  slotA.performedStagesPerAlgorithm.clear();
}

// Parallel processing needs templates for two stages at least.
bool parallelStagesPossible(const wtidy::IdRecordImp& probeA, const MultipassConfig& configA) {
  unsigned withTemplates = 0;
  for (const MultipassConfig::Matchmode& stage : configA.stages) {
    withTemplates += probeA.getTemplateKeys(stage.modality, stage.instance).empty() ? 0 : 1;
  }
  return withTemplates >= 2;
}

void refuseBundleDescriptor(const wtidy::ProbeDescriptor& descriptorA) {
  if (descriptorA.query() != nullptr) {
    kqxcp::throwCodedError("queryLanguage not supported for bundled probes", revisionC, commonPipelineErrorCodeC,
                           kqxcp::knownAs(commonPipelineBundleC));
  }
  if (!descriptorA.personIds.empty()) {
    kqxcp::throwCodedError("person id lists not supported for bundled probes", revisionC, commonPipelineErrorCodeC,
                           kqxcp::knownAs(commonPipelineBundleC));
  }
  if (!descriptorA.transactionIds.empty()) {
    kqxcp::throwCodedError("transaction id lists not supported for bundled probes", revisionC, commonPipelineErrorCodeC,
                           kqxcp::knownAs(commonPipelineBundleC));
  }
}

// The stage's blocks of the probes that have one; hasBlockA tells which do.
std::vector<const wtidy::TemplateBlockImp*> bundleBlocks(const std::vector<const wtidy::IdRecordImp*>& probesA,
                                                         const MultipassConfig::Matchmode& stageA,
                                                         std::vector<bool>& hasBlockA, std::string& stepA) {
  std::vector<const wtidy::TemplateBlockImp*> present;
  for (const wtidy::IdRecordImp* probe : probesA) {
    stepA = "idRecordPtrA->getTemplateKeys";
    const std::vector<wtidy::TemplateKey> keys = probe->getTemplateKeys(stageA.modality, stageA.instance);
    const wtidy::TemplateBlockImp* block =
        keys.empty() ? nullptr : commonPipelineProbeBlock(*probe, keys.front(), stageA.algorithm);
    hasBlockA.push_back(block != nullptr);
    if (block != nullptr) present.push_back(block);
  }
  return present;
}

// Each probe with a block takes its group's positive scores into its list.
void addBundleScores(const std::vector<std::vector<NormalisationResultSimple>>& groupsA,
                     const std::vector<bool>& hasBlockA, const MultipassConfig::Matchmode& stageA,
                     std::vector<wtidy::ResultTreeList*>& resultsA, wtidy::ResultParameter& parameterA) {
  std::size_t group = 0;
  for (std::size_t p = 0; p < hasBlockA.size(); ++p) {
    if (!hasBlockA[p]) continue;
    if (group >= groupsA.size())
      kqxcp::throwCodedError("Unexpected bundle size!!", revisionC, commonPipelineErrorCodeC,
                             kqxcp::knownAs(commonPipelineBundleC));
    for (const NormalisationResultSimple& candidate : groupsA[group++]) {
      if (!(candidate.score > 0.0f) || candidate.metadata == nullptr) continue;
      const wtidy::IdRecordKey& key = candidate.metadata->key();
      resultsA[p]
          ->getResultIdRecordIfExistsOrAddNew(key.personId(), key.transactionId())
          .addScore(stageA.algorithm, KQuint128(), stageA.modality, stageA.instance, candidate.score, true,
                    stageA.useNormalization, stageA.globalWeight, parameterA);
    }
  }
}

}  // namespace

namespace wtcva {

void TemplateMatcherMultipass_Pipeline_Common::createNewResultListFromUniqueMetaDataState(
    wtidy::UniqueMetadataContainer* metadataA, wtidy::ResultTreeList& listA, ThreadStruct& slotA,
    const MultipassConfig& configA) {
  constexpr std::size_t workersC = 4;
  const std::vector<wtidy::IdentityMetadata*>& candidates =
      slotA.candidateMetadata.empty() ? metadataA->getInternalMetadataVector() : slotA.candidateMetadata;
  const bool iris = !configA.stages.empty() && configA.stages.front().modality == wtidy::iris;
  std::vector<ResultScan> scans(workersC);
  const std::size_t share = candidates.size() / workersC;
  for (std::size_t i = 0; i < workersC; ++i) {
    scans[i] = ResultScan{&candidates, i * share, i + 1 == workersC ? candidates.size() : (i + 1) * share,
                          slotA.index, iris,      {}};
  }
  kqutl::CPellicThreadPool pool(static_cast<int>(workersC), scans.data());
  pool.DoThreadedWork(scanResults);
  std::vector<wtidy::IdentityMetadata*> kept;
  kept.reserve(20000);
  for (const ResultScan& scan : scans) kept.insert(kept.end(), scan.kept.begin(), scan.kept.end());

  std::vector<wtidy::ResultIdRecord>& records = listA.resultIdRecordVector();
  records.assign(kept.size(), wtidy::ResultIdRecord());
  unsigned filled = 0;
  for (wtidy::IdentityMetadata* metadata : kept) {
    const wtidy::IdentityResult& result = *metadata->result();
    wtidy::ResultIdRecord& record = records[filled];
    record = wtidy::ResultIdRecord(metadata->key().personId(), metadata->key().transactionId());
    for (const MultipassConfig::Matchmode& stage : configA.stages) {
      const float raw =
          result.getRawScore(wtidy::IdentityResult::calculateHashKey(stage.modality, stage.instance, stage.algorithm));
      if (stage.modality == wtidy::iris && !(raw > 0.0f)) continue;
      record.addScore(stage.algorithm, result.getBestSample(), stage.modality, stage.instance, raw, true,
                      stage.useNormalization, stage.globalWeight, slotA.resultParameter);
    }
    if (!iris || record.getNumResultInstancesPerModality(wtidy::iris) > 0) ++filled;
  }
  if (!iris) {
    listA.reduceAbsolute(filled);
    listA.sort();
    return;
  }
  listA.reduceAbsolute(filled);
  listA.sort();
  if (configA.processing != processingParallel) return;
  const MultipassConfig::Matchmode& last = configA.stages.back();
  const std::size_t unique = metadataA->numberOfUniqueIdRecords();
  auto n = static_cast<std::size_t>(last.resultLengthGlobalPercent / 100.0 * static_cast<double>(unique) + 0.5);
  n = std::max<std::size_t>(n, last.resultLengthMin);
  n = std::min({n, static_cast<std::size_t>(last.resultLengthMax), unique, static_cast<std::size_t>(listA.size())});
  listA.reduceAbsolute(static_cast<unsigned>(n));
}

TemplateMatcherMultipass_Pipeline_Common::TemplateMatcherMultipass_Pipeline_Common(const std::string& idA)
    : TemplateMatcherMultipass_Pipeline(idA) {}

unsigned TemplateMatcherMultipass_Pipeline_Common::queryThreads() const {
  const float first = configM.stages.front().nThreads;
  if (maxThreadsPerProbeM != 0 && static_cast<float>(maxThreadsPerProbeM) < first) return maxThreadsPerProbeM;
  return first >= 1.0f ? static_cast<unsigned>(first) : 1u;
}

void TemplateMatcherMultipass_Pipeline_Common::identifyTransactionPrivate(
    const wtidy::IdRecordImp* probeA, ThreadStruct& slotA, wtidy::ProbeDescriptor* descriptorA,
    TemplateMatcherMultipass_TemplateContainer* galleryA, wtidy::UniqueMetadataContainer* metadataA,
    wtidy::ResultTreeList& resultsA) {
  std::string step;
  try {
    slotA.clearWorkingLists();
    MultipassConfig config = configM;
    if (config.stages.empty())
      kqxcp::throwCodedError("No stages are configured in this pipeline", revisionC, commonPipelineErrorCodeC);
    slotA.perfEntries.resize(config.stages.size() + 2);
    kqutl::PerfCount overall;
    overall.restart();
    const unsigned threads = queryThreads();
    kqutl::PerfCount query;
    query.restart();
    galleryA->clearPreloadedStages(slotA.index);
    metadataA->getResultContainer(slotA.index).reset();
    metadataA->setUseFilterScores(slotA.index, false);
    detail::applySearchRestriction(descriptorA, threads, slotA.index, *metadataA, config);
    detail::recordQueryFiltering(slotA.perfEntries[0], query.elapsedSec(), metadataA->size(), threads);

    step = "analyze probe";
    indexStagesByAlgorithm(slotA, config);

    step = "start matching";
    if (config.processing == processingParallel && !parallelStagesPossible(*probeA, config))
      config.processing = processingFiltering;
    metadataA->setDirtyResultsFlag(slotA.index, false);
    std::vector<std::string> missTexts;
    for (unsigned i = 0; i < config.stages.size(); ++i) {
      const MultipassConfig::Matchmode& stage = config.stages[i];
      if (kqutl::CorvanaInformation::debugLevelS >= 1) detail::setStageTexts(slotA.perfEntries[i + 1], stage);
      step = "idRecordPtrA->getTemplateKeys";
      const std::vector<wtidy::TemplateKey> keys = probeA->getTemplateKeys(stage.modality, stage.instance);
      if (keys.empty()) continue;
      const wtidy::TemplateBlockImp* block = commonPipelineProbeBlock(*probeA, keys.front(), stage.algorithm);
      if (!hasProbePart(block)) continue;
      const wtidy::ProbeSampleDescriptor* sample =
          detail::sampleDescriptor(config, stage.instance, keys.front().sampleId);
      performStage(config, i, block, resultsA, sample, slotA, galleryA, metadataA);
      if (config.missAnalysis) missTexts.push_back(resultsA.missAnalysisResult());
    }
    galleryA->clearPreloadedStages(slotA.index);

    step = "fuse results";
    kqutl::PerfCount fusion;
    fusion.restart();
    createNewResultListFromIdentityResultContainer(metadataA->getResultContainer(slotA.index), resultsA, slotA, config);
    const double fusionTime = fusion.elapsedSec();

    step = "miss analysis results";
    if (config.missAnalysis) {
      resultsA.setMissAnalysisResult(detail::missAnalysisText(config.missAnalysisPersonId, missTexts));
    }
    step = "calc performance output";
    updateOverall(slotA, overall.elapsedSec(), fusionTime);
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, step);
  }
}

void TemplateMatcherMultipass_Pipeline_Common::updateOverall(ThreadStruct& slotA, double totalA, double fusionA) const {
  if (kqutl::CorvanaInformation::debugLevelS < 1) return;
  if (slotA.perflogIdentifyCount > perflogWarmUpCountM) {
    detail::recordOverall(slotA, configM.stages.front(), totalA, fusionA);
    detail::writePerformanceLog(slotA, configM.stages.front(), pipelineIdM, settingsM);
  }
  slotA.perflogIdentifyCount += 1;
}

template <class Call>
bool TemplateMatcherMultipass_Pipeline_Common::runStage(const MultipassConfig& configA, unsigned stageIndexA,
                                                        ThreadStruct& slotA,
                                                        TemplateMatcherMultipass_TemplateContainer* galleryA,
                                                        wtidy::UniqueMetadataContainer* metadataA,
                                                        const wtidy::ProbeSampleDescriptor* sampleDescriptorA,
                                                        wtidy::ResultTreeList* resultsA, Call callA) {
  const MultipassConfig::Matchmode& stage = configA.stages[stageIndexA];
  const wtidy::BioMetricTriple triple = stage.triple();
  const std::string tripleText = Types::bioTriple2Text(triple);
  const int debug = static_cast<int>(kqutl::CorvanaInformation::debugLevelS);
  try {
    kqutl::PerfCount stageWatch;
    stageWatch.restart();
    if (stage.resultLengthMax == 0) {
      if (debug >= 1) {
        kqntc::debug << "Skip this stage because the length '(resultLengthMax)' is 0" << tripleText << "\n"
                     << kqntc::notify;
      }
      return true;
    }
    if (debug >= 3) kqntc::debug << "\t -" << tripleText << "\n" << kqntc::notify;
    TemplateMatcherMultipass_Stage_Common* identifier = this->stage(triple);
    EngineList engines = TemplateMatcherMultipass::getSharedMatchEngines(stage.algorithm, slotA);
    if (maxThreadsPerProbeM != 0 && maxThreadsPerProbeM < engines.size()) engines.resize(maxThreadsPerProbeM);
    wtidy::BioMetricTriple galleryTriple = triple;
    if (galleryTriple.algorithm == wtidy::orlec2010) galleryTriple.algorithm = wtidy::cldIrisHalvekSdk;
    const GalleryEntryData gallery =
        galleryA->getGalleryTemplates(galleryTriple, slotA.index, slotA.sharedEngines, false);
    MatchConfigData matchConfig(&stage, sampleDescriptorA, configA.missAnalysis, configA.missAnalysisPersonId,
                                metadataA, configA.processing, false, false);
    const double reloadTime = stageWatch.elapsedSec();
    float identifyTime = 0.0f;
    float normalisationTime = 0.0f;
    detail::identifyReportingFailure(
        tripleText, [&] { callA(*identifier, gallery, engines, matchConfig, identifyTime, normalisationTime); });
    if (configA.missAnalysis && resultsA != nullptr) resultsA->setMissAnalysisResult(matchConfig.missAnalysisResult);
    if (debug >= 1 && slotA.perflogIdentifyCount > perflogWarmUpCountM) {
      detail::recordStage(slotA.perfEntries[stageIndexA + 1], stage,
                          {identifier->matchedCount(), identifyTime, reloadTime, normalisationTime,
                           stageWatch.elapsedSec(), static_cast<unsigned>(engines.size())});
    }
    if (configA.processing != processingParallel) metadataA->setUsePersonMask(slotA.index, 1);
  } catch (const kqxcp::Exception& exceptionA) {
    kqntc::error << "Catched kqxcp::Exception: in performStage:" << tripleText << " : \n"
                 << (exceptionA.getMessage() ? exceptionA.getMessage() : "") << kqntc::notify;
  } catch (...) {
    kqntc::error << "Catched unknown exception in performStage:" << tripleText << kqntc::notify;
  }
  return true;
}

bool TemplateMatcherMultipass_Pipeline_Common::performStage(
    MultipassConfig configA, unsigned stageIndexA, const wtidy::TemplateBlockImp* probeA,
    wtidy::ResultTreeList& resultsA, const wtidy::ProbeSampleDescriptor* sampleDescriptorA, ThreadStruct& slotA,
    TemplateMatcherMultipass_TemplateContainer* galleryA, wtidy::UniqueMetadataContainer* metadataA) {
  return runStage(configA, stageIndexA, slotA, galleryA, metadataA, sampleDescriptorA, &resultsA,
                  [&](TemplateMatcherMultipass_Stage_Common& identifierA, GalleryEntryData galleryA2,
                      EngineList& enginesA, MatchConfigData& configA2, float& identifyA, float& normaliseA) {
                    identifierA.identifyTemplate(probeA, galleryA2, slotA.candidateMetadata, slotA.index, enginesA,
                                                 configA2, identifyA, normaliseA);
                  });
}

bool TemplateMatcherMultipass_Pipeline_Common::performStageBundle(
    std::vector<const wtidy::TemplateBlockImp*>& probesA, ThreadStruct& slotA, MultipassConfig configA,
    unsigned stageIndexA, TemplateMatcherMultipass_TemplateContainer* galleryA,
    wtidy::UniqueMetadataContainer* metadataA, std::vector<std::vector<NormalisationResultSimple>>& resultsA) {
  return runStage(configA, stageIndexA, slotA, galleryA, metadataA, nullptr, nullptr,
                  [&](TemplateMatcherMultipass_Stage_Common& identifierA, GalleryEntryData galleryA2,
                      EngineList& enginesA, MatchConfigData& configA2, float& identifyA, float& normaliseA) {
                    identifierA.identifyTemplateBundle(probesA, galleryA2, slotA.index, enginesA, configA2, identifyA,
                                                       normaliseA, resultsA);
                  });
}

void TemplateMatcherMultipass_Pipeline_Common::identifyProbeBundle(std::vector<const wtidy::IdRecordImp*>& probesA,
                                                                   ThreadStruct& slotA,
                                                                   wtidy::ProbeDescriptor* descriptorA,
                                                                   TemplateMatcherMultipass_TemplateContainer* galleryA,
                                                                   wtidy::UniqueMetadataContainer* metadataA,
                                                                   std::vector<wtidy::ResultTreeList*>& resultsA) {
  std::string step;
  try {
    slotA.clearWorkingLists();
    const MultipassConfig config = configM;
    if (config.stages.empty())
      kqxcp::throwCodedError("No stages are configured in this pipeline", revisionC, commonPipelineErrorCodeC);
    if (config.stages.front().modality != wtidy::iris) {
      kqxcp::throwCodedError("Only IRIS Pipeline supports bundled probes", revisionC, commonPipelineErrorCodeC);
    }
    slotA.perfEntries.resize(config.stages.size() + 2);
    kqutl::PerfCount overall;
    overall.restart();
    const unsigned threads = queryThreads();
    kqutl::PerfCount query;
    query.restart();
    galleryA->clearPreloadedStages(slotA.index);
    metadataA->setUsePersonMask(slotA.index, -1);
    if (descriptorA != nullptr) refuseBundleDescriptor(*descriptorA);
    if (slotA.perflogIdentifyCount > perflogWarmUpCountM) {
      detail::recordQueryFiltering(slotA.perfEntries[0], query.elapsedSec(), metadataA->size(), threads);
      slotA.perfEntries[0].sumBundleCount += static_cast<KQuint32>(probesA.size());
    }
    step = "start matching";
    for (unsigned i = 0; i < config.stages.size(); ++i) {
      const MultipassConfig::Matchmode& stage = config.stages[i];
      if (kqutl::CorvanaInformation::debugLevelS >= 1) detail::setStageTexts(slotA.perfEntries[i + 1], stage);
      step = "create probe bundles";
      std::vector<bool> hasBlock;
      std::vector<const wtidy::TemplateBlockImp*> present = bundleBlocks(probesA, stage, hasBlock, step);
      if (kqutl::CorvanaInformation::debugLevelS >= 1 && slotA.perflogIdentifyCount > perflogWarmUpCountM) {
        slotA.perfEntries[i + 1].sumBundleCount += static_cast<KQuint32>(present.size());
      }
      step = "start matching";
      std::vector<std::vector<NormalisationResultSimple>> groups;
      if (!present.empty()) performStageBundle(present, slotA, config, i, galleryA, metadataA, groups);
      addBundleScores(groups, hasBlock, stage, resultsA, slotA.resultParameter);
    }
    galleryA->clearPreloadedStages(slotA.index);
    step = "fuse results";
    step = "calc performance output";
    for (wtidy::ResultTreeList* list : resultsA) list->sort();
    updateOverall(slotA, overall.elapsedSec(), 0.0);
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, step);
  }
}

}  // namespace wtcva
