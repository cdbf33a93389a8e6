/*
 * Scores probes against a gallery on several threads and keeps the best candidates. For one probe,
 * identifyTemplate gives each engine a slice of the gallery, works out how many candidates to keep
 * and writes scores and selections to the identity metadata. identifyTemplateBundle runs several
 * iris probes in one pass and returns lists instead. createIdentifier picks the stage class for a
 * configuration, and verify compares two single templates. The match counts and the kept bundle
 * engines are members without a lock, so passes on one stage object must not overlap.
 */
#include "framework/TemplateMatcherMultipass_Stage_Common.h"

#include "FrameworkError.h"
#include "StageCallCounter.h"
#include "StageScan.h"
#include "ThresholdSearch.h"
#include "core/CPellicThreadPool.h"
#include "core/CorvanaInformation.h"
#include "core/IniFile.h"
#include "core/Notification.h"
#include "core/PerfCount.h"
#include "framework/IdentityMetadata.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "framework/TemplateMatcherMultipass_Stage_Finger.h"
#include "framework/TemplateMatcherMultipass_Stage_HGM_norm.h"
#include "framework/TemplateMatcherMultipass_Stage_LFA_norm.h"
#include "framework/UniqueMetadataContainer.h"
#include "StageMatchEngine_Iris.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* commonStageIdentifyC = "wtcva::TemplateMatcherMultipass_Stage_Common::identifyTemplate";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* commonStageBundleC = "wtcva::TemplateMatcherMultipass_Stage_Common::identifyTemplateBundle";
constexpr const char* commonStageBlockC = "TEMPLATE_MATCHING_MULTIPASS";

using namespace wtcva;
using detail::partition;
using detail::RunningThreshold;
using detail::yieldAfter;
constexpr float lowestC = detail::lowestScoreC;
using wtidy::IdentityMetadata;
using wtidy::Types;

// Decides three things at once: whether blocks are converted to another code order, whether
// additional parameters are read and whether a bundle is accepted.
bool commonStageIsIris(wtidy::Algorithm algorithmA) {
  return algorithmA == wtidy::cldIrisHalvekSdk || algorithmA == wtidy::orlec2010;
}

// A probe block with the iris code in plain order, as the engine loads
// probes (it makes the rotated copies and their matcher order itself).
std::unique_ptr<const wtidy::TemplateBlockImp> plainProbeCopy(const wtidy::TemplateBlockImp* blockA,
                                                              wtidy::Algorithm algorithmA) {
  // A null return means that no copy is needed, and callers then use the block they passed in. A
  // copy has to live as long as the raw data taken from it is in use.
  if (!commonStageIsIris(algorithmA)) return nullptr;
  return std::unique_ptr<const wtidy::TemplateBlockImp>(wtidy::TemplateBlockIrisDecorator::plainIrisCode(blockA));
}

// A gallery block with the iris code in matcher order, as the memory stage keeps it.
std::unique_ptr<const wtidy::TemplateBlockImp> matcherOrderCopy(const wtidy::TemplateBlockImp* blockA,
                                                                wtidy::Algorithm algorithmA) {
  if (!commonStageIsIris(algorithmA)) return nullptr;
  return std::unique_ptr<const wtidy::TemplateBlockImp>(wtidy::TemplateBlockIrisDecorator::untransformIrisCode(blockA));
}

// A normalising worker's record that also notes whether any raw score was seen.
struct MatchThreadRecord : detail::NormThreadRecord<wtidy::StageMatchEngine_Base, NormalisationResult> {
  // Set when a labelled entry was scored. The worker leaves that score out of the metadata, so
  // selectCandidates has to record it afterwards.
  bool rawSeen = false;
};

// Scores the whole slice without looking at selections. dataA.index picks the worker's own record
// from the shared array, so workers write to separate records and output ranges without a lock.
// Nothing goes to the metadata here; selectCandidates does that for the winners.
void matchNoPersonMask(kqutl::CPellicThreadPool::ThreadData& dataA) {
  MatchThreadRecord& record = static_cast<MatchThreadRecord*>(dataA.userData)[dataA.index];
  RunningThreshold running(record.resultLength, record.count);
  for (GalleryEntry* entry = record.first; entry != record.last; ++entry) {
    yieldAfter(++record.matched);
    const float score = record.engine->match(entry->dataPtr, record.dataSize);
    // Written as a negation, the test also turns away a NaN score, which compares false with
    // everything.
    if (!(score > running.threshold())) continue;
    record.output[record.written++] = {score, entry};
    running.push(score, entry + 1 == record.last);
  }
}

