#include "framework/TemplateMatcherMultipass_Stage_Finger.h"

#include "FrameworkError.h"
#include "StageCallCounter.h"
#include "StageMatchEngine_Finger.h"
#include "StageScan.h"
#include "ThresholdSearch.h"
#include "core/CPellicThreadPool.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "core/PerfCount.h"
#include "framework/IdentityMetadata.h"
#include "framework/TemplateBlockImp.h"
#include "framework/UniqueMetadataContainer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* fingerStageIdentifyC = "wtcva::TemplateMatcherMultipass_Stage_Finger::identifyTemplate";
constexpr const char* fingerStageBlockC = "TEMPLATE_MATCHING_MULTIPASS";

using namespace wtcva;
using detail::partition;
using detail::yieldAfter;
using wtidy::IdentityMetadata;
using wtidy::Types;

struct FingerThreadRecord {
  wtidy::StageMatchEngine_Base* engine = nullptr;
  GalleryEntry* first = nullptr;
  GalleryEntry* last = nullptr;
  unsigned count = 0;
  NormalisationResult* output = nullptr;
  unsigned dataSize = 0;
  unsigned resultLength = 0;
  wtidy::Algorithm algorithm = wtidy::unknownAlgorithm;
  unsigned probeSlot = 0;
  KQint32 personMask = 0;
  KQuint32 scoreIndex = 0;
  KQuint32 maxAlgorithmMatchCount = 0;
  unsigned matched = 0;
  unsigned written = 0;
  // Miss analysis: the traced person and what became of its entry.
  KQuint64 tracedPersonId = 0;
  bool found = false;
  bool scored = false;
  float rawScore = 0.0f;
  float fusedScore = 0.0f;
  IdentityMetadata* tracedMetadata = nullptr;
  const unsigned char* tracedData = nullptr;
};

FingerThreadRecord& recordOf(kqutl::CPellicThreadPool::ThreadData& dataA) {
  return static_cast<FingerThreadRecord*>(dataA.userData)[dataA.index];
}

float scoreOf(FingerThreadRecord& recordA, const GalleryEntry& entryA) {
  yieldAfter(++recordA.matched);
  return recordA.engine->matchWithPrepared(entryA.dataPtr, recordA.dataSize, entryA.prepared.get());
}

// Single-instance passes: candidates above a running threshold that starts
// at the engine's invalid score, over a buffer of twice the result length.
template <class Selected, class Rejected>
void keepBest(FingerThreadRecord& recordA, Selected selectedA, Rejected rejectedA) {
  std::vector<float> buffer(std::max(1u, 2 * recordA.resultLength));
  std::size_t position = 0;
  float threshold = recordA.engine->invalidScore();
  for (GalleryEntry* entry = recordA.first; entry != recordA.last; ++entry) {
    if (!selectedA(*entry->metadataPtr)) continue;
    const float score = scoreOf(recordA, *entry);
    if (!(score > threshold)) {
      rejectedA(*entry->metadataPtr);
      continue;
    }
    recordA.output[recordA.written++] = {score, entry};
    buffer[position++] = score;
    if (position == buffer.size()) {
      std::sort(buffer.begin(), buffer.end(), std::greater<float>());
      position = buffer.size() / 2;
      threshold = buffer[position];
    }
  }
}

// Filter and real passes: every selected entry's score goes to its record.
template <class Selected, class Effect>
void scoreInto(FingerThreadRecord& recordA, Selected selectedA, Effect effectA) {
  for (GalleryEntry* entry = recordA.first; entry != recordA.last; ++entry) {
    if (!selectedA(*entry->metadataPtr)) continue;
    effectA(*entry, scoreOf(recordA, *entry));
  }
  recordA.written = recordA.matched;
}

void addFilter(FingerThreadRecord& recordA, const GalleryEntry& entryA, float scoreA) {
  entryA.metadataPtr->addFilterScore(recordA.probeSlot, scoreA);
}

