#include "framework/UniqueMetadataContainer.h"

#include "FrameworkError.h"
#include "core/CPellicThreadPool.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/IdentityResultFuser.h"

#include <algorithm>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr KQuint32 probeSlotsCapacityHintC = 50000;
constexpr std::size_t idsReserveC = 50000;

struct QueryWorkItem {
  wtidy::UniqueMetadataContainer* container;
  KQuint32 slot;
  const KQuint32* query;
  std::size_t begin;
  std::size_t end;
};

struct QueryWork {
  std::vector<QueryWorkItem> items;
};

void labelByQuery(kqutl::CPellicThreadPool::ThreadData& dataA) {
  const QueryWorkItem& item = static_cast<QueryWork*>(dataA.userData)->items[static_cast<std::size_t>(dataA.index)];
  const std::vector<wtidy::IdentityMetadata*>& records = item.container->getInternalMetadataVector();
  for (std::size_t position = item.begin; position < item.end; ++position) {
    wtidy::IdentityMetadata* record = records[position];
    record->labelAsSelected(item.slot, record->queryLanguage().matchesQuery(item.query));
  }
}

bool isFingerMaxAlgorithm(KQint32 algorithmA) { return algorithmA == wtidy::rqm || algorithmA == wtidy::rqfi; }
bool isFingerMeanGroup(KQint32 algorithmA) {
  return algorithmA == wtidy::rpv || algorithmA == wtidy::rqv || algorithmA == wtidy::fva;
}
}  // namespace

namespace wtidy {

KQint32 UniqueMetadataContainer::usePersonMask(KQuint32 slotA) const {
  const auto found = personMaskM.find(slotA);
  return found != personMaskM.end() ? found->second : 0;
}

void UniqueMetadataContainer::setUsePersonMask(KQuint32 slotA, KQint32 codeA) { personMaskM[slotA] = codeA; }

bool UniqueMetadataContainer::useFilterScores(KQuint32 slotA) const {
  const auto found = filterScoresM.find(slotA);
  return found != filterScoresM.end() && found->second;
}

void UniqueMetadataContainer::setUseFilterScores(KQuint32 slotA, bool onA) { filterScoresM[slotA] = onA; }

IdentityResultContainer& UniqueMetadataContainer::getResultContainer(KQuint32 slotA) {
  std::unique_ptr<IdentityResultContainer>& container = resultContainersM[slotA];
  if (!container) container = std::make_unique<IdentityResultContainer>(probeSlotsCapacityHintC, this, slotA);
  return *container;
}

void UniqueMetadataContainer::releaseOtherResultContainers(KQuint32 slotA) {
  for (auto& [slot, container] : resultContainersM) {
    if (slot != slotA) container->release();
  }
}

void UniqueMetadataContainer::setAllSelected(KQuint32 slotA, bool selectedA) {
  const bool filter = useFilterScores(slotA);
  for (IdentityMetadata* record : getInternalMetadataVector()) {
    if (filter) {
      record->setFilterSelected(slotA, selectedA);
    } else {
      record->labelAsSelected(slotA, selectedA);
    }
  }
}

void UniqueMetadataContainer::resetQueryLanguageAndIdentityResult(KQuint32 slotA, bool selectedA) {
  for (IdentityMetadata* record : getInternalMetadataVector()) record->labelAsSelected(slotA, selectedA);
}

void UniqueMetadataContainer::selectByTransactionList(KQuint32 slotA, const std::vector<KQuint64>& idsA,
                                                      KQint32 listTypeA) {
  const bool exclude = listTypeA == wtcva::excludeList;
  if (exclude) setAllSelected(slotA, true);
  for (KQuint64 id : idsA) {
    int position = 0;
    IdentityMetadata* record = getIdentityMetadataTransactionId(id, false, position);
    if (record != nullptr) record->labelAsSelected(slotA, !exclude);
  }
}

void UniqueMetadataContainer::selectByPersonList(KQuint32 slotA, const std::vector<KQuint64>& idsA,
                                                 KQint32 listTypeA) {
  const bool exclude = listTypeA == wtcva::excludeList;
  if (exclude) setAllSelected(slotA, true);
  for (KQuint64 id : idsA) {
    for (const IdRecordKey& key : getIdRecordKeysByPid(id)) {
      IdentityMetadata* record = getMetaDataByIdRecordKey(key);
      if (record != nullptr) record->labelAsSelected(slotA, !exclude);
    }
  }
}

void UniqueMetadataContainer::processQueryLanguage(KQuint32 slotA, const KQuint32* queryA, KQuint32 partsA,
                                                   KQint32 modeA) {
  if (modeA != queryFilterModeDefault) {
    kqxcp::throwError("unknown filter mode.", revisionC);
  }
  // The query comes from a caller: its words are checked before any worker reads them.
  QueryLanguage::validProbeQuerySize(queryA, QueryLanguage::maxProbeQueryWords());
  const KQuint32 parts = std::max<KQuint32>(partsA, 1);
  const std::size_t n = size();
  const std::size_t width = n / parts;
  QueryWork work;
  for (KQuint32 i = 0; i < parts; ++i) {
    const std::size_t end = i + 1 == parts ? n : (i + 1) * width;
    work.items.push_back({this, slotA, queryA, i * width, end});
  }
  kqutl::CPellicThreadPool pool(static_cast<int>(parts), &work);
  pool.DoThreadedWork(labelByQuery);
}

std::size_t UniqueMetadataContainer::calcNumberOfSelectedIdRecords(KQuint32) const {
  const std::vector<IdentityMetadata*>& records = getInternalMetadataVector();
  return static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [](const IdentityMetadata* recordA) { return !recordA->isCleared(); }));
}

