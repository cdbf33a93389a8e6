/*
 * Compares one probe with the gallery on several threads, normalises each candidate's per-patch
 * scores against statistics over all candidates and stores the best normalised scores in the
 * identity metadata. identifyNormalised drives the sequence: the workers fill one thread record
 * each, the cohort statistics are formed over all records, and only then can a score be
 * normalised, ranked and stored. That order is fixed, because the statistics need each worker to
 * have finished. A person mask of 1 narrows the search to selected persons, ranks them by fused
 * scores and deselects those who miss the cut.
 */
#include "framework/TemplateMatcherMultipass_Stage_LFA_norm.h"

#include "FrameworkError.h"
#include "LfaScoreNormalizer.h"
#include "StageCallCounter.h"
#include "StageMatchEngine_Face.h"
#include "StageScan.h"
#include "ThresholdSearch.h"
#include "core/CPellicThreadPool.h"
#include "core/CorvanaInformation.h"
#include "core/PerfCount.h"
#include "framework/IdentityMetadata.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass_Stage_HGM_norm.h"
#include "framework/UniqueMetadataContainer.h"
#include "rd/BRunningStatistics.h"

#include <cmath>
#include <iostream>
#include <memory>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* lfaStageIdentifyC = "wtcva::TemplateMatcherMultipass_Stage_LFA_norm::identifyTemplate";
constexpr const char* lfaStageMaskErrorC = "Unsupported personMask setting.";

using namespace wtcva;
using wtidy::IdentityMetadata;

// The inherited part carries the worker's entry range, engine and output pointer. patchScores[i]
// belongs to output[i], and normaliseCandidates reads both with the same index.
struct LfaThreadRecord : detail::NormThreadRecord<wtidy::StageMatchEngine_Face_LFA, NormalisationResultCplx> {
  // One per written candidate, in the same order.
  std::vector<RD::BVector<float>> patchScores;
};

// Writes every entry of the slice (with the person mask: every selected
// one) with the comparison's per-patch scores; nothing is dropped.
template <bool UseMask>
void lfaStageMatchWorker(kqutl::CPellicThreadPool::ThreadData& dataA) {
  LfaThreadRecord& record = static_cast<LfaThreadRecord*>(dataA.userData)[dataA.index];
  // Reserving up front keeps the list from being reallocated while the entries are scored.
  record.patchScores.reserve(record.count);
  for (GalleryEntry* entry = record.first; entry != record.last; ++entry) {
    float raw = 0.0f;
    float score = 0.0f;
    // An entry for which scoreEntry returns false takes no output place and adds no patch scores,
    // so the two lists stay aligned.
    if (!detail::scoreEntry<UseMask>(record, *entry, raw, score)) continue;
    record.output[record.written++] = {score, entry, raw};
    // Read straight after the comparison, before the next pass has the same engine score another
    // entry.
    const std::vector<float>& patches = record.engine->patchScores();
    record.patchScores.emplace_back(patches.data(), static_cast<int>(patches.size()));
  }
}

struct NormaliserSettings {
  int variant;
  float minMeanOfMeans;
  float minMeanOfSigmas;
  int measureType;
};

// Picks the normaliser's parameters by algorithm. An algorithm outside the three cases throws, so
// a new one needs its own row here.
NormaliserSettings normaliserSettings(wtidy::Algorithm algorithmA) {
  switch (algorithmA) {
    case wtidy::lfa: return {0, 0.1475f, 0.01f, 3};
    case wtidy::lfaLowRes: return {3, 0.1475f, 0.01f, 3};
    case wtidy::lfaIlmSb: return {9, 0.175f, 0.75f, 3};
    default:
      kqxcp::throwError("unsupported algorithm " + std::to_string(static_cast<int>(algorithmA)), revisionC,
                        kqxcp::knownAs(lfaStageIdentifyC));
  }
}

// The per-patch means followed by the deviations over every candidate's
// scores, each patch leaving out its largest score.
RD::BVector<float> cohortStatistics(const std::vector<LfaThreadRecord>& recordsA) {
  // Each half has one value per patch: three patches give six values, three means and then three
  // deviations. normalizeData receives this joined vector, so the order of the halves matters.
  RD::BRunningStatistics statistics(true);
  for (const LfaThreadRecord& record : recordsA) {
    for (const RD::BVector<float>& patches : record.patchScores) statistics.add(patches);
  }
  RD::BVector<float> means;
  RD::BVector<float> deviations;
  statistics.getMeanDeviation(means, deviations);
  return means.append(deviations);
}

