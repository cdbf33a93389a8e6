#include "framework/IdentityResultContainer.h"

#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/IdentityMetadata.h"
#include "framework/UniqueMetadataContainer.h"

#include <algorithm>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy {

IdentityResultContainer::IdentityResultContainer(KQuint32, UniqueMetadataContainer* galleryA, KQuint32 slotA)
    : galleryM(galleryA), slotM(slotA) {}

IdentityResultContainer::~IdentityResultContainer() {
  for (auto& [record, result] : entriesM) freeEntry(record, result);
}

void IdentityResultContainer::freeEntry(IdentityMetadata* recordA, IdentityResult* resultA) {
  if (recordA->result() == resultA) recordA->clearSelection();
  delete resultA;
}

IdentityResult& IdentityResultContainer::resultOf(IdentityMetadata& recordA) {
  wtsys::RWLockGuard guard(lockM);
  IdentityResult*& result = entriesM[&recordA];
  if (result == nullptr) {
    result = new IdentityResult(galleryM->defaultScores());
    recordA.setResult(result);
  }
  return *result;
}

void IdentityResultContainer::deleteResult(IdentityMetadata& recordA) {
  wtsys::RWLockGuard guard(lockM);
  const auto found = entriesM.find(&recordA);
  if (found == entriesM.end()) {
    if (recordA.result() != nullptr && wholeGalleryM) {
      delete recordA.result();
      recordA.clearSelection();
    } else if (kqutl::CorvanaInformation::debugLevelS > 2) {
      kqntc::debug << "IdentityResultContainer::deleteResult try to delete result that not exists " << kqntc::notify;
    }
    return;
  }
  freeEntry(found->first, found->second);
  entriesM.erase(found);
}

KQuint32 IdentityResultContainer::size() {
  wtsys::RWLockGuard guard(lockM);
  return wholeGalleryM ? static_cast<KQuint32>(galleryM->size()) : static_cast<KQuint32>(entriesM.size());
}

void IdentityResultContainer::setWholeGallery(bool onA) {
  wtsys::RWLockGuard guard(lockM);
  if (entriesM.empty()) wholeGalleryM = onA;
}

void IdentityResultContainer::reset() {
  wtsys::RWLockGuard guard(lockM);
  if (wholeGalleryM) {
    galleryM->setAllSelected(slotM, false);
  }
  for (auto& [record, result] : entriesM) freeEntry(record, result);
  entriesM.clear();
}

void IdentityResultContainer::resetFilter() {
  wtsys::RWLockGuard guard(lockM);
  if (!wholeGalleryM) entriesM.clear();
}

void IdentityResultContainer::resetFilterScores() {
  wtsys::RWLockGuard guard(lockM);
  if (wholeGalleryM) {
    galleryM->resetFilterAlgCountScores(slotM);
    entriesM.clear();
    return;
  }
  for (auto& entry : entriesM) {
    entry.first->setFilterCount(0);
    entry.first->setFilterScore(0.0f);
  }
}

void IdentityResultContainer::resetRealAlgCount() {
  wtsys::RWLockGuard guard(lockM);
  if (wholeGalleryM) return;
  for (auto& entry : entriesM) entry.second->setAlgorithmCount(0);
}

void IdentityResultContainer::cleanExcluded() {
  wtsys::RWLockGuard guard(lockM);
  for (IdentityMetadata* record : galleryM->getInternalMetadataVector()) {
    if (record->filterSelected() < 0) record->clearSelection();
  }
}

void IdentityResultContainer::selectAndCleanFilterIntoReal(KQint32 selectivityA) {
  std::vector<IdentityMetadata*> chosen;
  {
    wtsys::RWLockGuard guard(lockM);
    if (wholeGalleryM) {
      wholeGalleryM = false;
      for (IdentityMetadata* record : galleryM->getInternalMetadataVector()) {
        const bool keep = record->filterSelected() >= selectivityA;
        record->clearSelection();
        if (keep) chosen.push_back(record);
      }
    } else {
      if (selectivityA == 0) {
        for (IdentityMetadata* record : galleryM->getInternalMetadataVector()) record->clearSelection();
      }
      for (auto& [record, result] : entriesM) {
        delete result;
        record->clearSelection();
        chosen.push_back(record);
      }
      entriesM.clear();
    }
  }
  for (IdentityMetadata* record : chosen) resultOf(*record);
}

void IdentityResultContainer::selectAndCleanByAlgCount() {
  wtsys::RWLockGuard guard(lockM);
  for (auto entry = entriesM.begin(); entry != entriesM.end();) {
    if (entry->second->algorithmCount() > 0) {
      entry->second->setAlgorithmCount(0);
      ++entry;
      continue;
    }
    freeEntry(entry->first, entry->second);
    entry = entriesM.erase(entry);
  }
}

void IdentityResultContainer::sortAndClean(bool realResultsA, bool, KQuint32 countA, KQint32, bool) {
  wtsys::RWLockGuard guard(lockM);
  std::vector<std::pair<float, IdentityMetadata*>> ranked;
  for (auto& [record, result] : entriesM) {
    const float score = realResultsA ? result->fusedScore()
                                     : (record->filterCount() != 0 ? record->filterScore() / record->filterCount()
                                                                   : 0.0f);
    ranked.emplace_back(score, record);
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& aA, const auto& bA) { return aA.first > bA.first; });
  for (std::size_t i = countA; i < ranked.size(); ++i) {
    const auto found = entriesM.find(ranked[i].second);
    freeEntry(found->first, found->second);
    entriesM.erase(found);
  }
}

}  // namespace wtidy