// Scores just the entries still selected for this probe slot. Skipped entries do not count as
// matched, which later lowers the percentage-based result length. An entry that fails to beat the
// running threshold has its record deselected at once.
void matchUsePersonMask(kqutl::CPellicThreadPool::ThreadData& dataA) {
  MatchThreadRecord& record = static_cast<MatchThreadRecord*>(dataA.userData)[dataA.index];
  RunningThreshold running(record.resultLength, record.count);
  for (GalleryEntry* entry = record.first; entry != record.last; ++entry) {
    IdentityMetadata& metadata = *entry->metadataPtr;
    const IdentityMetadata::ResultState state = metadata.getResultStateResetLabel(record.probeSlot);
    if (state == IdentityMetadata::notSelectedS) continue;
    yieldAfter(++record.matched);
    float score = record.engine->match(entry->dataPtr, record.dataSize);
    // A labelled entry is ranked by its raw score, which is recorded later. For the others
    // addRawScore stores the score now, and the value it returns replaces the raw one for ranking.
    if (state == IdentityMetadata::labelledS) {
      record.rawSeen = true;
    } else {
      score = metadata.identityResult(record.probeSlot)
                  ->addRawScore(record.scoreIndex, entry->sampleId, score, true, false, false);
    }
    if (!(score > running.threshold())) {
      metadata.setSelected(record.probeSlot, false);
      continue;
    }
    record.output[record.written++] = {score, entry};
    running.push(score, entry + 1 == record.last);
  }
}

// One worker's job and results for a probe bundle. The probe and engine pointers refer to vectors
// of the calling function, which must outlive the pool run; candidates belongs to the worker and
// holds one list per probe.
struct BundleThreadRecord {
  unsigned workerIndex = 0;
  bool useThreadAffinity = false;
  const std::vector<const unsigned char*>* probeData = nullptr;
  const std::vector<unsigned>* probeSizes = nullptr;
  std::vector<std::vector<NormalisationResultSimple>> candidates;
  wtidy::StageMatchEngine_Base* const* engines = nullptr;
  GalleryEntry* first = nullptr;
  GalleryEntry* last = nullptr;
  unsigned count = 0;
  unsigned dataSize = 0;
  int angleTolerance = -1;
  int searchMode = -1;
  unsigned resultLength = 0;
  unsigned processed = 0;
};

// Ties the calling thread to one of the first 32 processors: worker 33 goes to processor 1. A
// failure costs just a debug message, as matching works without the binding.
void bindToProcessor(unsigned workerA) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(workerA % 32, &set);
  if (sched_setaffinity(0, sizeof(set), &set) != 0) {
    kqntc::debug << "FAILED TO SET ThreadAffinityMask : " << errno << kqntc::notify;
  }
}

