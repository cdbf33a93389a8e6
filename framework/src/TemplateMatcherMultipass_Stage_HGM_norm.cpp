/*
 * Scores a probe against a gallery and, when normalisation is on, rescores the best candidates
 * with a whitening model before the result list is cut. Pool workers each fill their own record
 * with the entries that pass a running threshold; these outputs are compacted, reduced by a
 * threshold search, whitened and cut again. With person mask 1 the outcome is recorded by
 * deselecting the losers in the metadata, otherwise by adding scores for the survivors only. The
 * whitening model lives in per-slot parameters, which must be set before whitening starts and are
 * rebuilt when their values change. Verification uses slot 0 of the same state.
 */
#include "framework/TemplateMatcherMultipass_Stage_HGM_norm.h"

#include "FrameworkError.h"
#include "StageCallCounter.h"
#include "StageScan.h"
#include "ThresholdSearch.h"
#include "core/CPellicThreadPool.h"
#include "core/CorvanaInformation.h"
#include "core/FilePath.h"
#include "core/IniFile.h"
#include "core/PerfCount.h"
#include "framework/IdentityMetadata.h"
#include "framework/Simmatwhitening.h"
#include "framework/TemplateBlockImp.h"
#include "framework/UniqueMetadataContainer.h"

#include <cmath>
#include <iostream>
#include <sstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* hgmStageIdentifyC = "wtcva::TemplateMatcherMultipass_Stage_HGM_norm::identifyTemplate";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* parametersFunctionC = "wtcva::TemplateMatcherMultipass_Stage_HGM_norm::setSmwParameters";
constexpr const char* hgmStageMaskErrorC = "Unsupported personMask setting.";

using namespace wtcva;

using NormThreadRecord = detail::NormThreadRecord<wtidy::StageMatchEngine_Base, NormalisationResultCplx>;

// Writes the entries that beat the running threshold; with the person mask
// the others are deselected.
template <bool UseMask>
void hgmStageMatchWorker(kqutl::CPellicThreadPool::ThreadData& dataA) {
  // The pool hands over the whole record array, and the index picks the one record this worker
  // reads and writes.
  NormThreadRecord& record = static_cast<NormThreadRecord*>(dataA.userData)[dataA.index];
  // The threshold is local to the worker, so it reflects this record's entries only. The cut
  // across all workers has to follow after their outputs are joined.
  detail::RunningThreshold running(record.resultLength, record.count);
  for (GalleryEntry* entry = record.first; entry != record.last; ++entry) {
    float raw = 0.0f;
    float score = 0.0f;
    if (!detail::scoreEntry<UseMask>(record, *entry, raw, score)) continue;
    // The comparison is strict: an entry that merely ties the running threshold is not written.
    // Entries written earlier stay in the output even if the threshold later rises above them, so
    // the output can hold more than resultLength results.
    if (score > running.threshold()) {
      record.output[record.written++] = {score, entry, raw};
      running.push(score, entry + 1 == record.last);
    } else if constexpr (UseMask) {
      entry->metadataPtr->setSelected(record.probeSlot, false);
    }
  }
}

