/*
 * Works out how a finger probe will go through the stages of a multipass configuration and tracks
 * its progress in a ThreadStruct. analyzeFingerProbe resets that slot and fills it from the
 * configuration and the probe, so it has to run before the first stage. beginFingerStage then
 * counts a stage as performed and returns its settings, picked by the list index found in the
 * analysis; undoFingerStage takes such a count back. The two queries at the end compare probe
 * templates with performed stages, both kept per algorithm.
 */
#include "framework/FingerProbePlan.h"

#include "framework/IdRecordImp.h"
#include "framework/TemplateKey.h"

#include <algorithm>
#include <set>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using namespace wtcva;

bool isCombinedAlgorithm(wtidy::Algorithm algorithmA) {
  return algorithmA == wtidy::rpv || algorithmA == wtidy::rqv || algorithmA == wtidy::fva;
}

// The set in analyzeFingerProbe uses this order to keep equal triples once, so a triple named by
// several stages has its templates counted only once.
bool lessTriple(const wtidy::BioMetricTriple& aA, const wtidy::BioMetricTriple& bA) {
  if (aA.modality != bA.modality) return aA.modality < bA.modality;
  if (aA.instance != bA.instance) return aA.instance < bA.instance;
  return aA.algorithm < bA.algorithm;
}

KQuint32 planEntryOf(const std::map<wtidy::Algorithm, KQuint32>& mapA, wtidy::Algorithm algorithmA) {
  const auto found = mapA.find(algorithmA);
  return found == mapA.end() ? 0 : found->second;
}

// Element indexA of the list when it has one, else the stage's own value.
template <class T>
void takeElement(const std::vector<T>& listA, std::size_t indexA, T& valueA) {
  if (listA.size() > indexA) valueA = listA[indexA];
}
}  // namespace

namespace wtcva {

// Probe templates for these RqF forms are counted by their rqm blocks: a probe with three rqm
// blocks and no rqf block counts 3 for an rqf stage.
wtidy::Algorithm fingerCountingAlgorithm(wtidy::Algorithm algorithmA) {
  switch (algorithmA) {
    case wtidy::rqf:
    case wtidy::rqf360:
    case wtidy::rqfi: return wtidy::rqm;
    default: return algorithmA;
  }
}

void analyzeFingerProbe(const MultipassConfig& configA, const wtidy::IdRecordImp& probeA, ThreadStruct& slotA) {
  slotA.probeTemplatesPerAlgorithm.clear();
  slotA.performedStagesPerAlgorithm.clear();
  slotA.resultLengthListIndex = 0;
  slotA.stageIndicesPerAlgorithm.clear();
  std::size_t stageMaximum = 0;
  for (unsigned i = 0; i < configA.stages.size(); ++i) {
    // Stages rqm, rqf, rqm give the lists rqm {0, 2} and rqf {1}, and stageMaximum becomes 2.
    std::vector<unsigned>& indices = slotA.stageIndicesPerAlgorithm[configA.stages[i].algorithm];
    indices.push_back(i);
    stageMaximum = std::max(stageMaximum, indices.size());
  }
  std::set<wtidy::BioMetricTriple, decltype(&lessTriple)> triples(&lessTriple);
  for (const MultipassConfig::Matchmode& stage : configA.stages) triples.insert(stage.triple());
  KQuint32 templateMaximum = 0;
  for (const wtidy::BioMetricTriple& triple : triples) {
    // The count is shared by the triples of one algorithm: two instances with one template each
    // add up to 2.
    KQuint32& count = slotA.probeTemplatesPerAlgorithm[triple.algorithm];
    if (isCombinedAlgorithm(triple.algorithm)) {
      // A combined algorithm counts as one template whatever the record holds, and it stays out of
      // templateMaximum.
      count = 1;
      continue;
    }
    const wtidy::Algorithm counting = fingerCountingAlgorithm(triple.algorithm);
    for (const wtidy::TemplateKey& key : probeA.getTemplateKeys(triple.modality, triple.instance)) {
      if (probeA.getTemplateBlock(key, counting, false) != nullptr) ++count;
    }
    templateMaximum = std::max(templateMaximum, count);
  }
  // The test keeps the unsigned subtraction from wrapping. Three stages and two templates give
  // index 1, three and three give 0, and more templates than stages leave the 0 set above.
  if (templateMaximum <= stageMaximum) {
    slotA.resultLengthListIndex = static_cast<KQuint32>(stageMaximum) - templateMaximum;
  }
}

MultipassConfig::Matchmode beginFingerStage(const MultipassConfig& configA, unsigned stageIndexA,
                                            ThreadStruct& slotA) {
  MultipassConfig::Matchmode adjusted = configA.stages.at(stageIndexA);
  const wtidy::Algorithm algorithm = adjusted.algorithm;
  // The count rises even when the early return below leaves the settings unadjusted, so one
  // undoFingerStage matches one begin.
  const KQuint32 count = slotA.performedStagesPerAlgorithm[algorithm]++;
  const std::vector<unsigned>& indices = slotA.stageIndicesPerAlgorithm[algorithm];
  if (count >= indices.size() || indices[count] >= configA.stages.size()) return adjusted;
  // The lists come from the stage whose rank within the algorithm equals the count, which need not
  // be stageIndexA. If the first rqm stage was skipped, the second one begins with the lists of
  // the first and keeps its own values where a list is too short.
  const MultipassConfig::Matchmode& source = configA.stages[indices[count]];
  const std::size_t k = slotA.resultLengthListIndex;
  takeElement(source.resultLengthMaxList, k, adjusted.resultLengthMax);
  takeElement(source.resultLengthMinList, k, adjusted.resultLengthMin);
  takeElement(source.resultLengthGlobalPercentList, k, adjusted.resultLengthGlobalPercent);
  takeElement(source.resultLengthLocalPercentList, k, adjusted.resultLengthLocalPercent);
  return adjusted;
}

void undoFingerStage(wtidy::Algorithm algorithmA, ThreadStruct& slotA) {
  KQuint32& count = slotA.performedStagesPerAlgorithm[algorithmA];
  // An undo without a begin stays at 0 instead of wrapping.
  if (count > 0) --count;
}

bool isSingleAlgorithmStage(wtidy::Algorithm algorithmA, const ThreadStruct& slotA) {
  return planEntryOf(slotA.probeTemplatesPerAlgorithm, algorithmA) == 1;
}

// With two probe templates this turns true once two stages have begun. An algorithm in neither map
// compares 0 with 0 and is also true.
bool isLastAlgorithmStage(wtidy::Algorithm algorithmA, const ThreadStruct& slotA) {
  return planEntryOf(slotA.probeTemplatesPerAlgorithm, algorithmA) <= planEntryOf(slotA.performedStagesPerAlgorithm, algorithmA);
}

}  // namespace wtcva