void addReal(FingerThreadRecord& recordA, const GalleryEntry& entryA, float scoreA) {
  wtidy::IdentityResult* result = entryA.metadataPtr->identityResult(recordA.probeSlot);
  result->addRawScore(recordA.scoreIndex, entryA.sampleId, scoreA, true, false, false);
  result->increaseCount(recordA.algorithm);
}

const auto all = [](IdentityMetadata&) { return true; };
const auto keep = [](IdentityMetadata&) {};

void singleInstance(kqutl::CPellicThreadPool::ThreadData& dataA) { keepBest(recordOf(dataA), all, keep); }

void singleInstancePM(kqutl::CPellicThreadPool::ThreadData& dataA) {
  FingerThreadRecord& r = recordOf(dataA);
  keepBest(
      r, [&](IdentityMetadata& m) { return m.getRealSelected(r.probeSlot); },
      [&](IdentityMetadata& m) { m.setSelected(r.probeSlot, false); });
}

void singleInstancePMF(kqutl::CPellicThreadPool::ThreadData& dataA) {
  FingerThreadRecord& r = recordOf(dataA);
  keepBest(r, [&](IdentityMetadata& m) { return m.getFilterSelectedReset(r.probeSlot, r.personMask); }, keep);
}

void filterScores(kqutl::CPellicThreadPool::ThreadData& dataA) {
  FingerThreadRecord& r = recordOf(dataA);
  scoreInto(r, all, [&](const GalleryEntry& e, float s) { addFilter(r, e, s); });
}

void filterScoresPMF(kqutl::CPellicThreadPool::ThreadData& dataA) {
  FingerThreadRecord& r = recordOf(dataA);
  scoreInto(
      r, [&](IdentityMetadata& m) { return m.getFilterSelected(r.probeSlot, static_cast<int>(r.maxAlgorithmMatchCount), r.personMask); },
      [&](const GalleryEntry& e, float s) { addFilter(r, e, s); });
}

void realScores(kqutl::CPellicThreadPool::ThreadData& dataA) {
  FingerThreadRecord& r = recordOf(dataA);
  scoreInto(r, all, [&](const GalleryEntry& e, float s) { addReal(r, e, s); });
}

void realScoresPM(kqutl::CPellicThreadPool::ThreadData& dataA) {
  FingerThreadRecord& r = recordOf(dataA);
  scoreInto(
      r, [&](IdentityMetadata& m) { return m.getRealSelected(r.probeSlot, r.maxAlgorithmMatchCount); },
      [&](const GalleryEntry& e, float s) { addReal(r, e, s); });
}

void realScoresPMF(kqutl::CPellicThreadPool::ThreadData& dataA) {
  FingerThreadRecord& r = recordOf(dataA);
  scoreInto(
      r, [&](IdentityMetadata& m) { return m.getFilterSelected(r.probeSlot, static_cast<int>(r.maxAlgorithmMatchCount), r.personMask); },
      [&](const GalleryEntry& e, float s) { addReal(r, e, s); });
}

bool isMinutiaAlgorithm(wtidy::Algorithm algorithmA) {
  return algorithmA == wtidy::rqf || algorithmA == wtidy::rqm || algorithmA == wtidy::rqf360 ||
         algorithmA == wtidy::rqfi;
}