// Narrows the engines to the class that offers patchScores and keeps their order. The cast is
// checked here, before the workers start, so an engine of another kind ends the search with an
// exception instead of reaching a worker as a null pointer. The pointers are borrowed, not owned.
std::vector<wtidy::StageMatchEngine_Face_LFA*> patchScoringEngines(const EngineList& enginesA) {
  std::vector<wtidy::StageMatchEngine_Face_LFA*> engines;
  for (wtidy::StageMatchEngine_Base* engine : enginesA) {
    engines.push_back(dynamic_cast<wtidy::StageMatchEngine_Face_LFA*>(engine));
    if (engines.back() == nullptr)
      kqxcp::throwError("The stage match engine gives no per-patch scores.", revisionC,
                        kqxcp::knownAs(lfaStageIdentifyC));
  }
  return engines;
}

// Every written candidate normalised against the cohort of all of them (with
// the person mask fused with its earlier results), merged in record order.
std::vector<NormalisationResultCplx> normaliseCandidates(std::vector<LfaThreadRecord>& recordsA, unsigned writtenA,
                                                         wtidy::Algorithm algorithmA, KQint32 maskA,
                                                         unsigned probeSlotA, KQuint32 scoreIndexA) {
  // Looked up before the empty check, so an unsupported algorithm throws even if no candidate was
  // written.
  const NormaliserSettings settings = normaliserSettings(algorithmA);
  LfaScoreNormalizer normaliser(settings.variant, settings.minMeanOfMeans, settings.minMeanOfSigmas,
                                settings.measureType);
  normaliser.candidateCount = static_cast<int>(writtenA);
  std::vector<NormalisationResultCplx> merged;
  merged.reserve(writtenA);
  // Without candidates there are no patch scores to form statistics from.
  if (writtenA == 0) return merged;
  const RD::BVector<float> statistics = cohortStatistics(recordsA);
  for (LfaThreadRecord& record : recordsA) {
    for (unsigned i = 0; i < record.written; ++i) {
      NormalisationResultCplx& candidate = record.output[i];
      const float normalised = normaliser.normalizeData(record.patchScores[i], statistics);
      // secondScore keeps this stage's own normalised score, while score is what the ranking uses.
      // addSelectedScores ranks by score but stores secondScore, so an already fused value is not
      // fed back into the person's results.
      candidate.secondScore = normalised;
      candidate.score = maskA == 1 ? candidate.entry->metadataPtr->identityResult(probeSlotA)
                                         ->calcFusedScore(scoreIndexA, normalised, true)
                                   : normalised;
    }
    merged.insert(merged.end(), record.output, record.output + record.written);
  }
  return merged;
}

// The best lengthA candidates get their normalised score; with the person
// mask the others are deselected.
void addSelectedScores(std::vector<NormalisationResultCplx>& mergedA, unsigned writtenA, unsigned lengthA,
                       KQint32 maskA, unsigned probeSlotA, KQuint32 scoreIndexA) {
  // These start values serve the case in which all candidates fit: everyone is visited, no ties
  // are counted and the budget is 0, so each score above -10000 is stored.
  float threshold = -10000.0f;
  unsigned equal = 0;
  unsigned selected = writtenA;
  if (lengthA == 0) {
    // Length 0 selects nobody: the storing loop is skipped and, with mask 1, the last loop
    // deselects every candidate.
    selected = 0;
  } else if (lengthA < writtenA) {
    // The candidates counted in cut.total have to stand at the front of the list after this call,
    // since the loop below visits just the first selected ones.
    const wtidy::ThresholdCut cut =
        wtidy::searchThreshold(mergedA.data(), static_cast<int>(writtenA), static_cast<int>(lengthA));
    threshold = cut.threshold;
    equal = static_cast<unsigned>(cut.equal);
    selected = static_cast<unsigned>(cut.total);
  }
  // Ties at the threshold share the places left over by the scores above it. With length 3 and
  // scores 9, 7, 7, 7 the cut lies at 7 with total 4 and equal 3, so the budget is 3 - (4 - 3) =
  // 2: the 9 and the first two sevens are stored, the third seven is not.
  unsigned budget = lengthA - (selected - equal);
  for (unsigned i = 0; i < selected; ++i) {
    NormalisationResultCplx& candidate = mergedA[i];
    IdentityMetadata& metadata = *candidate.entry->metadataPtr;
    // Through the negated comparison a NaN score counts as not above the threshold and needs
    // budget too.
    if (!(candidate.score > threshold)) {
      if (budget == 0) {
        if (maskA == 1) metadata.setSelected(probeSlotA, false);
        continue;
      }
      --budget;
    }
    metadata.identityResult(probeSlotA)
        ->addRawScore(scoreIndexA, candidate.entry->sampleId, candidate.secondScore, true, true, false);
  }
  if (maskA == 1) {
    // Candidates behind the cut never reach the loop above, so they are deselected here.
    for (unsigned i = selected; i < writtenA; ++i) mergedA[i].entry->metadataPtr->setSelected(probeSlotA, false);
  }
}

}  // namespace