// The whitened candidates cut to lengthA: without the person mask the kept
// ones get their score, with it the others are deselected.
void selectWhitened(std::vector<NormalisationResultCplx>& compactedA, unsigned writtenA, unsigned keptA,
                    unsigned lengthA, KQint32 maskA, unsigned probeSlotA, KQuint32 scoreIndexA) {
  // These defaults stand for no cut: when at most lengthA candidates were kept, all of them count
  // as selected and none as tied.
  float threshold = -10000.0f;
  unsigned equal = 0;
  unsigned selected = keptA;
  if (keptA > lengthA) {
    // The loops below treat the first cut.total elements as the selected ones, so they depend on
    // the search leaving those at the front of the vector.
    const wtidy::ThresholdCut cut =
        wtidy::searchThreshold(compactedA.data(), static_cast<int>(keptA), static_cast<int>(lengthA));
    threshold = cut.threshold;
    equal = static_cast<unsigned>(cut.equal);
    selected = static_cast<unsigned>(cut.total);
  }
  if (maskA != 1) {
    // The budget is the number of places left for candidates tied at the threshold. With lengthA 3
    // and scores 9, 7, 5, 5, 5, a cut of threshold 5, equal 3 and total 5 gives 3 - (5 - 3) = 1,
    // so 9, 7 and the first 5 are added. The subtraction is unsigned and relies on no more than
    // lengthA candidates lying above the threshold.
    unsigned budget = lengthA - (selected - equal);
    for (unsigned i = 0; i < selected; ++i) {
      NormalisationResultCplx& candidate = compactedA[i];
      if (!(candidate.score > threshold)) {
        if (budget == 0) continue;
        --budget;
      }
      candidate.entry->metadataPtr->identityResult(probeSlotA)
          ->addRawScore(scoreIndexA, candidate.entry->sampleId, candidate.score, true, true, false);
    }
  } else {
    // This range covers both the candidates that were never whitened and those the second cut
    // removed; the workers had left them all selected.
    for (unsigned i = selected; i < writtenA; ++i) compactedA[i].entry->metadataPtr->setSelected(probeSlotA, false);
    // Ties can push the selection past lengthA. With a total of 5 and lengthA 3, two candidates at
    // the threshold are deselected, taken from the front.
    unsigned toDrop = selected > lengthA ? selected - lengthA : 0;
    for (unsigned i = 0; i < selected && toDrop > 0; ++i) {
      if (compactedA[i].score <= threshold) {
        compactedA[i].entry->metadataPtr->setSelected(probeSlotA, false);
        --toDrop;
      }
    }
  }
}

// The type of the target picks the getter: a std::string is read as text, anything else through
// the KQuint32 getter. A missing key throws, so no parameter falls back to a default.
template <class Value>
void readParameter(const kqutl::IniFile& iniA, const char* keyA, Value& valueA) {
  bool found = false;
  if constexpr (std::is_same_v<Value, std::string>) {
    found = iniA.getStdString("Additional", keyA, valueA);
  } else {
    found = iniA.getKQuint32("Additional", keyA, valueA);
  }
  if (!found)
    kqxcp::throwError(std::string("Additional parameter '") + keyA + "' not found.", revisionC,
                      kqxcp::knownAs(parametersFunctionC));
}

}  // namespace