// Miss analysis: every selected entry below the limit is scored into its
// record; the traced person's entry is noted.
void usePersonMask(kqutl::CPellicThreadPool::ThreadData& dataA) {
  FingerThreadRecord& r = recordOf(dataA);
  auto* rqmEngine = dynamic_cast<wtidy::StageMatchEngine_FP_RqM*>(r.engine);
  for (GalleryEntry* entry = r.first; entry != r.last; ++entry) {
    IdentityMetadata& metadata = *entry->metadataPtr;
    const bool traced = metadata.key().personId() == r.tracedPersonId;
    if (traced && !r.found) {
      r.found = true;
      r.tracedMetadata = &metadata;
      r.tracedData = entry->dataPtr;
    }
    if (!metadata.getRealSelected(r.probeSlot) ||
        metadata.identityResult(r.probeSlot)->getCount(r.algorithm) > r.maxAlgorithmMatchCount) {
      continue;
    }
    const float raw = scoreOf(r, *entry);
    wtidy::IdentityResult* result = metadata.identityResult(r.probeSlot);
    const float fused = result->addRawScore(r.scoreIndex, entry->sampleId, raw, true, false, false);
    if (traced && r.tracedMetadata == &metadata) {
      r.scored = true;
      r.rawScore = raw;
      r.fusedScore = fused;
    }
    if (r.algorithm == wtidy::rqm && rqmEngine != nullptr) rqmEngine->updateMaxScore(fused);
    if (isMinutiaAlgorithm(r.algorithm)) result->increaseCount(r.algorithm);
    if (r.algorithm == wtidy::rpv && fused < r.engine->invalidScore()) {
      metadata.setSelected(r.probeSlot, false);
      continue;
    }
    r.output[r.written++] = {fused, entry};
  }
}

using WorkFunctionPtr = void (*)(kqutl::CPellicThreadPool::ThreadData&);

WorkFunctionPtr workFunction(TemplateMatcherMultipass_Stage_Finger::WorkFunction functionA) {
  using Stage = TemplateMatcherMultipass_Stage_Finger;
  switch (functionA) {
    case Stage::fingerUsePersonMask: return usePersonMask;
    case Stage::finger2SingleInstance: return singleInstance;
    case Stage::finger2FilterScores: return filterScores;
    case Stage::finger2RealScores: return realScores;
    case Stage::finger2SingleInstancePMF: return singleInstancePMF;
    case Stage::finger2SingleInstancePM: return singleInstancePM;
    case Stage::finger2FilterScoresPMF: return filterScoresPMF;
    case Stage::finger2RealScoresPMF: return realScoresPMF;
    case Stage::finger2RealScoresPM: return realScoresPM;
  }
  return realScoresPM;
}

void fingerStageAttribute(std::ostream& outA, const char* nameA, const std::string& valueA) {
  outA << nameA << " = \"" << valueA << "\" ";
}

std::string number(float valueA) {
  std::ostringstream text;
  text << valueA;
  return text.str();
}

struct MissAnalysisInput {
  wtidy::Modality modality;
  wtidy::Instance instance;
  wtidy::Algorithm algorithm;
  unsigned matched;
  unsigned length;
  unsigned probeSlot;
  unsigned dataSize;
  wtidy::StageMatchEngine_Base* engine;
  const unsigned char* probeData;
  unsigned probeSize;
};

// The stage's line of the miss analysis for the traced person.
std::string missAnalysisLine(const MissAnalysisInput& inA, const std::vector<FingerThreadRecord>& recordsA,
                             const std::vector<NormalisationResult>& candidatesA) {
  const auto traced = std::find_if(recordsA.begin(), recordsA.end(), [](const auto& r) { return r.found; });
  const bool found = traced != recordsA.end();
  std::ostringstream line;
  line << "<stage ";
  fingerStageAttribute(line, "modality", Types::modality2Text(inA.modality));
  fingerStageAttribute(line, "instance", Types::instance2Text(inA.instance));
  fingerStageAttribute(line, "algorithm", Types::algorithm2Text(inA.algorithm));
  fingerStageAttribute(line, "localGallerySize", std::to_string(inA.matched));
  fingerStageAttribute(line, "localMaxResultLength", std::to_string(inA.length));
  fingerStageAttribute(line, "kept", !found ? "NA" : traced->tracedMetadata->getRealSelected(inA.probeSlot) ? "true" : "false");
  line << inA.engine->templateInfo(inA.probeData, inA.probeSize, true);
  if (found) {
    line << inA.engine->templateInfo(traced->tracedData, inA.dataSize, false);
    if (traced->scored) {
      const float h = traced->fusedScore;
      const auto above = std::count_if(candidatesA.begin(), candidatesA.end(), [h](const auto& c) { return c.score > h; });
      fingerStageAttribute(line, "rawScore", number(traced->rawScore));
      fingerStageAttribute(line, "fusedScore", number(h));
      fingerStageAttribute(line, "rank", std::to_string(above + 1));
    } else {
      fingerStageAttribute(line, "rawScore", "NA");
      fingerStageAttribute(line, "fusedScore", number(traced->tracedMetadata->identityResult(inA.probeSlot)->getFusedScore()));
      fingerStageAttribute(line, "rank", "NA");
    }
  }
  line << "/>";
  return line.str();
}

}  // namespace