namespace wtcva {

TemplateMatcherMultipass_Stage_LFA_norm::TemplateMatcherMultipass_Stage_LFA_norm(wtidy::Modality modalityA,
                                                                                 wtidy::Instance instanceA,
                                                                                 wtidy::Algorithm algorithmA)
    : TemplateMatcherMultipass_Stage_Common(modalityA, instanceA, algorithmA) {}

TemplateMatcherMultipass_Stage_LFA_norm::~TemplateMatcherMultipass_Stage_LFA_norm() = default;

void TemplateMatcherMultipass_Stage_LFA_norm::identifyTemplate(
    const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA, std::vector<wtidy::IdentityMetadata*>& metadataA,
    unsigned probeSlotA, EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& selectTimeA) {
  // The normalised search is handed over as a callable that captures by reference, so it has to
  // run before this call returns.
  identifyMaybeNormalised(probeA, galleryA, metadataA, probeSlotA, enginesA, configA, matchTimeA, selectTimeA, [&] {
    identifyNormalised(probeA, galleryA, probeSlotA, enginesA, configA, matchTimeA, selectTimeA);
  });
}

// Runs one normalised search from the probe to the stored scores. matchTimeA covers the
// preparation and the comparisons up to the tally, selectTimeA the normalising and storing after
// it.
void TemplateMatcherMultipass_Stage_LFA_norm::identifyNormalised(const wtidy::TemplateBlockImp* probeA,
                                                                 GalleryEntryData galleryA, unsigned probeSlotA,
                                                                 EngineList& enginesA, MatchConfigData& configA,
                                                                 float& matchTimeA, float& selectTimeA) {
  kqutl::PerfCount overall;
  overall.restart();
  // Cleared first, so that the early return for an unusable probe reports zero times and not the
  // caller's old values.
  matchTimeA = 0.0f;
  selectTimeA = 0.0f;
  if (!probeBlockUsable(probeA, lfaStageIdentifyC)) return;
  if (enginesA.empty()) kqxcp::throwError("No stage match engine given.", revisionC, kqxcp::knownAs(lfaStageIdentifyC));
  const std::vector<wtidy::StageMatchEngine_Face_LFA*> engines = patchScoringEngines(enginesA);
  wtidy::UniqueMetadataContainer& container = *configA.container;
  const KQuint32 scoreIndex = scoreIndexIn(container);
  kqutl::PerfCount phase;
  phase.restart();
  double phases[4] = {0.0, 0.0, 0.0, 0.0};
  unsigned length = detail::normalisedLength(*configA.stage, container.numberOfUniqueIdRecords());
  const KQint32 mask = container.usePersonMask(probeSlotA);
  // The values -1, 0 and 1 are accepted. Only 1 picks the masked worker and the fused ranking; the
  // other two are treated alike from here on.
  if (mask < -1 || mask > 1) kqxcp::throwError(lfaStageMaskErrorC, revisionC, kqxcp::knownAs(lfaStageIdentifyC));
  // One place per gallery entry is enough, since a worker writes an entry at most once. The buffer
  // has to outlive the records set up from it.
  std::vector<NormalisationResultCplx> candidates(galleryA.entries->size(),
                                                 NormalisationResultCplx{0.0f, nullptr, 0.0f});
  std::vector<LfaThreadRecord> records;
  detail::prepareRecords(records, engines, probeA->probeDataPtr(), probeA->probeSize(), galleryA, probeSlotA,
                         scoreIndex, length, candidates);
  phases[0] = phase.elapsedSec();
  kqutl::CPellicThreadPool pool(static_cast<int>(records.size()), records.data());
  // A false result becomes an exception, as going on would normalise against an incomplete cohort.
  if (!pool.DoThreadedWork(mask == 1 ? lfaStageMatchWorker<true> : lfaStageMatchWorker<false>)) {
    kqxcp::throwError("A matching worker failed.", revisionC, kqxcp::knownAs(lfaStageIdentifyC));
  }
  detail::tallyRecords(records, matchedCountM, candidateCountM);
  const unsigned written = candidateCountM;
  phases[1] = phase.elapsedSec();
  // addSelectedScores relies on the length not exceeding the written count; a longer one would
  // leave it a budget that no tie accounts for.
  length = std::min(length, written);
  matchTimeA = static_cast<float>(overall.elapsedSec());
  overall.restart();

  std::vector<NormalisationResultCplx> merged =
      normaliseCandidates(records, written, algorithmM, mask, probeSlotA, scoreIndex);
  addSelectedScores(merged, written, length, mask, probeSlotA, scoreIndex);
  phases[2] = phase.elapsedSec();
  if (!configA.doMissAnalysis && kqutl::CorvanaInformation::debugLevelS >= 3) std::cerr << "(missAn/reduce):off ";
  for (wtidy::StageMatchEngine_Base* engine : enginesA) engine->releaseProbe();
  phases[3] = phase.elapsedSec();
  if (kqutl::CorvanaInformation::debugLevelS >= 3) {
    reportNormalisedStagePhases(modalityM, instanceM, algorithmM, phases);
  }
  selectTimeA = static_cast<float>(overall.elapsedSec());
}

}  // namespace wtcva