void sortDescending(std::vector<NormalisationResultSimple>& listA) {
  std::sort(listA.begin(), listA.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
}

// Compares each entry with all probes before moving to the next entry. Per probe it keeps a buffer
// of up to twice the wanted length; when that is full it is sorted, the better half stays and the
// rest is overwritten. This takes far fewer sorts than keeping the list ordered on each insertion.
void matchProbeBundle(kqutl::CPellicThreadPool::ThreadData& dataA) {
  BundleThreadRecord& record = static_cast<BundleThreadRecord*>(dataA.userData)[dataA.index];
  if (record.useThreadAffinity) bindToProcessor(record.workerIndex);
  const std::size_t probes = record.probeData->size();
  // Example with resultLength 10: 100 entries give b = 20, and the list is cut to 10 at the end. A
  // slice of 15 gives b = 15 with keepHalf false; the buffer then cannot fill before the last
  // entry, so nothing is cut. The minimum of 1 avoids writing into an empty list when resultLength
  // is 0.
  const unsigned b = std::max(1u, std::min(2 * record.resultLength, record.count));
  const bool keepHalf = 2 * record.resultLength <= record.count;
  std::vector<std::size_t> positions(probes, 0);
  std::vector<float> thresholds(probes, lowestC);
  record.candidates.assign(probes, std::vector<NormalisationResultSimple>(b));
  for (std::size_t j = 0; j < probes; ++j) {
    // An unset parameter (-1) keeps the engine's default rather than
    // switching it to another search mode and the widest tolerance.
    if (record.angleTolerance != -1) {
      record.engines[j]->setParameter(wtidy::irisRotationToleranceKey, record.angleTolerance);
    }
    if (record.searchMode != -1) record.engines[j]->setParameter(wtidy::irisSearchModeKey, record.searchMode);
    // The engine makes its rotated copies while loading the probe, so tolerance and search mode
    // have to be set by now.
    record.engines[j]->setProbeForIdentification((*record.probeData)[j], (*record.probeSizes)[j]);
  }
  for (GalleryEntry* entry = record.first; entry != record.last; ++entry) {
    yieldAfter(++record.processed);
    for (std::size_t j = 0; j < probes; ++j) {
      const float score = record.engines[j]->match(entry->dataPtr, record.dataSize);
      // The zero test matters while the threshold is still at its lowest value, where a score of 0
      // would otherwise pass.
      if (score == 0.0f || !(score > thresholds[j])) continue;
      std::vector<NormalisationResultSimple>& list = record.candidates[j];
      list[positions[j]++] = {score, entry->metadataPtr};
      if (positions[j] == list.size() && entry + 1 != record.last) {
        sortDescending(list);
        // With b = 20 the best 10 stay in places 0 to 9 and writing resumes at place 10. The score
        // found there, the best of those about to be overwritten, becomes the threshold that later
        // scores must beat.
        positions[j] = b / 2;
        thresholds[j] = list[positions[j]].score;
      }
    }
  }
  for (std::size_t j = 0; j < probes; ++j) {
    record.engines[j]->releaseProbe();
    // Places not refilled since the last cut still hold older candidates that scored no higher
    // than the threshold, so sorting the whole list leaves the better half correct.
    sortDescending(record.candidates[j]);
    if (keepHalf) record.candidates[j].resize(b / 2);
  }
}

// One record per engine over its slice of the entries, each engine holding the probe.
std::vector<MatchThreadRecord> commonMatchRecords(std::vector<GalleryEntry>& entriesA, const EngineList& enginesA,
                                                  const unsigned char* probeDataA, unsigned probeSizeA,
                                                  unsigned dataSizeA, unsigned resultLengthA, unsigned probeSlotA,
                                                  KQuint32 scoreIndexA, std::vector<NormalisationResult>& candidatesA) {
  std::vector<MatchThreadRecord> records(enginesA.size());
  partition(entriesA, records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    MatchThreadRecord& record = records[i];
    record.engine = enginesA[i];
    record.engine->setProbeForIdentification(probeDataA, probeSizeA);
    record.dataSize = dataSizeA;
    record.resultLength = resultLengthA;
    record.probeSlot = probeSlotA;
    record.scoreIndex = scoreIndexA;
    // The output range has the same offset as the slice: a slice that begins at entry 250 writes
    // from candidatesA[250] on. A worker writes at most one candidate per entry, so ranges cannot
    // overlap. candidatesA needs the size of entriesA and must not be resized while the workers
    // run.
    record.output = candidatesA.data() + (record.first - entriesA.data());
  }
  return records;
}

// The stage's line of the miss analysis.
std::string commonMissAnalysisLine(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA,
                                   unsigned matchedA, unsigned lengthA, wtidy::StageMatchEngine_Base& engineA,
                                   const unsigned char* probeDataA, unsigned probeSizeA) {
  std::ostringstream line;
  line << "<stage modality = \"" << Types::modality2Text(modalityA) << "\" instance = \""
       << Types::instance2Text(instanceA) << "\" algorithm = \"" << Types::algorithm2Text(algorithmA)
       << "\" localGallerySize = \"" << matchedA << "\" localMaxResultLength = \"" << lengthA << "\" kept = \"NA\" "
       << engineA.templateInfo(probeDataA, probeSizeA, true) << "/>";
  return line.str();
}

// Each worker's share of the bundle: all probes, its own engine per probe,
// the iris search settings of the first engine.
void setUpBundleRecords(std::vector<BundleThreadRecord>& recordsA, const std::vector<const unsigned char*>& probeDataA,
                        const std::vector<unsigned>& probeSizesA,
                        const std::vector<wtidy::StageMatchEngine_Base*>& enginesA,
                        wtidy::StageMatchEngine_Base& firstA, unsigned dataSizeA, unsigned resultLengthA,
                        bool affinityA) {
  const std::size_t probes = probeDataA.size();
  for (std::size_t i = 0; i < recordsA.size(); ++i) {
    BundleThreadRecord& record = recordsA[i];
    record.workerIndex = static_cast<unsigned>(i);
    record.useThreadAffinity = affinityA;
    record.probeData = &probeDataA;
    // The engines lie in one flat array, grouped by worker: worker i uses index i * probes + j for
    // probe j. With 3 probes, worker 2 starts at index 6.
    record.engines = enginesA.data() + i * probes;
    record.dataSize = dataSizeA;
    record.probeSizes = &probeSizesA;
    // The additional parameters were set on the caller's engines alone; reading them back from the
    // first one is how they reach the stage's own engines.
    record.angleTolerance = firstA.getParameter(wtidy::irisRotationToleranceKey);
    record.searchMode = firstA.getParameter(wtidy::irisSearchModeKey);
    record.resultLength = resultLengthA;
  }
}

// Per probe: every worker's candidates, best first, cut to kA.
void mergeBundleResults(const std::vector<BundleThreadRecord>& recordsA, std::size_t probesA, unsigned kA,
                        std::vector<std::vector<NormalisationResultSimple>>& resultsA) {
  resultsA.assign(probesA, {});
  for (std::size_t j = 0; j < probesA; ++j) {
    for (const BundleThreadRecord& record : recordsA) {
      resultsA[j].insert(resultsA[j].end(), record.candidates[j].begin(), record.candidates[j].end());
    }
    sortDescending(resultsA[j]);
    // Each list gets exactly kA places. With two workers of 10 candidates and kA = 10, the best 10
    // of 20 stay; with just 4 candidates in all, 6 default records fill the end, so readers must
    // expect them.
    resultsA[j].resize(kA);
  }
}

void runCommonMatchWorkers(std::vector<MatchThreadRecord>& recordsA, wtidy::Modality modalityA,
                           wtidy::UniqueMetadataContainer& containerA, unsigned probeSlotA) {
  kqutl::CPellicThreadPool pool(static_cast<int>(recordsA.size()), recordsA.data());
  if (modalityA != wtidy::face && modalityA != wtidy::iris) {
    kqxcp::throwError("This matcher is not for modality : " + Types::modality2Text(modalityA), revisionC,
                      kqxcp::knownAs(commonStageIdentifyC));
  }
  // A mask of 1 compares just the selected entries, while -1 and 0 both lead to the worker that
  // compares all. selectCandidates reads the value again, so it must not change during a pass.
  const KQint32 mask = containerA.usePersonMask(probeSlotA);
  if (mask < -1 || mask > 1)
    kqxcp::throwError("Unsupported person mask enum value.", revisionC, kqxcp::knownAs(commonStageIdentifyC));
  if (kqutl::CorvanaInformation::debugLevelS >= 3) {
    kqntc::debug << (mask == 1 ? "matchThreadMultiFcn_use_PersonMask" : "matchThreadMultiFcn_NO_PersonMask")
                 << kqntc::notify;
  }
  if (!pool.DoThreadedWork(mask == 1 ? matchUsePersonMask : matchNoPersonMask)) {
    kqxcp::throwError("A matching worker failed.", revisionC, kqxcp::knownAs(commonStageIdentifyC));
  }
}

}  // namespace

