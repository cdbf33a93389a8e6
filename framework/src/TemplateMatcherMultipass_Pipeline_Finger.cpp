#include "framework/TemplateMatcherMultipass_Pipeline_Finger.h"

#include "CvaFinger/CldFinger.h"
#include "FrameworkError.h"
#include "PipelineSupport.h"
#include "StageMatchEngine_Finger.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "core/PerfCount.h"
#include "framework/FingerProbePlan.h"
#include "framework/IdRecordFingerDecorator.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/ResultTree.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/TemplateMatcherMultipass_TemplateContainer.h"
#include "framework/UniqueMetadataContainer.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr unsigned fingerPipelineErrorCodeC = static_cast<unsigned>(-1);
constexpr const char* performFunctionC = "wtcva::TemplateMatcherMultipass_Pipeline_Finger::performStage";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* resultListFunctionC =
    "wtcva::TemplateMatcherMultipass_Pipeline_Finger::createNewResultListFromUniqueMetaDataState";
constexpr int rqfFlavourC = 2;
constexpr int rqf360FlavourC = 6;

using namespace wtcva;
using wtidy::Algorithm;
using wtidy::Types;

int debugLevel() { return static_cast<int>(kqutl::CorvanaInformation::debugLevelS); }

// The slot's finger module object, made on the first RqF conversion and
// kept for the life of the slot.
class SlotCldFinger : public SlotWorkingObject {
 public:
  wtfpt::CldFinger finger;
};

wtfpt::CldFinger& slotFinger(ThreadStruct& slotA) {
  auto* held = dynamic_cast<SlotCldFinger*>(slotA.cldFinger.get());
  if (held == nullptr) {
    slotA.cldFinger = std::make_unique<SlotCldFinger>();
    held = static_cast<SlotCldFinger*>(slotA.cldFinger.get());
  }
  return held->finger;
}

int readMaxMinutiaCount() {
  try {
    return kqutl::CorvanaInformation::getIntFromConfigFile("MATCHING_DECORATOR_DEFINITION",
                                                            "RqfMaxMinutiaCountForProbe");
  } catch (...) {
    return -1;
  }
}

bool isCombinable(Algorithm algorithmA) {
  return algorithmA == wtidy::rpb || algorithmA == wtidy::rpv || algorithmA == wtidy::rqv || algorithmA == wtidy::fva;
}

// The probe's block of a stage; a block the pipeline makes is handed to madeA.
const wtidy::TemplateBlockImp* fingerProbeBlock(const wtidy::IdRecordImp& probeA,
                                                const std::vector<wtidy::TemplateKey>& keysA, Algorithm algorithmA,
                                                ThreadStruct& slotA, int maxMinutiaeA,
                                                std::unique_ptr<wtidy::TemplateBlockImp>& madeA) {
  const wtidy::IdRecordFingerDecorator decorator(&probeA);
  if (keysA.empty()) {
    if (!isCombinable(algorithmA)) return nullptr;
    if (debugLevel() >= 3) {
      std::cerr << "Create combined template from IdRecord : (" << Types::algorithm2Text(algorithmA) << ")";
    }
    madeA.reset(decorator.createDecoratedTemplateBlock(algorithmA));
    return madeA.get();
  }
  const wtidy::TemplateKey& key = keysA.front();
  if (algorithmA != wtidy::rqf && algorithmA != wtidy::rqf360 && algorithmA != wtidy::rqfi) {
    return probeA.getTemplateBlock(key, algorithmA, false);
  }
  if (debugLevel() >= 3) {
    std::cerr << (algorithmA == wtidy::rqfi ? "Create RqF(p) from RqM template for RqFi"
                                            : "Create RqF(p) from RqM template")
              << std::endl;
  }
  const int flavour = algorithmA == wtidy::rqf360 ? rqf360FlavourC : rqfFlavourC;
  madeA.reset(decorator.createRqFTemplateBlock(key, &slotFinger(slotA), flavour, maxMinutiaeA));
  if (madeA || algorithmA == wtidy::rqf360) return madeA.get();
  return probeA.getTemplateBlock(key, wtidy::rqf, false);
}

std::string stageLine(const MultipassConfig::Matchmode& stageA) {
  return Types::modality2Text(stageA.modality) + " | " + Types::instance2Text(stageA.instance) + " | " +
         Types::algorithm2Text(stageA.algorithm);
}

// A stage's result-length value: element indexA of its list when present.
template <class T>
T listValue(const std::vector<T>& listA, std::size_t indexA, T ownA) {
  return listA.size() > indexA ? listA[indexA] : ownA;
}