void UniqueMetadataContainer::resetFilterAlgCountScores(KQuint32 slotA) {
  if (!useFilterScores(slotA)) return;
  for (IdentityMetadata* record : getInternalMetadataVector()) {
    record->setFilterScore(0.0f);
    record->setFilterCount(0);
  }
}

void UniqueMetadataContainer::getIdsByQueryLanguage(KQuint32, const KQuint32* queryA,
                                                    std::vector<IdRecordKey>& keysA) const {
  keysA.clear();
  keysA.reserve(idsReserveC);
  for (const IdentityMetadata* record : getInternalMetadataVector()) {
    if (record->queryLanguage().matchesQuery(queryA)) keysA.push_back(record->key());
  }
}

bool UniqueMetadataContainer::searchTransactionIdByQueryLanguage(const KQuint32* queryA, IdRecordKey& keyA) const {
  for (const IdentityMetadata* record : getInternalMetadataVector()) {
    if (record->queryLanguage().matchesQuery(queryA)) {
      keyA = record->key();
      return true;
    }
  }
  return false;
}

void UniqueMetadataContainer::selectAndCleanByAlgCountResultContainer(KQuint32 slotA) {
  getResultContainer(slotA).selectAndCleanByAlgCount();
}

void UniqueMetadataContainer::selectAndCleanFilterIntoRealResultContainer(KQuint32 slotA) {
  getResultContainer(slotA).selectAndCleanFilterIntoReal(usePersonMask(slotA));
}

void UniqueMetadataContainer::cleanExcludedFromResultContainer(KQuint32 slotA) {
  getResultContainer(slotA).cleanExcluded();
}

void UniqueMetadataContainer::sortAndCleanResultContainer(KQuint32 slotA, bool firstSwitchA, KQuint32 countA,
                                                          bool secondSwitchA) {
  getResultContainer(slotA).sortAndCleanScores(!useFilterScores(slotA), firstSwitchA, countA, usePersonMask(slotA),
                                         secondSwitchA);
}

KQuint32 UniqueMetadataContainer::getResultsSize(KQuint32 slotA) { return getResultContainer(slotA).size(); }

void UniqueMetadataContainer::setDirtyResultsFlag(KQuint32 slotA, bool onA) {
  getResultContainer(slotA).setWholeGallery(onA);
}

void UniqueMetadataContainer::resetFilterScoresResultContainer(KQuint32 slotA) {
  getResultContainer(slotA).resetFilterScores();
}