namespace wtcva {

TemplateMatcherMultipass_Stage_Common::TemplateMatcherMultipass_Stage_Common(wtidy::Modality modalityA,
                                                                             wtidy::Instance instanceA,
                                                                             wtidy::Algorithm algorithmA)
    : modalityM(modalityA),
      instanceM(instanceA),
      algorithmM(algorithmA),
      useThreadAffinityM(kqutl::CorvanaInformation::getBoolFromConfigFile(commonStageBlockC, "useThreadAffinity")),
      maxAlgorithmMatchCountM(kqutl::CorvanaInformation::getIntFromConfigFile(commonStageBlockC, "maxAlgorithmMatchCount")) {}

TemplateMatcherMultipass_Stage_Common::~TemplateMatcherMultipass_Stage_Common() = default;

void TemplateMatcherMultipass_Stage_Common::init(const char*, const unsigned&) {}

// The caller owns the new object. Iris gets the common stage whatever the algorithm is, and an
// unsupported combination throws, so callers need no null check.
TemplateMatcherMultipass_Stage_Common* TemplateMatcherMultipass_Stage_Common::createIdentifier(
    const MultipassConfig::Matchmode& stageA) {
  const auto common = [&stageA] {
    return new TemplateMatcherMultipass_Stage_Common(stageA.modality, stageA.instance, stageA.algorithm);
  };
  if (stageA.modality == wtidy::iris) return common();
  if (stageA.modality == wtidy::face) {
    switch (stageA.algorithm) {
      case wtidy::sta:
      case wtidy::vfa:
      case wtidy::vfa2:
      case wtidy::vfa3:
        return common();
      case wtidy::lfa:
      case wtidy::lfaLowRes:
      case wtidy::lfaIlmSb:
        return new TemplateMatcherMultipass_Stage_LFA_norm(stageA.modality, stageA.instance, stageA.algorithm);
      case wtidy::hgm:
      case wtidy::dicar:
      case wtidy::fHgm:
      case wtidy::hgmFloat:
      case wtidy::hgmByte:
      case wtidy::hgmPyr:
      case wtidy::hgmPyrByte:
      case wtidy::hgmPyrFloat:
      case wtidy::hgmPyrBit:
      case wtidy::l3Zud:
      case wtidy::l1Zud:
      case wtidy::l2Zud:
      case wtidy::hgmPyrBitSmwSb:
        TemplateMatcherMultipass_Stage_HGM_norm::checkParametersPresent(stageA);
        return new TemplateMatcherMultipass_Stage_HGM_norm(stageA.modality, stageA.instance, stageA.algorithm);
      default:
        break;
    }
  }
  // This range test depends on the order of the algorithm enumeration: a value inserted between
  // rpb and rqfi goes to the finger stage without any change here.
  if (stageA.modality == wtidy::fingerprint && stageA.algorithm >= wtidy::rpb && stageA.algorithm <= wtidy::rqfi) {
    return new TemplateMatcherMultipass_Stage_Finger(stageA.modality, stageA.instance, stageA.algorithm);
  }
  if (stageA.modality == wtidy::fingerprint && stageA.algorithm == wtidy::fylgorSdk) {
    kqxcp::throwError("Algorithm 'fylgorSdk' not supported for stage matcher creation.", revisionC);
  }
  kqxcp::throwError("Cannot create stage for this configutation", revisionC);
}

// Reads the stage's text settings, an ini section named Additional, and applies them to all
// engines. It runs again on each identification, bundle and verification. An absent key leaves the
// engines as they are, so a setting from an earlier call on the same engines stays in force.
void TemplateMatcherMultipass_Stage_Common::loadAdditionalParametersFromConfigFile(
    EngineList& enginesA, const MatchConfigData& configA) const {
  if (!commonStageIsIris(algorithmM) || configA.stage == nullptr || configA.stage->additionalParameters.empty()) return;
  kqutl::IniFile ini;
  std::istringstream text(configA.stage->additionalParameters);
  ini.read(text);
  KQint32 searchMode = 0;
  if (ini.getKQint32("Additional", "searchMode", searchMode)) {
    // The value is checked before an engine is changed, so a wrong one throws with the engines as
    // they were.
    if (searchMode != 1 && searchMode != 8) {
      kqxcp::throwError("Additional parameter 'searchMode' has invalid value (should be 1 or 8).", revisionC);
    }
    for (wtidy::StageMatchEngine_Base* engine : enginesA) engine->setParameter(wtidy::irisSearchModeKey, searchMode);
  }
  KQint32 tolerance = 0;
  if (ini.getKQint32("Additional", "superFastAngleToleranceMode", tolerance)) {
    for (wtidy::StageMatchEngine_Base* engine : enginesA) {
      engine->setParameter(wtidy::irisRotationToleranceKey, tolerance);
    }
  }
}

// Logs without throwing; callers then give up the probe.
void TemplateMatcherMultipass_Stage_Common::reportProbeError(const char* whatA, const char* functionA) const {
  kqntc::error << whatA << " / " << Types::modality2Text(modalityM) << " / " << Types::instance2Text(instanceM) << " / "
               << Types::algorithm2Text(algorithmM) << " [ " << functionA << "@" << __LINE__ << kqntc::notify;
}

KQuint32 TemplateMatcherMultipass_Stage_Common::scoreIndexIn(const wtidy::UniqueMetadataContainer& containerA) const {
  // The index is asked from the container of the current pass, since it is that container's
  // numbering.
  return containerA.getIndexOfScore(wtidy::IdentityResult::calculateHashKey(modalityM, instanceM, algorithmM));
}

bool TemplateMatcherMultipass_Stage_Common::probeBlockUsable(const wtidy::TemplateBlockImp* probeA,
                                                             const char* functionA) const {
  if (probeA == nullptr) {
    reportProbeError("Incomming probe is null", functionA);
    return false;
  }
  if (probeA->probeSize() == 0 || probeA->probeDataPtr() == nullptr) {
    reportProbeError("Failed to extraxt probedata from given probe", functionA);
    return false;
  }
  return true;
}

// Computes how many candidates to keep. Example: 1000 matched, 5000 unique records, 10 percent
// local and 1 percent global give 100 and 50, so m starts at 100. A minimum of 20 and a maximum of
// 80 make it 80. Parallel mode raises it to 800, beyond the configured maximum but not above the
// matched count. If minimum and maximum contradict each other, the maximum wins.
unsigned TemplateMatcherMultipass_Stage_Common::resultLength(unsigned matchedA, std::size_t uniqueRecordsA,
                                                             const MatchConfigData& configA) {
  const MultipassConfig::Matchmode& stage = *configA.stage;
  const auto percentOf = [](double countA, float percentA) {
    // Rounds to the nearest whole number, halves upwards: 2 percent of 125 is 2.5 and gives 3.
    return static_cast<unsigned>(std::floor(countA * percentA / 100.0 + 0.5));
  };
  unsigned m = std::max(percentOf(matchedA, stage.resultLengthLocalPercent),
                        percentOf(static_cast<double>(uniqueRecordsA), stage.resultLengthGlobalPercent));
  m = std::max(m, stage.resultLengthMin);
  m = std::min(m, stage.resultLengthMax);
  m = std::min(m, matchedA);
  if (configA.processingMode == processingParallel) m = std::min(10 * m, matchedA);
  return m;
}

// Passes on a step name that identifyTemplateInternal updates as it goes, so an error can tell how
// far the pass had got.
void TemplateMatcherMultipass_Stage_Common::identifyTemplate(
    const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA, std::vector<wtidy::IdentityMetadata*>&,
    unsigned probeSlotA, EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& selectTimeA) {
  detail::identifyStep(enginesA, "Catched", revisionC, [&](const char*& stepA) {
    identifyTemplateInternal(probeA, galleryA, probeSlotA, enginesA, configA, matchTimeA, selectTimeA, stepA);
  });
}

void TemplateMatcherMultipass_Stage_Common::identifyMaybeNormalised(
    const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA, std::vector<wtidy::IdentityMetadata*>& metadataA,
    unsigned probeSlotA, EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& selectTimeA,
    const std::function<void()>& identifyNormalisedA) {
  if (!configA.stage->useNormalization) {
    // The class name in the call switches off virtual dispatch. A derived identifyTemplate that
    // calls this method would otherwise be entered again, without end.
    TemplateMatcherMultipass_Stage_Common::identifyTemplate(probeA, galleryA, metadataA, probeSlotA, enginesA, configA,
                                                            matchTimeA, selectTimeA);
    return;
  }
  // A normalised pass has no steps: its failure leaves as it was thrown.
  try {
    identifyNormalisedA();
  } catch (...) {
    // The engines belong to the caller, so a probe must not stay set on them when the exception
    // leaves.
    detail::releaseSetProbes(enginesA);
    throw;
  }
}

// A missing probe, or one without data, is logged and ends the pass with both times at 0 and the
// metadata unchanged; failures in setup or matching throw. The order matters: settings reach the
// engines before the probe does, matching yields the counts, the counts give the result length,
// and the selection needs that length.
void TemplateMatcherMultipass_Stage_Common::identifyTemplateInternal(const wtidy::TemplateBlockImp* probeA,
                                                                     GalleryEntryData galleryA, unsigned probeSlotA,
                                                                     EngineList& enginesA, MatchConfigData& configA,
                                                                     float& matchTimeA, float& selectTimeA,
                                                                     const char*& stepA) {
  kqutl::PerfCount overall;
  overall.restart();
  matchTimeA = 0.0f;
  selectTimeA = 0.0f;
  if (enginesA.empty())
    kqxcp::throwError("No stage match engine given.", revisionC, kqxcp::knownAs(commonStageIdentifyC));
  loadAdditionalParametersFromConfigFile(enginesA, configA);
  if (probeA == nullptr) {
    reportProbeError("Incomming probe is null", commonStageIdentifyC);
    return;
  }
  // Kept until the end of the function, because probeData may point into it.
  const std::unique_ptr<const wtidy::TemplateBlockImp> plainProbe = plainProbeCopy(probeA, algorithmM);
  unsigned probeSize = 0;
  const unsigned char* probeData =
      enginesA.front()->extractRawData(plainProbe ? plainProbe.get() : probeA, probeSize, true);
  if (probeSize == 0 || probeData == nullptr) {
    reportProbeError("Failed to extraxt probedata from given probe", commonStageIdentifyC);
    return;
  }
  wtidy::UniqueMetadataContainer& container = *configA.container;
  const KQuint32 scoreIndex = scoreIndexIn(container);
  kqutl::PerfCount phase;
  phase.restart();
  double phases[4] = {0.0, 0.0, 0.0, 0.0};
  std::vector<GalleryEntry>& entries = *galleryA.entries;
  if (entries.empty() && kqutl::CorvanaInformation::debugLevelS >= 3) kqntc::debug << "pass skipped" << kqntc::notify;

  stepA = "Set Thread data";
  // One place per gallery entry lets each worker write without knowing how much the others keep.
  // compactOutputs later gathers the places that were used.
  std::vector<NormalisationResult> candidates(entries.size(), NormalisationResult{0.0f, nullptr});
  std::vector<MatchThreadRecord> records =
      commonMatchRecords(entries, enginesA, probeData, probeSize, galleryA.dataSize, configA.stage->resultLengthMax,
                         probeSlotA, scoreIndex, candidates);
  phases[0] = phase.elapsedSec();

  stepA = "Matching";
  runCommonMatchWorkers(records, modalityM, container, probeSlotA);
  detail::tallyRecords(records, matchedCountM, candidateCountM);
  bool rawSeen = false;
  // One labelled entry in any slice is enough to make selectCandidates record the scores of all
  // winners.
  for (const MatchThreadRecord& record : records) rawSeen = rawSeen || record.rawSeen;
  // Match time covers setup and matching; after the restart, select time covers the rest.
  matchTimeA = static_cast<float>(overall.elapsedSec());
  overall.restart();
  phases[1] = phase.elapsedSec();
  if (kqutl::CorvanaInformation::debugLevelS >= 3) kqntc::debug << "\t--lSel: " << matchedCountM << kqntc::notify;

  const unsigned m = resultLength(matchedCountM, container.numberOfUniqueIdRecords(), configA);
  std::vector<NormalisationResult> compacted = detail::compactOutputs<NormalisationResult>(records, candidateCountM);
  // m is 0 when nothing was matched, and there is then nothing to select or record.
  if (m > 0) {
    selectCandidates(compacted, m, probeSlotA, rawSeen, scoreIndex, container);
    phases[2] = phase.elapsedSec();
  }
  if (configA.doMissAnalysis) {
    configA.missAnalysisResult = commonMissAnalysisLine(modalityM, instanceM, algorithmM, matchedCountM, m,
                                                        *enginesA.front(), probeData, probeSize);
  } else if (kqutl::CorvanaInformation::debugLevelS >= 3) {
    kqntc::debug << "(missAn/reduce):off " << kqntc::notify;
  }
  for (wtidy::StageMatchEngine_Base* engine : enginesA) engine->releaseProbe();
  phases[3] = phase.elapsedSec();
  if (kqutl::CorvanaInformation::debugLevelS >= 6) reportTiming(phases);
  selectTimeA = static_cast<float>(overall.elapsedSec());
}

void TemplateMatcherMultipass_Stage_Common::reportTiming(const double (&phasesA)[4]) const {
  const unsigned count = countStageCall(modalityM, instanceM, algorithmM);
  kqntc::debug << "\n " << count << " x \n"
               << "1.) Create partitions       : " << phasesA[0] << "\n"
               << "2.) DoThreadedWork (woSort) : " << phasesA[1] << "\n"
               << "3.) Sort/threshold          : " << phasesA[2] << "\n"
               << "4.) Reselect Persons        : " << phasesA[3] << "\n"
               << "(" << Types::modality2Text(modalityM) << "," << Types::instance2Text(instanceM) << ","
               << Types::algorithm2Text(algorithmM) << ")\n"
               << kqntc::notify;
}

// Cuts the candidates to wantedA. What is left to do depends on who recorded the scores: if the
// masked workers did, the losers are merely deselected; if not, the winners' scores are recorded
// here.
void TemplateMatcherMultipass_Stage_Common::selectCandidates(std::vector<NormalisationResult>& candidatesA,
                                                             unsigned wantedA, unsigned probeSlotA, bool rawSeenA,
                                                             KQuint32 scoreIndexA,
                                                             wtidy::UniqueMetadataContainer& containerA) {
  const KQint32 mask = containerA.usePersonMask(probeSlotA);
  if (mask < -1 || mask > 1)
    kqxcp::throwError("Unsupported person mask enum value.", revisionC, kqxcp::knownAs(commonStageIdentifyC));
  // False just when the masked worker ran and met no labelled entry; the scores are then in the
  // metadata already.
  const bool recordAll = rawSeenA || mask != 1;
  const auto record = [&](const NormalisationResult& candidateA) {
    candidateA.entry->metadataPtr->identityResult(probeSlotA)
        ->addRawScore(scoreIndexA, candidateA.entry->sampleId, candidateA.score, true, false, false);
  };
  const int count = static_cast<int>(candidatesA.size());
  const int wanted = static_cast<int>(wantedA);
  if (count <= wanted) {
    if (recordAll) std::for_each(candidatesA.begin(), candidatesA.end(), record);
    return;
  }
  // The code below relies on searchThreshold to reorder the array: the first cut.total candidates
  // score at least the threshold, cut.equal of them exactly the threshold, and the rest lie
  // behind.
  const wtidy::ThresholdCut cut = wtidy::searchThreshold(candidatesA.data(), count, wanted);
  if (!cut.converged) kqntc::error << "SearchThreshold not converged!" << kqntc::notify;
  // Example: 5 wanted from 9, 8, 7, 6, 6, 6, 6, 3 with threshold 6 gives total 7 and equal 4.
  // Three score higher, so tiesKept is 5 - (7 - 4) = 2 and toDrop below is 4 - 2 = 2.
  const int tiesKept = wanted - (cut.total - cut.equal);
  if (!recordAll) {
    for (int i = cut.total; i < count; ++i) candidatesA[i].entry->metadataPtr->setSelected(probeSlotA, false);
    int toDrop = cut.total > wanted ? cut.equal - tiesKept : 0;
    for (int i = 0; i < cut.total && toDrop > 0; ++i) {
      if (candidatesA[i].score <= cut.threshold) {
        candidatesA[i].entry->metadataPtr->setSelected(probeSlotA, false);
        --toDrop;
      }
    }
    return;
  }
  // Here the first ties are kept, whereas the branch above drops the first ones. Both keep the
  // same number but can choose different entries among equal scores.
  int ties = 0;
  for (int i = 0; i < cut.total; ++i) {
    if (candidatesA[i].score > cut.threshold) {
      record(candidatesA[i]);
    } else if (ties < tiesKept) {
      record(candidatesA[i]);
      ++ties;
    }
  }
}

// Returns one candidate list per probe in resultsA. Neither selections nor identity results are
// changed, which is why the probe slot goes unused.
void TemplateMatcherMultipass_Stage_Common::identifyTemplateBundle(
    std::vector<const wtidy::TemplateBlockImp*>& probesA, GalleryEntryData galleryA, unsigned, EngineList& enginesA,
    MatchConfigData& configA, float& matchTimeA, float& mergeTimeA,
    std::vector<std::vector<NormalisationResultSimple>>& resultsA) {
  const char* step = "Init";
  try {
    bundleInternal(probesA, galleryA, enginesA, configA, matchTimeA, mergeTimeA, resultsA, step);
  } catch (...) {
    // Not the identify step: the bundle's probes are set on the stage's own engine copies, which it keeps.
    kqxcp::throwError(detail::caughtInStep("Catched", step), revisionC);
  }
}

// A null probe throws, while an empty bundle or a probe without data is logged and leaves resultsA
// as it was.
void TemplateMatcherMultipass_Stage_Common::bundleInternal(
    std::vector<const wtidy::TemplateBlockImp*>& probesA, GalleryEntryData galleryA, EngineList& enginesA,
    MatchConfigData& configA, float& matchTimeA, float& mergeTimeA,
    std::vector<std::vector<NormalisationResultSimple>>& resultsA, const char*& stepA) {
  kqutl::PerfCount overall;
  overall.restart();
  matchTimeA = 0.0f;
  mergeTimeA = 0.0f;
  if (enginesA.empty())
    kqxcp::throwError("No stage match engine given.", revisionC, kqxcp::knownAs(commonStageBundleC));
  loadAdditionalParametersFromConfigFile(enginesA, configA);
  if (!commonStageIsIris(algorithmM))
    kqxcp::throwError("This matcher is not for algorithm : " + Types::algorithm2Text(algorithmM), revisionC,
                      kqxcp::knownAs(commonStageBundleC));
  std::vector<std::unique_ptr<const wtidy::TemplateBlockImp>> copies;
  std::vector<const unsigned char*> probeData;
  std::vector<unsigned> probeSizes;
  for (const wtidy::TemplateBlockImp* probe : probesA) {
    if (probe == nullptr) {
      kqxcp::throwError("Unexpected, NULL pointer in incomming Probe bundle" + Types::algorithm2Text(algorithmM),
                        revisionC, kqxcp::knownAs(commonStageBundleC));
    }
  }
  for (const wtidy::TemplateBlockImp* probe : probesA) {
    copies.push_back(plainProbeCopy(probe, algorithmM));
    unsigned size = 0;
    // No fallback to the original block is needed, since the iris check above makes plainProbeCopy
    // take its converting branch. The copies vector keeps the data alive during matching.
    probeData.push_back(enginesA.front()->extractRawData(copies.back().get(), size, true));
    probeSizes.push_back(size);
  }
  // Every probe is set with its own size; a probe without data is refused as a whole bundle.
  if (probeSizes.empty() || std::find(probeSizes.begin(), probeSizes.end(), 0u) != probeSizes.end()) {
    reportProbeError("Failed to extraxt probedata from given probe", commonStageBundleC);
    return;
  }
  stepA = "Set Thread data";
  std::vector<GalleryEntry>& entries = *galleryA.entries;
  const std::size_t workers = enginesA.size();
  const std::size_t probes = probesA.size();
  // Each worker needs its own engine per probe, as all probes stay loaded during the pass. 4
  // workers and 3 probes need 12 engines; a later bundle of 2 probes uses the first 8, so engines
  // are created just for growth.
  while (engineVecM.size() < workers * probes) {
    engineVecM.push_back(wtidy::StageMatchEngine_Base::createStageEngine(modalityM, instanceM, algorithmM));
  }
  std::vector<wtidy::StageMatchEngine_Base*> engines;
  for (const auto& engine : engineVecM) engines.push_back(engine.get());
  std::vector<BundleThreadRecord> records(workers);
  partition(entries, records);
  setUpBundleRecords(records, probeData, probeSizes, engines, *enginesA.front(), galleryA.dataSize,
                     configA.stage->resultLengthMax, useThreadAffinityM);
  stepA = "Matching";
  kqutl::CPellicThreadPool pool(static_cast<int>(workers), records.data());
  if (modalityM != wtidy::iris)
    kqxcp::throwError("This matcher is not for modality : " + Types::modality2Text(modalityM), revisionC,
                      kqxcp::knownAs(commonStageBundleC));
  if (!pool.DoThreadedWork(matchProbeBundle))
    kqxcp::throwError("A matching worker failed.", revisionC, kqxcp::knownAs(commonStageBundleC));
  matchTimeA = static_cast<float>(overall.elapsedSec());
  overall.restart();
  // No person mask applies to a bundle, so the whole gallery counts as matched.
  matchedCountM = static_cast<unsigned>(entries.size());
  const unsigned k = configA.stage->resultLengthMax;
  mergeBundleResults(records, probes, k, resultsA);
  mergeTimeA = static_cast<float>(overall.elapsedSec());
}

// Compares one probe with one gallery template on the first engine and the calling thread. Unlike
// identification, it throws on empty data instead of logging it. Both blocks must be non-null.
float TemplateMatcherMultipass_Stage_Common::verify(const wtidy::TemplateBlockImp* probeA,
                                                    const wtidy::TemplateBlockImp* galleryA, EngineList& enginesA,
                                                    const MatchConfigData& configA) const {
  if (enginesA.empty()) kqxcp::throwError("No stage match engine given.", revisionC);
  // With orlec2010 the blocks may carry another algorithm, so this comparison is left out.
  if (algorithmM != wtidy::orlec2010) {
    if (probeA->algorithm() != algorithmM) kqxcp::throwError("probePtrA has not the configured algorithm", revisionC);
    if (galleryA->algorithm() != algorithmM)
      kqxcp::throwError("galleryPtrA has not the configured algorithm", revisionC);
  }
  const std::unique_ptr<const wtidy::TemplateBlockImp> probeCopy = plainProbeCopy(probeA, algorithmM);
  // The two sides need different code orders: a plain probe, from which the engine makes the
  // matcher order itself, and a gallery block that is already in it.
  const std::unique_ptr<const wtidy::TemplateBlockImp> galleryCopy = matcherOrderCopy(galleryA, algorithmM);
  unsigned probeSize = 0;
  unsigned gallerySize = 0;
  const unsigned char* probeData =
      enginesA.front()->extractRawData(probeCopy ? probeCopy.get() : probeA, probeSize, true);
  const unsigned char* galleryData =
      enginesA.front()->extractRawData(galleryCopy ? galleryCopy.get() : galleryA, gallerySize, false);
  if (gallerySize == 0) kqxcp::throwError("Gallery sata size of given gallery template is NULL", revisionC);
  if (probeSize == 0) kqxcp::throwError("Probe data size of given probe template is NULL", revisionC);
  loadAdditionalParametersFromConfigFile(enginesA, configA);
  return enginesA.front()->verify(probeData, probeSize, galleryData, gallerySize);
}

}  // namespace wtcva