struct RankedCandidate {
  float fused;
  wtidy::IdentityMetadata* metadata;
};

void sortByFusedScore(std::vector<RankedCandidate>& candidatesA, std::size_t countA) {
  std::sort(candidatesA.begin(), candidatesA.begin() + static_cast<std::ptrdiff_t>(countA),
            [](const RankedCandidate& aA, const RankedCandidate& bA) { return aA.fused > bA.fused; });
}

std::string stageNames(const MultipassConfig::Matchmode& stageA) {
  return Types::modality2Text(stageA.modality) + "/" + Types::instance2Text(stageA.instance) + "/" +
         Types::algorithm2Text(stageA.algorithm);
}

// The algorithms in the order a result names them: the first one counted.
constexpr Algorithm rankedFingerAlgorithmsC[] = {wtidy::rqm, wtidy::rqfi, wtidy::rqf360, wtidy::rqf};

// The last stage that keeps results at list index kA; throws when none does.
const MultipassConfig::Matchmode& lastListingStage(const MultipassConfig& configA, std::size_t kA) {
  const MultipassConfig::Matchmode* last = nullptr;
  for (auto stage = configA.stages.rbegin(); stage != configA.stages.rend() && last == nullptr; ++stage) {
    if (listValue(stage->resultLengthMaxList, kA, stage->resultLengthMax) != 0) last = &*stage;
  }
  if (last == nullptr) {
    kqxcp::throwCodedError("createFingerNewResultListFromUniqueMetaDataState nStages <1 or all max results 0",
                           revisionC, fingerPipelineErrorCodeC, kqxcp::knownAs(resultListFunctionC));
  }
  return *last;
}

// The result length: the stage's share of the unique records, at least the
// candidates and the stage's minimum, at most its maximum and the records.
std::size_t fingerResultLength(const MultipassConfig::Matchmode& lastA, std::size_t kA, std::size_t uniqueA,
                               std::size_t candidatesA) {
  const float globalPercent = listValue(lastA.resultLengthGlobalPercentList, kA, lastA.resultLengthGlobalPercent);
  auto n = static_cast<std::size_t>(globalPercent / 100.0 * static_cast<double>(uniqueA) + 0.5);
  n = std::max(n, candidatesA);
  n = std::max<std::size_t>(n, listValue(lastA.resultLengthMinList, kA, lastA.resultLengthMin));
  n = std::min<std::size_t>(n, listValue(lastA.resultLengthMaxList, kA, lastA.resultLengthMax));
  return std::min(n, uniqueA);
}

// The n best candidates counted by every performed algorithm, best first,
// in a buffer of 2n that is halved whenever it fills; nothing when n is 0.
std::vector<RankedCandidate> bestAdmittedCandidates(const std::vector<wtidy::IdentityMetadata*>& candidatesA,
                                                    std::size_t n, const std::vector<Algorithm>& performedA,
                                                    std::size_t& writtenA) {
  std::vector<RankedCandidate> buffer(2 * n);
  std::size_t written = 0;
  float admission = -30000.0f;
  for (wtidy::IdentityMetadata* record : n == 0 ? std::vector<wtidy::IdentityMetadata*>() : candidatesA) {
    const wtidy::IdentityResult& result = *record->result();
    const bool counted = std::all_of(performedA.begin(), performedA.end(),
                                     [&result](Algorithm algorithmA) { return result.getCount(algorithmA) >= 1; });
    if (!counted || !(result.getFusedScore() > admission)) continue;
    buffer[written++] = {result.getFusedScore(), record};
    if (written == buffer.size()) {
      sortByFusedScore(buffer, written);
      admission = buffer[n].fused;
      written = n;
    }
  }
  sortByFusedScore(buffer, written);
  writtenA = std::min(written, n);
  return buffer;
}

