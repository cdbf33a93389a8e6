#include "framework/IdentityMetadata.h"

#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "framework/IdentityResultFuser.h"
#include "framework/ResultTree.h"
#include "framework/Types.h"

#include <algorithm>
#include <limits>
#include "framework/IdentityResultContainer.h"
#include "framework/UniqueMetadataContainer.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy {

void IdentityMetadata::init(UniqueMetadataContainer* containerA) {
  if (containerA == nullptr) kqxcp::throwError("UniqueMetadataContainer is NULL", revisionC);
  containerM = containerA;
  clearSelection();
}

void IdentityMetadata::clearSelection() {
  resultM = nullptr;
  filterSelectedM = 0;
  filterCountM = 0;
  filterScoreM = 0.0f;
}

void IdentityMetadata::labelAsSelected(KQuint32 slotA, bool selectedA) {
  if (selectedA) {
    if (isCleared()) filterSelectedM = 1;
    return;
  }
  if (resultM != nullptr && containerM != nullptr) {
    containerM->getResultContainer(slotA).deleteResult(*this);
  }
  clearSelection();
}

void IdentityMetadata::setFilterSelected(KQuint32, bool selectedA) {
  if (selectedA) {
    filterSelectedM = 1;
  } else {
    clearSelection();
  }
}

void IdentityMetadata::destroy(UniqueMetadataContainer*) {
  delete resultM;
  clearSelection();
}

void IdentityMetadata::setSelected(KQuint32 slotA, bool onA) {
  if (onA) {
    if (resultM == nullptr && (isCleared() || isLabelled())) identityResult(slotA);
    return;
  }
  if (resultM != nullptr && containerM != nullptr) containerM->getResultContainer(slotA).deleteResult(*this);
  clearSelection();
}

IdentityResult* IdentityMetadata::identityResult(KQuint32 slotA) {
  if (resultM == nullptr && containerM != nullptr) containerM->getResultContainer(slotA).resultOf(*this);
  return resultM;
}

void IdentityMetadata::setFilterSelectedResult(KQuint32 slotA, bool onA) {
  if (!onA) {
    clearSelection();
    return;
  }
  filterSelectedM = 1;
  if (containerM != nullptr) containerM->getResultContainer(slotA).addSelectedLabel(*this);
}

bool IdentityMetadata::getRealSelected(KQuint32, KQuint32 nA) const {
  return resultM != nullptr && resultM->algorithmCount() < nA;
}

bool IdentityMetadata::getRealSelectedAsResult(KQuint32, KQuint32 nA) const {
  return resultM != nullptr && resultM->algorithmCount() >= nA;
}

IdentityMetadata::ResultState IdentityMetadata::getResultState(KQuint32) const {
  if (resultM != nullptr) return hasResultS;
  return isCleared() ? notSelectedS : labelledS;
}

IdentityMetadata::ResultState IdentityMetadata::getResultStateResetLabel(KQuint32 slotA) {
  const ResultState state = getResultState(slotA);
  if (isLabelled()) clearSelection();
  return state;
}

bool IdentityMetadata::getSelectedResetLabel(KQuint32) {
  const bool wasSelected = !isCleared();
  if (isLabelled()) clearSelection();
  return wasSelected;
}

bool IdentityMetadata::getFilterSelectedReset(KQuint32, int levelA) {
  const bool reached = filterSelectedM >= levelA;
  clearSelection();
  return reached;
}

void IdentityMetadata::addFilterScore(KQuint32, float scoreA) {
  ++filterCountM;
  filterScoreM += scoreA;
}

float IdentityMetadata::getFilterScore(KQuint32) const {
  return filterCountM >= 1 ? filterScoreM / static_cast<float>(filterCountM) : 0.0f;
}

IdentityResult::IdentityResult(UniqueMetadataContainer* containerA, IdentityMetadata* metadataA)
    : containerM(containerA),
      metadataM(metadataA),
      rawScoresM(static_cast<std::size_t>(std::max(
                     0, kqutl::CorvanaInformation::getIntFromConfigFile(
                            "TEMPLATE_MATCHING_MULTIPASS", Types::modality2Text(containerA->modality()) + "ScoreSize"))),
                 std::numeric_limits<float>::lowest()) {}

