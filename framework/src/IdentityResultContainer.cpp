#include "framework/IdentityResultContainer.h"

#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/IdentityMetadata.h"
#include "framework/UniqueMetadataContainer.h"

#include "ThresholdSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <iostream>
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
    result = new IdentityResult(galleryM, &recordA);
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

void IdentityResultContainer::forget(IdentityMetadata& recordA) {
  wtsys::RWLockGuard guard(lockM);
  const auto found = entriesM.find(&recordA);
  if (found == entriesM.end()) return;
  freeEntry(found->first, found->second);
  entriesM.erase(found);
}

std::vector<IdentityResult*> IdentityResultContainer::results() {
  wtsys::RWLockGuard guard(lockM);
  std::vector<IdentityResult*> found;
  found.reserve(entriesM.size());
  for (const auto& [record, result] : entriesM) {
    if (result != nullptr) found.push_back(result);
  }
  std::sort(found.begin(), found.end(), [](const IdentityResult* aA, const IdentityResult* bA) {
    return aA->identityMetadata()->key() < bA->identityMetadata()->key();
  });
  return found;
}

KQuint32 IdentityResultContainer::size() {
  wtsys::RWLockGuard guard(lockM);
  return wholeGalleryM ? static_cast<KQuint32>(galleryM->size()) : static_cast<KQuint32>(entriesM.size());
}

void IdentityResultContainer::setWholeGallery(bool onA) {
  wtsys::RWLockGuard guard(lockM);
  if (entriesM.empty()) wholeGalleryM = onA;
}

void IdentityResultContainer::release() {
  wtsys::RWLockGuard guard(lockM);
  for (auto& [record, result] : entriesM) freeEntry(record, result);
  entriesM.clear();
  wholeGalleryM = false;
}

void IdentityResultContainer::reset() {
  galleryM->releaseOtherResultContainers(slotM);
  wtsys::RWLockGuard guard(lockM);
  if (wholeGalleryM) {
    galleryM->setAllSelected(slotM, false);
  }
  for (auto& [record, result] : entriesM) freeEntry(record, result);
  entriesM.clear();
}