// One result record per ranked candidate; without performed algorithms the
// scores are scaled so that the best is log10(unique + 10).
void writeRankedRecords(std::vector<wtidy::ResultIdRecord>& recordsA, const std::vector<RankedCandidate>& bufferA,
                        std::size_t writtenA, bool performedA, std::size_t uniqueA,
                        wtidy::ResultParameter& resultParameterA) {
  float scale = 1.0f;
  const auto logUnique = static_cast<float>(std::log10(static_cast<double>(uniqueA) + 10.0));
  // Only a positive best score scales; a negative one would reverse the order.
  if (!performedA && writtenA > 0 && bufferA[0].fused + 0.1f > 0.0f) scale = logUnique / (bufferA[0].fused + 0.1f);
  for (std::size_t i = 0; i < writtenA; ++i) {
    const wtidy::IdentityResult& result = *bufferA[i].metadata->result();
    Algorithm algorithm = wtidy::unknownAlgorithm;
    for (Algorithm candidate : rankedFingerAlgorithmsC) {
      if (result.getCount(candidate) != 0) {
        algorithm = candidate;
        break;
      }
    }
    const wtidy::IdRecordKey& key = bufferA[i].metadata->key();
    recordsA[i] = wtidy::ResultIdRecord(key.personId(), key.transactionId());
    recordsA[i].addScore(algorithm, result.getBestSample(), wtidy::fingerprint, wtidy::fingerUnknown,
                         (bufferA[i].fused + 0.1f) * scale, true, false, 1.0f, resultParameterA);
  }
}

}  // namespace