void IdentityResult::reset() {
  if (containerM != nullptr) reset(containerM->defaultScores());
}

void IdentityResult::reset(const std::vector<float>& defaultScoresA) {
  algCountM = 0;
  std::fill(std::begin(countersM), std::end(countersM), KQuint8{0});
  rawScoresM = defaultScoresA;
}

int IdentityResult::counterOf(KQint32 algorithmA) const {
  switch (algorithmA) {
    case rqf: return 0;
    case rqf360: return 1;
    case rqfi: return 2;
    case rqm: return 3;
    case cldIrisHalvekSdk: return 4;
    default: return -1;
  }
}

void IdentityResult::increaseCount(KQint32 algorithmA) {
  const int counter = counterOf(algorithmA);
  if (counter < 0) return;
  algCountM = ++countersM[counter];
}

KQuint32 IdentityResult::getCount(KQint32 algorithmA) const {
  const int counter = counterOf(algorithmA);
  return counter < 0 ? 0 : countersM[counter];
}

float IdentityResult::getRawScore(KQuint64 hashKeyA) const {
  KQuint32 index = 0;
  try {
    index = containerM->getIndexOfScore(hashKeyA);
  } catch (...) {
    kqxcp::throwError("BioTriple not found.", revisionC);
  }
  if (index >= rawScoresM.size()) kqxcp::throwError("BioTriple not found.", revisionC);
  return rawScoresM[index];
}

float IdentityResult::getAlgorithmFusedScore(KQint32 algorithmA) const {
  const IdentityResultFuser* fuser = containerM->getIdentityResultFuserByAlg(algorithmA);
  return fuser == nullptr ? 0.0f : fuser->fuse(rawScoresM.data());
}

float IdentityResult::faceFusion(unsigned countA, float lastScoreA, bool normalisedA) const {
  auto* first = dynamic_cast<IdentityResultFuserFaceFuser*>(containerM->fuser(0));
  if (first == nullptr || countA >= containerM->fuserCount()) {
    kqxcp::throwError("Not implemented for other modalities than Face", revisionC,
                      kqxcp::knownAs("wtidy::IdentityResult::calcFusedScore"));
  }
  ResultBioRecord record;
  for (unsigned k = 0; k <= countA; ++k) {
    const auto algorithm = static_cast<Algorithm>(containerM->fuser(k)->algorithm);
    record.addScore(face, faceFrontal, algorithm, KQuint128(), k < countA ? rawScoresM.at(k) : lastScoreA, true,
                    k < countA || normalisedA, 1.0f, first->parameter);
  }
  return record.getScore();
}

float IdentityResult::addRawScore(unsigned indexA, KQuint128 sampleA, float scoreA, bool fuseA, bool normalisedA,
                                  bool forceA) {
  float& slot = rawScoresM.at(indexA);
  if (slot < scoreA || forceA) {
    bestSampleM = sampleA;
    slot = scoreA;
  }
  if (indexA == 0) return fusedScoreM = rawScoresM[0];
  if (!fuseA) return slot;
  if (containerM->fuserCount() <= indexA) return slot;
  if (containerM->fuser(0)->modality != face) return fusedScoreM = containerM->fuser(indexA)->fuse(rawScoresM.data());
  return fusedScoreM = faceFusion(indexA, slot, normalisedA);
}

float IdentityResult::calcFusedScore(unsigned countA, float scoreA, bool normalisedA) const {
  if (countA == 0) return scoreA;
  if (containerM->fuserCount() == 0 || containerM->fuser(0)->modality != face) {
    kqxcp::throwError("Not implemented for other modalities than Face", revisionC);
  }
  return faceFusion(countA, scoreA, normalisedA);
}

KQuint64 IdentityResult::calculateHashKey(KQint32 modalityA, KQint32 instanceA, KQint32 algorithmA) {
  return static_cast<KQuint64>((static_cast<KQint64>(instanceA) * 65536 + modalityA) * 4294967296LL) +
         static_cast<KQuint64>(static_cast<KQint64>(algorithmA));
}

}  // namespace wtidy