namespace wtcva {

TemplateMatcherMultipass_Stage_Finger::TemplateMatcherMultipass_Stage_Finger(wtidy::Modality modalityA,
                                                                             wtidy::Instance instanceA,
                                                                             wtidy::Algorithm algorithmA)
    : TemplateMatcherMultipass_Stage_Common(modalityA, instanceA, algorithmA),
      maxRqfMatchCountM(kqutl::CorvanaInformation::getIntFromConfigFile(fingerStageBlockC, "maxRqfMatchCount")),
      maxRqf360MatchCountM(kqutl::CorvanaInformation::getIntFromConfigFile(fingerStageBlockC, "maxRqf360MatchCount")),
      maxRqfiMatchCountM(kqutl::CorvanaInformation::getIntFromConfigFile(fingerStageBlockC, "maxRqfiMatchCount")),
      maxRqmMatchCountM(kqutl::CorvanaInformation::getIntFromConfigFile(fingerStageBlockC, "maxRqmMatchCount")) {}

TemplateMatcherMultipass_Stage_Finger::~TemplateMatcherMultipass_Stage_Finger() = default;

int TemplateMatcherMultipass_Stage_Finger::matchLimit() const {
  switch (algorithmM) {
    case wtidy::rqf: return maxRqfMatchCountM;
    case wtidy::rqf360: return maxRqf360MatchCountM;
    case wtidy::rqfi: return maxRqfiMatchCountM;
    case wtidy::rqm: return maxRqmMatchCountM;
    default: return maxAlgorithmMatchCountM;
  }
}

TemplateMatcherMultipass_Stage_Finger::WorkFunction TemplateMatcherMultipass_Stage_Finger::chooseWorkFunction(
    bool missAnalysisA, KQint32 personMaskA, bool useFilterScoresA, bool filterScoreStageA,
    bool singleAlgorithmStageA) {
  if (missAnalysisA) return fingerUsePersonMask;
  if (personMaskA < 0) {
    if (singleAlgorithmStageA) return finger2SingleInstance;
    if (filterScoreStageA && useFilterScoresA) return finger2FilterScores;
    return finger2RealScores;
  }
  if (singleAlgorithmStageA) return useFilterScoresA ? finger2SingleInstancePMF : finger2SingleInstancePM;
  if (filterScoreStageA && useFilterScoresA) return finger2FilterScoresPMF;
  return useFilterScoresA ? finger2RealScoresPMF : finger2RealScoresPM;
}

const char* TemplateMatcherMultipass_Stage_Finger::workFunctionName(WorkFunction functionA) {
  switch (functionA) {
    case fingerUsePersonMask: return "matchThreadMultiFcn_FingerUsePersonMask";
    case finger2SingleInstance: return "matchThreadMultiFcn_Finger2_SingleInstance";
    case finger2FilterScores: return "matchThreadMultiFcn_Finger2_FilterScores";
    case finger2RealScores: return "matchThreadMultiFcn_Finger2_RealScores";
    case finger2SingleInstancePMF: return "matchThreadMultiFcn_Finger2_SingleInstance_PMF";
    case finger2SingleInstancePM: return "matchThreadMultiFcn_Finger2_SingleInstance_PM";
    case finger2FilterScoresPMF: return "matchThreadMultiFcn_Finger2_FilterScores_PMF";
    case finger2RealScoresPMF: return "matchThreadMultiFcn_Finger2_RealScores_PMF";
    case finger2RealScoresPM: return "matchThreadMultiFcn_Finger2_RealScores_PM";
  }
  return "";
}

namespace {

// One work record per engine over its slice of the gallery: a copy of
// commonA with the engine (its probe set) and the slice's output.
std::vector<FingerThreadRecord> threadRecords(const FingerThreadRecord& commonA, std::vector<GalleryEntry>& entriesA,
                                              EngineList& enginesA, const unsigned char* probeDataA,
                                              unsigned probeSizeA, std::vector<NormalisationResult>& candidatesA) {
  std::vector<FingerThreadRecord> records(enginesA.size(), commonA);
  partition(entriesA, records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    FingerThreadRecord& record = records[i];
    record.engine = enginesA[i];
    record.engine->setProbeForIdentification(probeDataA, probeSizeA);
    record.output = candidatesA.data() + (record.first - entriesA.data());
  }
  return records;
}

// The pass's result length: the stage's share of the unique records within
// its bounds; at least the slot's results (then reselectA is cleared) give
// the slot's size.
unsigned passResultLength(wtidy::UniqueMetadataContainer& containerA, const MultipassConfig::Matchmode& stageA,
                          unsigned probeSlotA, bool& reselectA) {
  const double unique = static_cast<double>(containerA.numberOfUniqueIdRecords());
  unsigned length = static_cast<unsigned>(std::floor(unique * stageA.resultLengthGlobalPercent / 100.0 + 0.5));
  length = std::min(stageA.resultLengthMax, std::max(stageA.resultLengthMin, length));
  if (length >= containerA.getResultsSize(probeSlotA)) {
    reselectA = false;
    length = containerA.getResultsSize(probeSlotA);
  }
  return length;
}

// After a pass over several instances: the slot's results sorted and cut to
// lengthA with its person mask and filter flags moved on, or (nothing to
// cut) its counts reset on the last stage.
void reselectPersons(wtidy::UniqueMetadataContainer& containerA, unsigned probeSlotA,
                     const MultipassConfig::Matchmode& stageA, bool useFilterA, bool lastStageA, bool reselectA,
                     unsigned lengthA) {
  if (reselectA) {
    containerA.sortAndCleanResultContainer(probeSlotA, !(stageA.filterScore && useFilterA), lengthA, !lastStageA);
    if (lastStageA) {
      if (stageA.filterScore && containerA.usePersonMask(probeSlotA) == 0) {
        containerA.cleanExcludedFromResultContainer(probeSlotA);
      }
      containerA.setUsePersonMask(probeSlotA, 1);
    } else if (containerA.usePersonMask(probeSlotA) < 0) {
      containerA.setUsePersonMask(probeSlotA, 0);
    }
    if (!stageA.filterScore) containerA.setUseFilterScores(probeSlotA, false);
  } else if ((stageA.filterScore || !useFilterA) && lastStageA) {
    if (useFilterA) {
      containerA.resetFilterScoresResultContainer(probeSlotA);
    } else {
      containerA.resetRealAlgCountResultContainer(probeSlotA);
    }
  }
}

// The settings every worker's record shares.
FingerThreadRecord commonFingerRecord(unsigned dataSizeA, unsigned resultLengthA, wtidy::Algorithm algorithmA,
                                      unsigned probeSlotA, KQint32 personMaskA, KQuint32 scoreIndexA, int matchLimitA,
                                      KQuint64 tracedPersonIdA) {
  FingerThreadRecord common;
  common.dataSize = dataSizeA;
  common.resultLength = resultLengthA;
  common.algorithm = algorithmA;
  common.probeSlot = probeSlotA;
  common.personMask = personMaskA;
  common.scoreIndex = scoreIndexA;
  common.maxAlgorithmMatchCount = static_cast<KQuint32>(std::max(0, matchLimitA));
  common.tracedPersonId = tracedPersonIdA;
  return common;
}

// A multi-algorithm stage of real scores after filter scores: the filter
// selection becomes the real result and the person mask.
void leaveFilterScores(wtidy::UniqueMetadataContainer& containerA, unsigned probeSlotA) {
  if (!containerA.useFilterScores(probeSlotA)) return;
  containerA.selectAndCleanFilterIntoRealResultContainer(probeSlotA);
  containerA.setUsePersonMask(probeSlotA, 1);
  containerA.setUseFilterScores(probeSlotA, false);
}

void runFingerWorkers(std::vector<FingerThreadRecord>& recordsA,
                      TemplateMatcherMultipass_Stage_Finger::WorkFunction chosenA) {
  if (kqutl::CorvanaInformation::debugLevelS >= 4) {
    std::cerr << "\t-- " << TemplateMatcherMultipass_Stage_Finger::workFunctionName(chosenA) << ": " << std::endl;
  }
  kqutl::CPellicThreadPool pool(static_cast<int>(recordsA.size()), recordsA.data());
  if (!pool.DoThreadedWork(workFunction(chosenA)))
    kqxcp::throwError("A matching worker failed.", revisionC, kqxcp::knownAs(fingerStageIdentifyC));
}

}  // namespace

void TemplateMatcherMultipass_Stage_Finger::identifyTemplate(const wtidy::TemplateBlockImp* probeA,
                                                             GalleryEntryData galleryA,
                                                             std::vector<wtidy::IdentityMetadata*>&,
                                                             unsigned probeSlotA, EngineList& enginesA,
                                                             MatchConfigData& configA, float& matchTimeA,
                                                             float& selectTimeA) {
  detail::identifyStep(enginesA, "Caught", revisionC, [&](const char*& stepA) {
    identifyInternal(probeA, galleryA, probeSlotA, enginesA, configA, matchTimeA, selectTimeA, stepA);
  });
}

const unsigned char* TemplateMatcherMultipass_Stage_Finger::rawProbeData(const wtidy::TemplateBlockImp* probeA,
                                                                         EngineList& enginesA, unsigned& sizeA) const {
  if (probeA == nullptr) {
    reportProbeError("Incomming probe is null", fingerStageIdentifyC);
    return nullptr;
  }
  const unsigned char* data = enginesA.front()->extractRawData(probeA, sizeA, true);
  if (sizeA == 0 || data == nullptr) {
    reportProbeError("Failed to extraxt probedata from given probe", fingerStageIdentifyC);
    return nullptr;
  }
  return data;
}

void TemplateMatcherMultipass_Stage_Finger::identifyInternal(const wtidy::TemplateBlockImp* probeA,
                                                             GalleryEntryData galleryA, unsigned probeSlotA,
                                                             EngineList& enginesA, MatchConfigData& configA,
                                                             float& matchTimeA, float& selectTimeA,
                                                             const char*& stepA) {
  kqutl::PerfCount overall;
  overall.restart();
  matchTimeA = 0.0f;
  selectTimeA = 0.0f;
  if (enginesA.empty())
    kqxcp::throwError("No match engine for the stage", revisionC, kqxcp::knownAs(fingerStageIdentifyC));
  loadAdditionalParametersFromConfigFile(enginesA, configA);
  unsigned probeSize = 0;
  const unsigned char* probeData = rawProbeData(probeA, enginesA, probeSize);
  if (probeData == nullptr) return;
  wtidy::UniqueMetadataContainer& container = *configA.container;
  const MultipassConfig::Matchmode& stage = *configA.stage;
  const KQuint32 scoreIndex = scoreIndexIn(container);
  kqutl::PerfCount phase;
  phase.restart();
  double phases[4] = {0.0, 0.0, 0.0, 0.0};
  std::vector<GalleryEntry>& entries = *galleryA.entries;
  const bool debug3 = kqutl::CorvanaInformation::debugLevelS >= 3;
  if (entries.empty() && debug3) kqntc::debug << "pass skipped" << kqntc::notify;
  std::vector<NormalisationResult> candidates(entries.size(), NormalisationResult{0.0f, nullptr});

  if (!stage.filterScore && !configA.singleAlgorithmStage) leaveFilterScores(container, probeSlotA);
  const KQint32 personMask = container.usePersonMask(probeSlotA);
  const bool useFilter = container.useFilterScores(probeSlotA);

  stepA = "Set Thread data";
  const FingerThreadRecord common = commonFingerRecord(galleryA.dataSize, stage.resultLengthMax, algorithmM, probeSlotA,
                                                      personMask, scoreIndex, matchLimit(), configA.missAnalysisPersonId);
  std::vector<FingerThreadRecord> records = threadRecords(common, entries, enginesA, probeData, probeSize, candidates);
  phases[0] = phase.elapsedSec();

  stepA = "Matching";
  const WorkFunction chosen =
      chooseWorkFunction(configA.doMissAnalysis, personMask, useFilter, stage.filterScore, configA.singleAlgorithmStage);
  runFingerWorkers(records, chosen);
  detail::tallyRecords(records, matchedCountM, candidateCountM);
  matchTimeA = static_cast<float>(overall.elapsedSec());
  overall.restart();
  if (debug3) std::cerr << "\t-- lSel: " << matchedCountM << std::endl;
  phases[1] = phase.elapsedSec();

  bool reselect = true;
  const unsigned length = passResultLength(container, stage, probeSlotA, reselect);
  if (configA.singleAlgorithmStage) {
    std::vector<NormalisationResult> kept = detail::compactOutputs<NormalisationResult>(records, candidateCountM);
    keepSingleInstanceCandidates(kept, length, probeSlotA, scoreIndex, useFilter, stage.filterScore, container, phase,
                                 phases[2]);
  } else {
    reselectPersons(container, probeSlotA, stage, useFilter, configA.lastAlgorithmStage, reselect, length);
  }
  if (configA.doMissAnalysis) {
    if (debug3) std::cerr << "--doMissanalysisM " << std::endl;
    configA.missAnalysisResult = missAnalysisLine({modalityM, instanceM, algorithmM, matchedCountM, length, probeSlotA,
                                                   galleryA.dataSize, enginesA.front(), probeData, probeSize},
                                                  records, candidates);
  }
  for (wtidy::StageMatchEngine_Base* engine : enginesA) engine->releaseProbe();
  phases[3] = phase.elapsedSec();
  if (kqutl::CorvanaInformation::debugLevelS >= 6) reportTiming(phases);
  selectTimeA = static_cast<float>(overall.elapsedSec());
}

void TemplateMatcherMultipass_Stage_Finger::reportTiming(const double (&phasesA)[4]) const {
  const unsigned count = countStageCall(modalityM, instanceM, algorithmM);
  std::cerr << "\n\t\t " << count << " x " << std::endl
            << "\t\t 1.) Create partitions       : " << phasesA[0] << std::endl
            << "\t\t 2.) DoThreadedWork (woSort) : " << phasesA[1] << std::endl
            << "\t\t 3.) Sort/threshold          : " << phasesA[2] << std::endl
            << "\t\t 4.) Reselect Persons        : " << phasesA[3] << std::endl;
}

void TemplateMatcherMultipass_Stage_Finger::keepSingleInstanceCandidates(
    std::vector<NormalisationResult>& candidatesA, unsigned lengthA, unsigned probeSlotA, KQuint32 scoreIndexA,
    bool useFilterA, bool filterStageA, wtidy::UniqueMetadataContainer& containerA, const kqutl::PerfCount& phaseA,
    double& searchTimeA) const {
  const int count = static_cast<int>(candidatesA.size());
  if (useFilterA) {
    if (containerA.getResultsSize(probeSlotA) == matchedCountM) {
      containerA.resetFilterResultContainer(probeSlotA);
    } else {
      containerA.resetResultContainer(probeSlotA);
    }
  }
  if (lengthA < containerA.size()) containerA.setDirtyResultsFlag(probeSlotA, false);
  if (lengthA == 0) return;
  const bool keptAll = static_cast<int>(lengthA) >= count;
  wtidy::ThresholdCut cut;
  if (!keptAll) cut = wtidy::searchThreshold(candidatesA.data(), count, static_cast<int>(lengthA));
  searchTimeA = phaseA.elapsedSec();
  int budget = keptAll ? static_cast<int>(lengthA) : static_cast<int>(lengthA) + cut.equal - cut.total;
  const auto kept = [&](const NormalisationResult& candidateA) {
    if (keptAll || candidateA.score > cut.threshold) return true;
    if (candidateA.score == cut.threshold && budget > 0) {
      --budget;
      return true;
    }
    return false;
  };
  if (filterStageA && useFilterA) {
    for (const NormalisationResult& candidate : candidatesA) {
      if (kept(candidate)) candidate.entry->metadataPtr->setFilterSelectedResult(probeSlotA, true);
    }
    containerA.setUsePersonMask(probeSlotA, 1);
    return;
  }
  if (keptAll) containerA.setDirtyResultsFlag(probeSlotA, false);
  for (const NormalisationResult& candidate : candidatesA) {
    IdentityMetadata& metadata = *candidate.entry->metadataPtr;
    if (!kept(candidate)) {
      metadata.setSelected(probeSlotA, false);
      continue;
    }
    wtidy::IdentityResult* result = metadata.identityResult(probeSlotA);
    result->addRawScore(scoreIndexA, candidate.entry->sampleId, candidate.score, true, false, false);
    result->increaseCount(algorithmM);
    if (useFilterA) result->resetRealAlgCount();
  }
  if (!useFilterA) containerA.selectAndCleanByAlgCountResultContainer(probeSlotA);
  containerA.setUsePersonMask(probeSlotA, 1);
  containerA.setUseFilterScores(probeSlotA, false);
}

float TemplateMatcherMultipass_Stage_Finger::verify(const wtidy::TemplateBlockImp* probeA,
                                                    const wtidy::TemplateBlockImp* galleryA, EngineList& enginesA,
                                                    const MatchConfigData& configA) const {
  if (enginesA.empty()) kqxcp::throwError("No match engine for the stage", revisionC);
  if (probeA == nullptr) kqxcp::throwError("probePtrA has not the configured algorithm", revisionC);
  if (galleryA == nullptr) kqxcp::throwError("galleryPtrA has not the configured algorithm", revisionC);
  if (algorithmM == wtidy::rqfi || algorithmM == wtidy::rqf360) {
    if (probeA->algorithm() != wtidy::rqf)
      kqxcp::throwError("probePtrA is not compatible with the configured algorithm", revisionC);
    if (galleryA->algorithm() != wtidy::rqf) {
      kqxcp::throwError("galleryPtrA is not compatible with the configured algorithm", revisionC);
    }
  } else {
    if (probeA->algorithm() != algorithmM) kqxcp::throwError("probePtrA has not the configured algorithm", revisionC);
    if (galleryA->algorithm() != algorithmM)
      kqxcp::throwError("galleryPtrA has not the configured algorithm", revisionC);
  }
  wtidy::StageMatchEngine_Base& engine = *enginesA.front();
  unsigned probeSize = 0;
  const unsigned char* probeData = engine.extractRawData(probeA, probeSize, true);
  unsigned gallerySize = 0;
  const unsigned char* galleryData = engine.extractRawData(galleryA, gallerySize, false);
  if (gallerySize == 0) kqxcp::throwError("Gallery sata size of given gallery template is NULL", revisionC);
  if (probeSize == 0 && algorithmM == wtidy::rqfi) {
    probeData = engine.extractRawData(probeA, probeSize, false);
    if (probeSize != 0) engine.setProbeSet(true);
  }
  if (probeSize == 0) {
    engine.setProbeSet(false);
    kqxcp::throwError("Probe data size of given probe template is NULL", revisionC);
  }
  loadAdditionalParametersFromConfigFile(enginesA, configA);
  float score = 0.0f;
  try {
    score = engine.verify(probeData, probeSize, galleryData, gallerySize);
  } catch (...) {
    engine.setProbeSet(false);
    throw;
  }
  engine.setProbeSet(false);
  return score;
}

}  // namespace wtcva