namespace wtcva {

TemplateMatcherMultipass_Pipeline_Finger::TemplateMatcherMultipass_Pipeline_Finger(const std::string& idA)
    : TemplateMatcherMultipass_Pipeline(idA) {}

void TemplateMatcherMultipass_Pipeline_Finger::identifyTransactionPrivate(
    const wtidy::IdRecordImp* probeA, ThreadStruct& slotA, wtidy::ProbeDescriptor* descriptorA,
    TemplateMatcherMultipass_TemplateContainer* galleryA, wtidy::UniqueMetadataContainer* metadataA,
    wtidy::ResultTreeList& resultsA) {
  std::string step;
  try {
    kqutl::PerfCount overall;
    overall.restart();
    slotA.clearWorkingLists();
    MultipassConfig config = configM;
    if (config.stages.empty()) {
      kqxcp::throwCodedError("No stages are configured in this pipeline", revisionC, fingerPipelineErrorCodeC);
    }
    slotA.perfEntries.resize(config.stages.size() + 2);
    const int maxMinutiae = readMaxMinutiaCount();
    kqutl::PerfCount query;
    query.restart();
    galleryA->clearPreloadedStages(slotA.index);
    metadataA->getResultContainer(slotA.index).reset();
    metadataA->setUseFilterScores(slotA.index, true);
    const float firstThreads = config.stages.front().nThreads;
    const unsigned threads = firstThreads >= 1.0f ? static_cast<unsigned>(firstThreads) : 1u;
    detail::applySearchRestriction(descriptorA, threads, slotA.index, *metadataA, config);
    detail::recordQueryFiltering(slotA.perfEntries[0], query.elapsedSec(), metadataA->size(), threads);

    step = "analyze probe";
    analyzeFingerProbe(config, *probeA, slotA);
    for (wtidy::StageMatchEngine_Base* engine : TemplateMatcherMultipass::getSharedMatchEngines(wtidy::rqm, slotA)) {
      if (auto* rqmEngine = dynamic_cast<wtidy::StageMatchEngine_FP_RqM*>(engine)) rqmEngine->resetMaxScore();
    }
    slotA.performedStagesPerAlgorithm.clear();
    metadataA->setDirtyResultsFlag(slotA.index, true);

    step = "start matching";
    std::vector<std::string> missTexts;
    runStages(config, *probeA, maxMinutiae, slotA, galleryA, metadataA, missTexts, step);
    galleryA->clearPreloadedStages(slotA.index);

    step = "fuse results";
    kqutl::PerfCount fusion;
    fusion.restart();
    if (metadataA->useFilterScores(slotA.index)) {
      resultsA.reduceAbsolute(0);
    } else {
      createNewResultListFromIdentityResultContainer(metadataA->getResultContainer(slotA.index), resultsA, slotA,
                                                     config);
    }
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

// The stages in their order, each with the probe's block of its algorithm;
// a stage without a stage identifier ends the loop.
void TemplateMatcherMultipass_Pipeline_Finger::runStages(MultipassConfig& configA, const wtidy::IdRecordImp& probeA,
                                                         int maxMinutiaeA, ThreadStruct& slotA,
                                                         TemplateMatcherMultipass_TemplateContainer* galleryA,
                                                         wtidy::UniqueMetadataContainer* metadataA,
                                                         std::vector<std::string>& missTextsA, std::string& stepA) {
  std::vector<wtidy::ResultTreeList> stageResults(configA.stages.size());
  for (unsigned i = 0; i < configA.stages.size(); ++i) {
    const MultipassConfig::Matchmode& stage = configA.stages[i];
    if (debugLevel() >= 1) detail::setStageTexts(slotA.perfEntries[i + 1], stage);
    stepA = "idRecordPtrA->getTemplateKeys";
    const std::vector<wtidy::TemplateKey> keys = probeA.getTemplateKeys(stage.modality, stage.instance);
    std::unique_ptr<wtidy::TemplateBlockImp> made;
    const wtidy::TemplateBlockImp* block = fingerProbeBlock(probeA, keys, stage.algorithm, slotA, maxMinutiaeA, made);
    if (block == nullptr) {
      if (debugLevel() >= 3) std::cerr << " - SKIP " << stageLine(stage) << std::endl;
      continue;
    }
    if (debugLevel() >= 3) std::cerr << " - PERF " << stageLine(stage) << std::endl;
    const wtidy::ProbeSampleDescriptor* sample =
        keys.empty() ? nullptr : detail::sampleDescriptor(configA, stage.instance, keys.front().sampleId);
    if (!performStage(configA, i, block, stageResults[i], sample, slotA, galleryA, metadataA)) break;
    if (debugLevel() >= 3) {
      std::cerr << "uniqueMetadataContainerPtrA->getResultsSize: " << metadataA->getResultsSize(slotA.index)
                << std::endl;
    }
    if (configA.missAnalysis) missTextsA.push_back(stageResults[i].missAnalysisResult());
  }
}

const wtidy::TemplateBlockImp* TemplateMatcherMultipass_Pipeline_Finger::verificationProbeBlock(
    const wtidy::IdRecordImp& probeA, const wtidy::TemplateKey& keyA, Algorithm algorithmA,
    Algorithm blockAlgorithmA, ThreadStruct& slotA, std::unique_ptr<wtidy::TemplateBlockImp>& madeA) {
  if (algorithmA != wtidy::rqf && algorithmA != wtidy::rqf360 && algorithmA != wtidy::rqfi) {
    return TemplateMatcherMultipass_Pipeline::verificationProbeBlock(probeA, keyA, algorithmA, blockAlgorithmA, slotA,
                                                                     madeA);
  }
  return fingerProbeBlock(probeA, {keyA}, algorithmA, slotA, readMaxMinutiaCount(), madeA);
}

void TemplateMatcherMultipass_Pipeline_Finger::updateOverall(ThreadStruct& slotA, double totalA,
                                                             double fusionA) const {
  if (debugLevel() < 1) return;
  if (slotA.perflogIdentifyCount >= perflogWarmUpCountM) {
    detail::recordOverall(slotA, configM.stages.front(), totalA, fusionA);
    detail::writePerformanceLog(slotA, configM.stages.front(), pipelineIdM, settingsM);
  }
  slotA.perflogIdentifyCount += 1;
}

bool TemplateMatcherMultipass_Pipeline_Finger::performStage(
    MultipassConfig configA, unsigned stageIndexA, const wtidy::TemplateBlockImp* probeA,
    wtidy::ResultTreeList& resultsA, const wtidy::ProbeSampleDescriptor* sampleDescriptorA, ThreadStruct& slotA,
    TemplateMatcherMultipass_TemplateContainer* galleryA, wtidy::UniqueMetadataContainer* metadataA) {
  const wtidy::BioMetricTriple triple = configA.stages.at(stageIndexA).triple();
  const Algorithm algorithm = triple.algorithm;
  const std::string tripleText = Types::bioTriple2Text(triple);
  try {
    kqutl::PerfCount stageWatch;
    stageWatch.restart();
    if (debugLevel() >= 9) {
      kqntc::debug << "(file - function - line) = (" << __FILE__ << " - " << performFunctionC << " - " << __LINE__
                   << ")\nperfStageIndexL = " << stageIndexA << " for algorithm " << static_cast<int>(algorithm)
                   << kqntc::notify;
    }
    configA.stages[stageIndexA] = beginFingerStage(configA, stageIndexA, slotA);
    const MultipassConfig::Matchmode& stage = configA.stages[stageIndexA];
    if (stage.resultLengthMax == 0) {
      if (debugLevel() >= 1) {
        std::cerr << "Skip this stage because the length '(resultLengthMax)' is 0" << tripleText << std::endl;
      }
      undoFingerStage(algorithm, slotA);
      return true;
    }
    EngineList engines = TemplateMatcherMultipass::getSharedMatchEngines(algorithm, slotA);
    if (maxThreadsPerProbeM != 0 && maxThreadsPerProbeM < engines.size()) engines.resize(maxThreadsPerProbeM);
    TemplateMatcherMultipass_Stage_Common* identifier = this->stage(triple);
    if (identifier == nullptr) {
      if (debugLevel() >= 1) {
        kqntc::error << "No templates stored for specified matching pipeline (stage : " << tripleText << ")"
                     << kqntc::notify;
      }
      return false;
    }
    MatchConfigData matchConfig(&stage, sampleDescriptorA, configA.missAnalysis, configA.missAnalysisPersonId,
                                metadataA, configA.processing, isSingleAlgorithmStage(algorithm, slotA),
                                isLastAlgorithmStage(algorithm, slotA));
    kqutl::PerfCount reloadWatch;
    reloadWatch.restart();
    const GalleryEntryData gallery = galleryA->getGalleryTemplates(triple, slotA.index, slotA.sharedEngines, false);
    const double reloadTime = reloadWatch.elapsedSec();
    if (gallery.entries == nullptr || gallery.entries->empty()) {
      if (debugLevel() >= 1) std::cerr << "Skip this stage because gallery size is 0" << tripleText << std::endl;
      undoFingerStage(algorithm, slotA);
      return true;
    }
    float identifyTime = 0.0f;
    float normalisationTime = 0.0f;
    detail::identifyReportingFailure(tripleText, [&] {
      std::vector<wtidy::IdentityMetadata*> unused;
      identifier->identifyTemplate(probeA, gallery, unused, slotA.index, engines, matchConfig, identifyTime,
                                   normalisationTime);
    });
    if (configA.missAnalysis) resultsA.setMissAnalysisResult(matchConfig.missAnalysisResult);
    if (debugLevel() >= 1 && slotA.perflogIdentifyCount >= perflogWarmUpCountM) {
      detail::recordStage(slotA.perfEntries[stageIndexA + 1], stage,
                          {identifier->matchedCount(), identifyTime, reloadTime, normalisationTime,
                           stageWatch.elapsedSec(), static_cast<unsigned>(engines.size())});
    }
  } catch (const kqxcp::Exception& exceptionA) {
    kqntc::error << "Catched kqxcp::Exception: in performStage:" << stageNames(configA.stages[stageIndexA]) << "\n"
                 << (exceptionA.getMessage() ? exceptionA.getMessage() : "") << kqntc::notify;
  } catch (...) {
    kqntc::error << "Catched unknown exception in performStage:" << stageNames(configA.stages[stageIndexA])
                 << kqntc::notify;
  }
  return true;
}

void TemplateMatcherMultipass_Pipeline_Finger::createNewResultListFromUniqueMetaDataState(
    wtidy::UniqueMetadataContainer* metadataA, wtidy::ResultTreeList& listA, ThreadStruct& slotA,
    const MultipassConfig& configA) {
  std::vector<wtidy::IdentityMetadata*>& candidates = slotA.workingLists[0];
  if (candidates.empty()) {
    for (wtidy::IdentityMetadata* record : metadataA->getInternalMetadataVector()) {
      if (record->getResultState(slotA.index) == wtidy::IdentityMetadata::hasResultS) candidates.push_back(record);
    }
  }
  const std::size_t k = slotA.resultLengthListIndex;
  const MultipassConfig::Matchmode& last = lastListingStage(configA, k);
  const std::size_t unique = metadataA->numberOfUniqueIdRecords();
  const std::size_t n = fingerResultLength(last, k, unique, candidates.size());
  std::vector<wtidy::ResultIdRecord>& records = listA.resultIdRecordVector();
  records.assign(n, wtidy::ResultIdRecord());

  std::vector<Algorithm> performed;
  for (Algorithm algorithm : rankedFingerAlgorithmsC) {
    const auto found = slotA.performedStagesPerAlgorithm.find(algorithm);
    if (found != slotA.performedStagesPerAlgorithm.end() && found->second > 0) performed.push_back(algorithm);
  }
  std::size_t written = 0;
  const std::vector<RankedCandidate> buffer = bestAdmittedCandidates(candidates, n, performed, written);
  writeRankedRecords(records, buffer, written, !performed.empty(), unique, slotA.resultParameter);
  if (debugLevel() >= 3) {
    kqntc::log << "createFingerResults 1st iteration nCount:" << written << "\n";
    // The further filling steps take from the slot's third to fifth working
    // lists, which nothing fills: they add no record.
    kqntc::log << "createFingerResults 2nd iteration nCount:" << written << "\n";
    kqntc::log << "createFingerResults 3rd iteration nCount:" << written << "\n" << kqntc::notify;
  }
  listA.reduceAbsolute(static_cast<unsigned>(written));
}

}  // namespace wtcva