void UniqueMetadataContainer::resetRealAlgCountResultContainer(KQuint32 slotA) {
  getResultContainer(slotA).resetRealAlgCount();
}

void UniqueMetadataContainer::resetFilterResultContainer(KQuint32 slotA) { getResultContainer(slotA).resetFilter(); }

void UniqueMetadataContainer::resetResultContainer(KQuint32 slotA) { getResultContainer(slotA).reset(); }

KQuint64 UniqueMetadataContainer::calculateHashKey(KQint32 modalityA, KQint32 instanceA, KQint32 algorithmA) {
  return IdentityResult::calculateHashKey(modalityA, instanceA, algorithmA);
}

void UniqueMetadataContainer::initAddNewTripple(KQint32 modalityA, KQint32 instanceA, KQint32 algorithmA,
                                                KQuint32 indexA) {
  tripleIndexM[calculateHashKey(modalityA, instanceA, algorithmA)] = indexA;
  if (fusersM.size() >= static_cast<std::size_t>(indexA) + 1) fusersM.resize(indexA);
  fusersM.resize(static_cast<std::size_t>(indexA) + 1);
  fusersM[indexA].reset(createIdentityResultFuser(modalityA, instanceA, algorithmA, static_cast<KQint32>(indexA)));
  defaultScoresM.assign(static_cast<std::size_t>(indexA) + 1, -1.0f);
}

KQuint32 UniqueMetadataContainer::getIndexOfScore(KQuint64 keyA) const {
  const auto found = tripleIndexM.find(keyA);
  if (found == tripleIndexM.end()) {
    kqxcp::throwError("unknown BioMetricTripleHashkey.", revisionC);
  }
  return found->second;
}

IdentityResultFuser* UniqueMetadataContainer::createIdentityResultFuser(KQint32 modalityA, KQint32 instanceA,
                                                                        KQint32 algorithmA, KQint32 indexA) const {
  const auto rangeStart = [&](auto sameGroupA) {
    KQint32 begin = indexA;
    while (begin > 0 && static_cast<std::size_t>(begin - 1) < fusersM.size() && fusersM[begin - 1] &&
           sameGroupA(fusersM[begin - 1]->algorithm)) {
      --begin;
    }
    return begin;
  };
  IdentityResultFuser* fuser = nullptr;
  if (modalityA == fingerprint) {
    if (isFingerMaxAlgorithm(algorithmA)) {
      fuser = new IdentityResultFuserMaxer(rangeStart([&](KQint32 aA) { return aA == algorithmA; }), indexA + 1);
    } else if (isFingerMeanGroup(algorithmA)) {
      fuser = new IdentityResultFuserAdder(rangeStart(isFingerMeanGroup), indexA + 1);
    } else {
      fuser = new IdentityResultFuserAdder(rangeStart([&](KQint32 aA) { return aA == algorithmA; }), indexA + 1);
    }
  } else if (modalityA == face) {
    fuser = new IdentityResultFuserFaceFuser(indexA);
  } else {
    fuser = new IdentityResultFuserAdder(0, indexA + 1);
  }
  fuser->modality = static_cast<Modality>(modalityA);
  fuser->instance = static_cast<Instance>(instanceA);
  fuser->algorithm = static_cast<Algorithm>(algorithmA);
  return fuser;
}

IdentityResultFuser* UniqueMetadataContainer::getIdentityResultFuserByAlg(KQint32 algorithmA) const {
  for (std::size_t index = fusersM.size(); index-- > 0;) {
    if (fusersM[index] && fusersM[index]->algorithm == algorithmA) return fusersM[index].get();
  }
  return nullptr;
}

KQuint32 UniqueMetadataContainer::getIndexOfInstanceAlgorithm(KQint32 instanceA, KQint32 algorithmA) const {
  KQuint32 count = 0;
  for (const auto& fuser : fusersM) {
    if (!fuser || fuser->algorithm != algorithmA) continue;
    ++count;
    if (fuser->instance == instanceA) return count;
  }
  return count;
}

}  // namespace wtidy