void IdentityResultContainer::resetFilter() {
  wtsys::RWLockGuard guard(lockM);
  if (wholeGalleryM) return;
  for (auto& [record, result] : entriesM) freeEntry(record, result);
  entriesM.clear();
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

void IdentityResultContainer::addSelectedLabel(IdentityMetadata& recordA) {
  if (!wholeGalleryM) label(recordA);
}

void IdentityResultContainer::label(IdentityMetadata& recordA) {
  wtsys::RWLockGuard guard(lockM);
  entriesM.emplace(&recordA, nullptr);
}

namespace {
// One candidate of a cut: its collected score and its record.
struct ScoredRecord {
  float score;
  IdentityMetadata* record;
};

// A fixed order of records, so that the ties dropped at a cut do not depend
// on where records happen to live in memory.
bool scoredRecordByKey(const ScoredRecord& aA, const ScoredRecord& bA) { return aA.record->key() < bA.record->key(); }

float meanFilterScore(const IdentityMetadata& recordA) {
  return recordA.filterCount() >= 1 ? recordA.filterScore() / recordA.filterCount() : 0.0f;
}

void clearRecordSelection(IdentityMetadata& recordA, KQint8 levelA) {
  recordA.clearSelection();
  recordA.setFilterSelectedFlag(levelA);
}

// The records into the scored candidates, the others kept unscored, and
// those whose real result goes; with filter scores the records neither
// keeps are cleared at once.
void classifyRecords(const std::vector<IdentityMetadata*>& consideredA, bool filterScoresA, KQint32 personMaskA,
                     bool keepOthersA, KQint8 clearLevelA, std::vector<ScoredRecord>& candidatesA,
                     std::vector<IdentityMetadata*>& othersA, std::vector<IdentityMetadata*>& droppedA) {
  for (IdentityMetadata* record : consideredA) {
    if (filterScoresA) {
      if (record->filterSelected() >= personMaskA && record->filterCount() >= 1) {
        candidatesA.push_back({meanFilterScore(*record), record});
      } else if (keepOthersA && record->filterSelected() >= 0 && record->filterCount() >= 0) {
        othersA.push_back(record);
      } else {
        clearRecordSelection(*record, clearLevelA);
      }
    } else if (record->result() != nullptr && record->result()->algorithmCount() >= 1) {
      candidatesA.push_back({record->result()->fusedScore(), record});
    } else if (keepOthersA && record->result() != nullptr) {
      othersA.push_back(record);
    } else {
      droppedA.push_back(record);
    }
  }
}

// The cut that keeps keepA of the sorted candidates: those below the
// threshold go, and of those at it as many as exceed the count.
class ScoreCut {
 public:
  ScoreCut(std::vector<ScoredRecord>& candidatesA, KQuint32 keepA)
      : cut_(keepA != 0 && keepA < candidatesA.size()) {
    if (!cut_) return;
    int equal = 0;
    int total = 0;
    wtcva::searchThreshold(candidatesA.data(), static_cast<int>(candidatesA.size()), static_cast<int>(keepA), threshold_,
                           equal, total, "SearchThresholdSimple not converged!");
    tiesToDrop_ = total - static_cast<int>(keepA);
    if (tiesToDrop_ < 0) {
      kqntc::error << "nEqualsToDeselectL is smaller than 0: " << tiesToDrop_ << " "
                   << "wtidy::IdentityResultContainer::sortAndCleanScores" << "[" << __FILE__
                   << " @ line: " << __LINE__ << "]" << kqntc::notify;
      tiesToDrop_ = 0;
    }
  }

  // Call in candidate order.
  bool drops(float scoreA) {
    if (!cut_) return false;
    if (std::isnan(scoreA)) scoreA = std::numeric_limits<float>::lowest();  // as the search ranks it
    if (scoreA < threshold_) return true;
    if (scoreA == threshold_ && tiesToDrop_ > 0) {
      --tiesToDrop_;
      return true;
    }
    return false;
  }

 private:
  bool cut_;
  float threshold_ = 0.0f;
  int tiesToDrop_ = 0;
};
}  // namespace

void IdentityResultContainer::sortAndCleanScores(bool realScoresA, bool deselectA, KQuint32 keepA,
                                                 KQint32 personMaskA, bool keepOthersA) {
  const KQint8 clearLevel = personMaskA <= 0 && keepOthersA ? KQint8{-1} : KQint8{0};
  std::vector<ScoredRecord> candidates;
  std::vector<IdentityMetadata*> others;
  const bool filterScores = wholeGalleryM || !realScoresA;
  std::vector<IdentityMetadata*> considered;
  if (wholeGalleryM) {
    considered = galleryM->getInternalMetadataVector();
  } else {
    for (const auto& entry : entriesM) considered.push_back(entry.first);
  }
  std::vector<IdentityMetadata*> dropped;
  classifyRecords(considered, filterScores, personMaskA, keepOthersA, clearLevel, candidates, others, dropped);
  for (IdentityMetadata* record : dropped) deleteResult(*record);
  if (kqutl::CorvanaInformation::debugLevelS > 3) std::cerr << " -- sortAndCleanScores():reduceByFusedScores ";

  std::sort(candidates.begin(), candidates.end(), scoredRecordByKey);
  ScoreCut cut(candidates, keepA);
  if (keepA != 0) {
    if (deselectA) {
      for (const ScoredRecord& candidate : candidates) {
        IdentityMetadata& record = *candidate.record;
        if (cut.drops(resultOf(record).fusedScore())) {
          deleteResult(record);
          record.clearSelection();
        } else if (!keepOthersA) {
          resultOf(record).setAlgorithmCount(0);
        }
      }
      for (IdentityMetadata* record : others) resultOf(*record);
    } else {
      {
        wtsys::RWLockGuard guard(lockM);
        for (auto& [record, result] : entriesM) {
          if (result != nullptr) freeEntry(record, result);
        }
        entriesM.clear();
      }
      for (const ScoredRecord& candidate : candidates) {
        IdentityMetadata& record = *candidate.record;
        if (cut.drops(candidate.score)) {
          clearRecordSelection(record, clearLevel);
          continue;
        }
        label(record);
        if (!keepOthersA) {
          record.setFilterSelectedFlag(1);
          record.setFilterCount(0);
          record.setFilterScore(0.0f);
        }
      }
      for (IdentityMetadata* record : others) label(*record);
    }
  }
  wholeGalleryM = false;
}

}  // namespace wtidy