namespace wtcva {

TemplateMatcherMultipass_Stage_HGM_norm::TemplateMatcherMultipass_Stage_HGM_norm(wtidy::Modality modalityA,
                                                                                 wtidy::Instance instanceA,
                                                                                 wtidy::Algorithm algorithmA)
    : TemplateMatcherMultipass_Stage_Common(modalityA, instanceA, algorithmA) {}

TemplateMatcherMultipass_Stage_HGM_norm::~TemplateMatcherMultipass_Stage_HGM_norm() = default;

// Catches only a completely empty parameter text, and reports it under the first key that would be
// read. Single missing keys are found later by readParameter.
void TemplateMatcherMultipass_Stage_HGM_norm::checkParametersPresent(const MultipassConfig::Matchmode& stageA) {
  if (!stageA.useNormalization) return;
  if (stageA.additionalParameters.empty()) {
    kqxcp::throwError("Additional parameter 'smwReferenceListFilename' not found.", revisionC,
                      kqxcp::knownAs(parametersFunctionC));
  }
}

// Returns the parameters of one slot, reading and checking them and building the whitening model
// when needed. Without normalisation the slot comes back unread and its whitening may be null, so
// callers must not use it then. The slot container is modified although the method is const.
TemplateMatcherMultipass_Stage_HGM_norm::SmwParameters& TemplateMatcherMultipass_Stage_HGM_norm::setSmwParameters(
    const MatchConfigData& configA, unsigned slotA, EngineList& enginesA) const {
  // Slots are created on demand: slot 2 on an empty container grows it to three.
  if (smwParametersM.size() < slotA + 1) smwParametersM.resize(slotA + 1);
  SmwParameters& parameters = smwParametersM[slotA];
  const MultipassConfig::Matchmode& stage = *configA.stage;
  if (!stage.useNormalization) return parameters;
  // Normalisation switched on later through the stage parameters, without a text to read.
  checkParametersPresent(stage);
  kqutl::IniFile ini;
  std::istringstream text(stage.additionalParameters);
  ini.read(text);
  readParameter(ini, "smwReferenceListFilename", parameters.referenceListFile);
  kqutl::FilePath::trimPath(parameters.referenceListFile, false);
  // The count must be present in the text even when the reference list is empty; only its lower
  // limit is waived in that case.
  readParameter(ini, "smwNumberOfReferenceTemplates", parameters.referenceCount);
  readParameter(ini, "smwModelSize", parameters.modelSize);
  readParameter(ini, "smwInnerSize", parameters.innerSize);
  // The freshly read values are compared with those the current model was built from, which avoids
  // a rebuild on each call. A null whitening always forces a build.
  const bool unchanged = parameters.whitening && parameters.modelSize == parameters.appliedModelSize &&
                         parameters.referenceListFile == parameters.appliedReferenceListFile &&
                         parameters.referenceCount == parameters.appliedReferenceCount &&
                         parameters.innerSize == parameters.appliedInnerSize;
  if (unchanged) return parameters;
  parameters.referenceListGiven = !parameters.referenceListFile.empty();
  if (parameters.referenceListGiven && parameters.referenceCount <= 10) {
    kqxcp::throwError("Additional parameter 'smwNumberOfReferenceTemplates' is too small (must be greater than 10).",
                      revisionC);
  }
  if (parameters.modelSize <= 2) {
    kqxcp::throwError("Additional parameter 'smwModelSize' is too small (must be greater than 2).", revisionC);
  }
  // Together with the check above, this guarantees an inner size of at least 3, which
  // identifyNormalised uses as a lower bound for its list length.
  if (parameters.innerSize < parameters.modelSize) {
    kqxcp::throwError(
        "Additional parameter 'smwInnerSize' is too small (must be greater than or equal to 'smwModelSize'.",
        revisionC);
  }
  // The old model is released before the new one is constructed, so the two do not exist at the
  // same time.
  parameters.whitening.reset();
  parameters.whitening =
      std::make_unique<wtidy::Simmatwhitening>(parameters.modelSize, parameters.innerSize, parameters.referenceListFile,
                                               parameters.referenceCount, algorithmM, enginesA);
  // The applied values are recorded only once construction has succeeded. If the constructor
  // throws, whitening stays null and the next call tries again.
  parameters.appliedModelSize = parameters.modelSize;
  parameters.appliedReferenceListFile = parameters.referenceListFile;
  parameters.appliedReferenceCount = parameters.referenceCount;
  parameters.appliedInnerSize = parameters.innerSize;
  return parameters;
}

void TemplateMatcherMultipass_Stage_HGM_norm::identifyTemplate(
    const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA, std::vector<wtidy::IdentityMetadata*>& metadataA,
    unsigned probeSlotA, EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& selectTimeA) {
  // The normalised path is passed as a callback that captures by reference. It does not need
  // metadataA, because it reaches the metadata through the container and the gallery entries.
  identifyMaybeNormalised(probeA, galleryA, metadataA, probeSlotA, enginesA, configA, matchTimeA, selectTimeA, [&] {
    identifyNormalised(probeA, galleryA, probeSlotA, enginesA, configA, matchTimeA, selectTimeA);
  });
}

// Copies the first countA candidates into the whitening model's own format and brings the results
// back by index, so the order must stay the same across the call. The result goes into
// secondScore; score is left for whitenAndSelect to replace.
void TemplateMatcherMultipass_Stage_HGM_norm::whiten(SmwParameters& parametersA, const wtidy::TemplateBlockImp& probeA,
                                                     unsigned dataSizeA,
                                                     std::vector<NormalisationResultCplx>& candidatesA, unsigned countA,
                                                     EngineList& enginesA) const {
  std::vector<wtidy::SmwCandidate> whitened(countA);
  for (unsigned i = 0; i < countA; ++i) {
    const NormalisationResultCplx& candidate = candidatesA[i];
    whitened[i] = {candidate.score, candidate.entry->dataPtr, candidate.entry->metadataPtr->key().personId(), 0.0f};
  }
  (void)dataSizeA;
  parametersA.whitening->identify(probeA.probeDataPtr(), probeA.probeSize(), whitened.data(), countA, enginesA);
  for (unsigned i = 0; i < countA; ++i) candidatesA[i].secondScore = whitened[i].normalisedScore;
}

// The best candidates whitened against the reference set, then cut to lengthA.
void TemplateMatcherMultipass_Stage_HGM_norm::whitenAndSelect(SmwParameters& parametersA,
                                                              const wtidy::TemplateBlockImp& probeA,
                                                              unsigned dataSizeA,
                                                              std::vector<NormalisationResultCplx>& compactedA,
                                                              unsigned writtenA, unsigned lengthA, KQint32 maskA,
                                                              unsigned probeSlotA, KQuint32 scoreIndexA,
                                                              EngineList& enginesA) const {
  // Without a reference list at least innerSize candidates are wanted, but never more than were
  // written. For lengthA 30, innerSize 50 and 30 written, max gives 50 and min brings it back to
  // 30.
  const unsigned whitenCount =
      parametersA.referenceListGiven ? lengthA : std::min(std::max(lengthA, parametersA.innerSize), writtenA);
  unsigned kept = writtenA;
  // The search is skipped when everything written is to be whitened. Ties at the threshold can
  // make the total larger than whitenCount, which is why selectWhitened may have to cut a second
  // time.
  if (whitenCount < writtenA) {
    kept = static_cast<unsigned>(
        wtidy::searchThreshold(compactedA.data(), static_cast<int>(writtenA), static_cast<int>(whitenCount)).total);
  }
  whiten(parametersA, probeA, dataSizeA, compactedA, kept, enginesA);
  // With mask 1 the score is added to the identity result now, and the value returned by
  // addRawScore becomes the one the final cut compares. In the other modes the whitened score is
  // used directly and selectWhitened adds it only for survivors.
  for (unsigned i = 0; i < kept; ++i) {
    NormalisationResultCplx& candidate = compactedA[i];
    candidate.score =
        maskA == 1 ? candidate.entry->metadataPtr->identityResult(probeSlotA)
                         ->addRawScore(scoreIndexA, candidate.entry->sampleId, candidate.secondScore, true, true, true)
                   : candidate.secondScore;
  }
  selectWhitened(compactedA, writtenA, kept, lengthA, maskA, probeSlotA, scoreIndexA);
}

void TemplateMatcherMultipass_Stage_HGM_norm::identifyNormalised(const wtidy::TemplateBlockImp* probeA,
                                                                 GalleryEntryData galleryA, unsigned probeSlotA,
                                                                 EngineList& enginesA, MatchConfigData& configA,
                                                                 float& matchTimeA, float& selectTimeA) {
  kqutl::PerfCount overall;
  overall.restart();
  matchTimeA = 0.0f;
  selectTimeA = 0.0f;
  if (enginesA.empty()) kqxcp::throwError("No stage match engine given.", revisionC, kqxcp::knownAs(hgmStageIdentifyC));
  // Parameters are set before the probe is checked, so a bad configuration throws even if the
  // probe turns out to be unusable. In that case both times are returned as zero.
  SmwParameters& parameters = setSmwParameters(configA, probeSlotA, enginesA);
  if (!probeBlockUsable(probeA, hgmStageIdentifyC)) return;
  kqutl::PerfCount phase;
  phase.restart();
  double phases[4] = {0.0, 0.0, 0.0, 0.0};
  wtidy::UniqueMetadataContainer& container = *configA.container;
  const KQuint32 scoreIndex = scoreIndexIn(container);
  // The list is never shorter than the inner size, so the model gets enough candidates: a
  // normalised length of 20 with innerSize 50 becomes 50.
  unsigned length =
      std::max(detail::normalisedLength(*configA.stage, container.numberOfUniqueIdRecords()), parameters.innerSize);

  // A worker writes at most one result per entry, so one element per gallery entry is enough for
  // all outputs.
  std::vector<NormalisationResultCplx> candidates(galleryA.entries->size(),
                                                 NormalisationResultCplx{0.0f, nullptr, 0.0f});
  std::vector<NormThreadRecord> records;
  const KQint32 mask = container.usePersonMask(probeSlotA);
  detail::prepareRecords(records, enginesA, probeA->probeDataPtr(), probeA->probeSize(), galleryA, probeSlotA,
                         scoreIndex, length, candidates);
  phases[0] = phase.elapsedSec();
  // The pool keeps working on the raw record array, so the vector must not be resized from here
  // on.
  kqutl::CPellicThreadPool pool(static_cast<int>(records.size()), records.data());
  // Only 1 selects the masked worker; -1 and 0 both run the unmasked one.
  if (mask < -1 || mask > 1) kqxcp::throwError(hgmStageMaskErrorC, revisionC, kqxcp::knownAs(hgmStageIdentifyC));
  if (!pool.DoThreadedWork(mask == 1 ? hgmStageMatchWorker<true> : hgmStageMatchWorker<false>)) {
    kqxcp::throwError("A matching worker failed.", revisionC, kqxcp::knownAs(hgmStageIdentifyC));
  }
  detail::tallyRecords(records, matchedCountM, candidateCountM);
  // The probe is released only after the workers are done with it, and before the same engines are
  // passed on to whitening.
  for (wtidy::StageMatchEngine_Base* engine : enginesA) engine->releaseProbe();
  phases[1] = phase.elapsedSec();
  const unsigned written = candidateCountM;
  // Fewer results than requested may have been written: a length of 50 with 30 written becomes 30.
  // The later cuts rely on length not exceeding written.
  length = std::min(length, written);
  // The match time includes reading the parameters and any rebuild of the whitening model; the
  // restart below makes the selection time begin with compaction.
  matchTimeA = static_cast<float>(overall.elapsedSec());
  overall.restart();

  std::vector<NormalisationResultCplx> compacted = detail::compactOutputs<NormalisationResultCplx>(records, written);
  // Since the inner size is at least 3, the length is zero only when no worker wrote a result, and
  // then there is nothing to whiten or deselect.
  if (length > 0) {
    whitenAndSelect(parameters, *probeA, galleryA.dataSize, compacted, written, length, mask, probeSlotA, scoreIndex,
                    enginesA);
  }
  phases[2] = phase.elapsedSec();
  if (!configA.doMissAnalysis && kqutl::CorvanaInformation::debugLevelS >= 3) std::cerr << "missAn:off ";
  phases[3] = phase.elapsedSec();
  if (kqutl::CorvanaInformation::debugLevelS >= 3) {
    reportNormalisedStagePhases(modalityM, instanceM, algorithmM, phases);
  }
  selectTimeA = static_cast<float>(overall.elapsedSec());
}

// The array reference fixes the number of phases at four, and each label belongs to the index at
// which identifyNormalised stores that phase. The figures printed are those returned by the tally,
// not the raw input.
void reportNormalisedStagePhases(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA,
                                 const double (&phasesA)[4]) {
  const StagePhaseTimes times = tallyStagePhases(modalityA, instanceA, algorithmA, phasesA);
  std::cerr << "\n " << times.calls << " x " << std::endl
            << "1.) Create partitions       : " << times.phases[0] << std::endl
            << "2.) DoThreadedWork (woSort) : " << times.phases[1] << std::endl
            << "3.) Sort/threshold          : " << times.phases[2] << std::endl
            << "4.) Reselect Persons        : " << times.phases[3] << std::endl
            << "(" << wtidy::Types::modality2Text(modalityA) << "," << wtidy::Types::instance2Text(instanceA) << ","
            << wtidy::Types::algorithm2Text(algorithmA) << ")\n";
}

// Compares one probe with one gallery template. Without normalisation the common stage does the
// work; otherwise both templates must have the stage's algorithm, because the whitening model is
// built for it.
float TemplateMatcherMultipass_Stage_HGM_norm::verify(const wtidy::TemplateBlockImp* probeA,
                                                      const wtidy::TemplateBlockImp* galleryA, EngineList& enginesA,
                                                      const MatchConfigData& configA) const {
  if (!configA.stage->useNormalization) {
    return TemplateMatcherMultipass_Stage_Common::verify(probeA, galleryA, enginesA, configA);
  }
  if (probeA->algorithm() != algorithmM) kqxcp::throwError("probePtrA has not the configured algorithm", revisionC);
  if (galleryA->algorithm() != algorithmM) kqxcp::throwError("galleryPtrA has not the configured algorithm", revisionC);
  // Slot 0 is also used by identification for probe slot 0, so alternating between the two with
  // different parameters rebuilds the model each time.
  SmwParameters& parameters = setSmwParameters(configA, 0, enginesA);
  return parameters.whitening->verify(probeA->probeDataPtr(), galleryA->galleryDataPtr(), galleryA->gallerySize(),
                                      enginesA);
}

}  // namespace wtcva
