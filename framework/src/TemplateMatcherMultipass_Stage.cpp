/*
 * Holds one stage's gallery as an unordered array, galleryVecM, plus idVectorM, an index of
 * pointers into it sorted by record key. The index is built lazily: lookups call updateIdxMaps,
 * then sortIdVector, and two flags tell which step is still due. Deletion fills the gap with the
 * last entry and then repairs the index. The index changes even in const methods and has no lock,
 * so lookups that may rebuild or sort it must not overlap.
 */
#include "framework/TemplateMatcherMultipass_Stage.h"

#include "FrameworkError.h"
#include "LittleEndianWriter.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "core/PerfCount.h"
#include "framework/IdentityMetadata.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "framework/TemplateImp.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* multipleSamplesC = "Multiple samples per record detected. Delete not supported!";

using wtcva::GalleryEntry;

// The key lives in the metadata record, so an entry needs a non-null metadataPtr before it is
// indexed, looked up or dumped.
const wtidy::IdRecordKey& keyOf(const GalleryEntry* entryA) {
  return entryA->metadataPtr->key();
}

bool galleryEntryKeyLess(const GalleryEntry* entryA, const wtidy::IdRecordKey& keyA) {
  return keyOf(entryA) < keyA;
}
// Searching by person on an index sorted by the whole key works only as long as IdRecordKey orders
// by personId first.
bool pidLess(const GalleryEntry* entryA, KQuint64 pidA) {
  return keyOf(entryA).personId() < pidA;
}

// Process-wide deletion timing of the rpv stage (unguarded, debug only).
constexpr unsigned deleteStepsC = 5;
constexpr unsigned deleteReportEveryC = 1000;
// Summed over every stage of the process; stages of several matchers may
// report at once.
std::mutex deleteTimingMutexS;
double deleteStepSumsS[deleteStepsC] = {};
unsigned deleteCountS = 0;
}  // namespace

namespace wtcva {

TemplateMatcherMultipass_Stage::TemplateMatcherMultipass_Stage(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                                               wtidy::Algorithm algorithmA,
                                                               unsigned maxNumberOfTemplatesA)
    : modalityM(modalityA),
      instanceM(instanceA),
      algorithmM(algorithmA),
      maxNumberOfTemplatesM(maxNumberOfTemplatesA) {}

TemplateMatcherMultipass_Stage::~TemplateMatcherMultipass_Stage() = default;

void TemplateMatcherMultipass_Stage::init(const char*, const unsigned&) {}

void TemplateMatcherMultipass_Stage::addStoredGallery(const wtidy::StoredGalleryPart&, const wtidy::IdentityMetadata*,
                                                      KQuint128) {
  kqxcp::throwError("this stage takes template blocks only", revisionC);
}

void TemplateMatcherMultipass_Stage::clear() {
  // Swapping with a temporary gives the memory back, which vector::clear() need not do. Both
  // vectors go together because the index points into the gallery.
  std::vector<GalleryEntry>().swap(galleryVecM);
  std::vector<GalleryEntry*>().swap(idVectorM);
  idxMapsValidM = false;
  idVectorSortedM = false;
}

// Refills the index in gallery order, which leaves a sort due. The pointers hold only while the
// entries stay at their addresses; if galleryVecM reallocates, idxMapsValidM has to be cleared.
void TemplateMatcherMultipass_Stage::updateIdxMaps() const {
  if (idxMapsValidM) return;
  idVectorM.resize(galleryVecM.size());
  for (std::size_t i = 0; i < galleryVecM.size(); ++i) {
    idVectorM[i] = const_cast<GalleryEntry*>(&galleryVecM[i]);
  }
  idxMapsValidM = true;
  idVectorSortedM = false;
}

void TemplateMatcherMultipass_Stage::sortIdVector() const {
  if (idVectorSortedM) return;
  std::sort(idVectorM.begin(), idVectorM.end(),
            [](const GalleryEntry* leftA, const GalleryEntry* rightA) { return keyOf(leftA) < keyOf(rightA); });
  idVectorSortedM = true;
}

// Expects the new entry to be in galleryVecM already and the index to lag behind by exactly one. A
// valid index gets the entry inserted at its sorted place; otherwise the index is rebuilt and just
// checked for a duplicate. A duplicate key throws, with the new entry left out of the index but
// still in the gallery.
void TemplateMatcherMultipass_Stage::addToSortedIdVector(GalleryEntry* entryA) {
  // For the first entry the empty index counts as complete, so that entry takes the insertion
  // path.
  if (galleryVecM.size() == 1) idxMapsValidM = true;
  if (galleryVecM.size() != idVectorM.size() + 1) {
    idxMapsValidM = false;
    idVectorSortedM = false;
    if (kqutl::CorvanaInformation::debugLevelS > 1) {
      kqntc::debug << "wtcva::TemplateMatcherMultipass_Stage::addToSortedIdVector"
                   << ":Consistency check failed: Unexpected size of index vector "
                   << "galleryVecM.size() != idVectorM.size() + 1" << kqntc::notify;
    }
  }
  // A rebuilt index already holds the new entry: it only needs sorting.
  const bool rebuilt = !idxMapsValidM;
  updateIdxMaps();
  sortIdVector();
  // Templates mostly come in key order (a reload): one comparison then finds the end.
  const bool last = !idVectorM.empty() && keyOf(idVectorM.back()) < keyOf(entryA);
  const auto position = last ? idVectorM.end()
                             : std::lower_bound(idVectorM.begin(), idVectorM.end(), keyOf(entryA), galleryEntryKeyLess);
  const bool duplicate = position != idVectorM.end() && *position != entryA && keyOf(*position) == keyOf(entryA);
  // After a rebuild the new entry is itself in the index, and the sort may put it before or after
  // its twin. This covers the case where it comes first.
  const bool duplicateAfter = rebuilt && position + 1 < idVectorM.end() && keyOf(*(position + 1)) == keyOf(entryA);
  if (duplicate || duplicateAfter) {
    if (rebuilt) idVectorM.erase(std::find(idVectorM.begin(), idVectorM.end(), entryA));
    std::ostringstream key;
    wtidy::printIdRecordKey(key, keyOf(entryA));
    kqxcp::throwError("IdRecordKey already exists in memmanager (and must be unique) " + key.str(), revisionC);
  }
  if (!rebuilt) idVectorM.insert(position, entryA);
}

// Runs matchesA once per request and gathers the index ranges it returns. Each search starts where
// the previous range ended, so requests must ascend: for 3, 7, 5 the search for 5 starts behind 7
// and finds nothing. A value given twice yields its entries once.
template <class Matches>
std::vector<GalleryEntry*> TemplateMatcherMultipass_Stage::collect(std::size_t countA, Matches matchesA,
                                                                   bool removeA) const {
  updateIdxMaps();
  sortIdVector();
  std::vector<GalleryEntry*> found;
  auto from = idVectorM.begin();
  for (std::size_t i = 0; i < countA; ++i) {
    const auto [first, last] = matchesA(i, from);
    found.insert(found.end(), first, last);
    // Removal takes the pointers out of the index alone; the gallery keeps the entries. erase
    // returns the element behind the gap, where the next search has to start.
    from = removeA ? idVectorM.erase(first, last) : last;
  }
  return found;
}

std::vector<GalleryEntry*> TemplateMatcherMultipass_Stage::getGalleryEntriesByPid(const std::vector<KQuint64>& pidsA,
                                                                                  bool removeA) const {
  return collect(
      pidsA.size(),
      [&](std::size_t iA, std::vector<GalleryEntry*>::iterator fromA) {
        const auto first = std::lower_bound(fromA, idVectorM.end(), pidsA[iA], pidLess);
        auto last = first;
        while (last != idVectorM.end() && keyOf(*last).personId() == pidsA[iA]) ++last;
        return std::make_pair(first, last);
      },
      removeA);
}

std::vector<GalleryEntry*> TemplateMatcherMultipass_Stage::getGalleryEntriesByIdRecordKey(
    const std::vector<wtidy::IdRecordKey>& keysA, bool removeA) const {
  return collect(
      keysA.size(),
      [&](std::size_t iA, std::vector<GalleryEntry*>::iterator fromA) {
        const auto first = std::lower_bound(fromA, idVectorM.end(), keysA[iA], galleryEntryKeyLess);
        auto last = first;
        while (last != idVectorM.end() && keyOf(*last) == keysA[iA]) ++last;
        return std::make_pair(first, last);
      },
      removeA);
}

// Appends positions in the index, not in the gallery, without emptying positionsA first. They are
// good until the index next changes.
void TemplateMatcherMultipass_Stage::findFromIdVector(const std::vector<wtidy::IdRecordKey>& keysA,
                                                      std::vector<int>& positionsA) const {
  updateIdxMaps();
  sortIdVector();
  for (const wtidy::IdRecordKey& key : keysA) {
    auto position = std::lower_bound(idVectorM.begin(), idVectorM.end(), key, galleryEntryKeyLess);
    for (; position != idVectorM.end() && keyOf(*position) == key; ++position) {
      positionsA.push_back(static_cast<int>(position - idVectorM.begin()));
    }
  }
}

// Removes the one entry with this key. An unknown key counts as success; a key with several
// samples is refused and nothing is changed.
bool TemplateMatcherMultipass_Stage::destroyIdRecord(const wtidy::IdRecordKey& keyA) {
  const bool timed = kqutl::CorvanaInformation::debugLevelS > 1 && algorithmM == wtidy::rpv;
  kqutl::PerfCount watch;
  watch.restart();
  double steps[deleteStepsC] = {};
  const std::vector<GalleryEntry*> entries = getGalleryEntriesByIdRecordKey({keyA}, false);
  steps[0] = watch.elapsedSec();
  if (entries.empty()) return true;
  steps[1] = watch.elapsedSec();
  std::vector<int> positions;
  findFromIdVector({keyA}, positions);
  if (positions.size() != 1) {
    kqntc::error << multipleSamplesC << kqntc::notify;
    return false;
  }
  // Example: gallery 5, 2, 9 and sorted index 2, 5, 9. Deleting 5 gives position 1, and the last
  // entry, 9, has position 2. The gallery becomes 9, 2; index slot 2 is pointed at the first
  // gallery place and slot 1 is erased, which leaves 2, 9.
  GalleryEntry* removed = entries.front();
  GalleryEntry* last = &galleryVecM.back();
  std::vector<int> lastPositions;
  // This lookup has to precede the move, because afterwards the index still points at a place that
  // has been popped.
  findFromIdVector({keyOf(last)}, lastPositions);
  if (lastPositions.size() != 1) {
    kqntc::error << multipleSamplesC << "Different sizes of internal vectors" << lastPositions.size()
                 << " != " << positions.size() << ": " << kqntc::notify;
    return false;
  }
  steps[2] = watch.elapsedSec();
  destroyByIndices(entries);
  steps[3] = watch.elapsedSec();
  // The last entry now lives in the removed entry's place.
  idVectorM[static_cast<std::size_t>(lastPositions.front())] = removed;
  // Erasing follows the repointing because it shifts later positions. If the deleted entry was
  // itself the last, both positions are the same and its slot simply goes.
  idVectorM.erase(idVectorM.begin() + positions.front());
  steps[4] = watch.elapsedSec();
  if (timed) reportDeleteTiming(steps);
  return true;
}

void TemplateMatcherMultipass_Stage::destroyLastEntries(std::size_t countA) {
  countA = std::min(countA, galleryVecM.size());
  if (countA == 0) return;
  std::vector<GalleryEntry*> tail;
  // Listed from the back, each entry is the last one when its turn comes, so destroyByIndices
  // merely pops it.
  for (std::size_t i = 1; i <= countA; ++i) tail.push_back(&galleryVecM[galleryVecM.size() - i]);
  destroyByIndices(tail);
  idxMapsValidM = false;
  updateIdxMaps();
}

// Adds one deletion to the process-wide totals. Each 1000th call prints the averages since the
// start and overwrites stage.txt with a dump of the stage that happens to report.
void TemplateMatcherMultipass_Stage::reportDeleteTiming(const double (&stepsA)[5]) const {
  const std::lock_guard lock(deleteTimingMutexS);
  for (unsigned i = 0; i < deleteStepsC; ++i) deleteStepSumsS[i] += stepsA[i];
  if (++deleteCountS % deleteReportEveryC != 0) return;
  for (unsigned i = 0; i < deleteStepsC; ++i) {
    std::cerr << "Delete Step " << i + 1 << ") " << deleteStepSumsS[i] / deleteCountS << std::endl;
  }
  std::ofstream file("stage.txt", std::ios::out | std::ios::trunc);
  dump(file);
}

// Overwrites an entry with the current last one and pops the end, so nothing else moves. No listed
// entry may be one that an earlier round has moved; a single entry, or a tail listed from the
// back, meets this. Repairing the index is left to the caller.
bool TemplateMatcherMultipass_Stage::destroyByIndices(const std::vector<GalleryEntry*>& entriesA) {
  for (GalleryEntry* entry : entriesA) {
    if (entry != &galleryVecM.back()) *entry = galleryVecM.back();
    galleryVecM.pop_back();
  }
  return true;
}

// Scans backwards, so among entries with the same sample id the one nearest the end wins. No match
// gives a default-constructed key.
wtidy::IdRecordKey TemplateMatcherMultipass_Stage::getIdRecordKeyBySampleId(KQuint128 sampleIdA) const {
  for (auto entry = galleryVecM.rbegin(); entry != galleryVecM.rend(); ++entry) {
    if (entry->sampleId == sampleIdA) return keyOf(&*entry);
  }
  return {};
}

// Builds a new template per sample of the record, and the caller owns the returned pointers. An
// unknown key gives an empty list.
std::vector<wtidy::TemplateImp*> TemplateMatcherMultipass_Stage::getTemplates(const wtidy::IdRecordKey& keyA) {
  std::vector<wtidy::TemplateImp*> templates;
  for (const GalleryEntry* entry : getGalleryEntriesByIdRecordKey({keyA}, false)) {
    std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::TemplateBlockImp::createTemplateBlock(algorithmM));
    block->setData(nullptr, 0, entry->dataPtr, dataSizeM, symmetricM);
    if (algorithmM == wtidy::cldIrisHalvekSdk) {
      block.reset(wtidy::TemplateBlockIrisDecorator(block.get(), false).transformIrisCode());
    }
    auto created = std::make_unique<wtidy::TemplateImp>();
    created->setSampleId(entry->sampleId);
    created->addTemplateBlock(block.release());
    templates.push_back(created.release());
  }
  return templates;
}

// The keys, like the person ids in the overload below, must ascend because the lookup moves
// forward through the index. Unknown ones add no result.
void TemplateMatcherMultipass_Stage::identifyTransaction(const wtidy::TemplateBlockImp* probeA,
                                                         const std::vector<wtidy::IdRecordKey>& keysA,
                                                         std::vector<wtidy::Result>& resultsA) {
  identifyTransactionSpecial(probeA, getGalleryEntriesByIdRecordKey(keysA, false), resultsA);
  sort(resultsA);
}

void TemplateMatcherMultipass_Stage::identifyTransaction(const wtidy::TemplateBlockImp* probeA,
                                                         const std::vector<KQuint64>& personIdsA,
                                                         std::vector<wtidy::Result>& resultsA) {
  identifyTransactionSpecial(probeA, getGalleryEntriesByPid(personIdsA, false), resultsA);
  sort(resultsA);
}

// Copies identities without comparing anything: the probe is ignored and the score stays as a
// default Result has it.
void TemplateMatcherMultipass_Stage::identifyTransactionSpecial(const wtidy::TemplateBlockImp*,
                                                                const std::vector<GalleryEntry*>& entriesA,
                                                                std::vector<wtidy::Result>& resultsA) {
  resultsA.resize(entriesA.size());
  for (std::size_t i = 0; i < entriesA.size(); ++i) {
    resultsA[i] = wtidy::Result();
    resultsA[i].setPersonId(keyOf(entriesA[i]).personId());
    resultsA[i].setTransactionId(keyOf(entriesA[i]).transactionId());
    resultsA[i].setSampleId(entriesA[i]->sampleId);
  }
}

// Scores nothing and just limits the existing selection to the first resultLengthMax entries in
// gallery order. With 5 selected and a limit of 3, the last 2 end up deselected, because all are
// deselected first and the kept ones selected again at the end.
void TemplateMatcherMultipass_Stage::identifyTemplate(const wtidy::TemplateBlockImp*,
                                                      std::vector<wtidy::Result>& resultsA, unsigned probeSlotA,
                                                      EngineList&, MatchConfigData& configA, float& matchTimeA,
                                                      float& selectTimeA) {
  matchTimeA = 0.0f;
  selectTimeA = 0.0f;
  std::vector<GalleryEntry*> selected;
  for (GalleryEntry& entry : galleryVecM) {
    if (entry.metadataPtr->getResultState(probeSlotA) == wtidy::IdentityMetadata::notSelectedS) continue;
    entry.metadataPtr->setSelected(probeSlotA, false);
    selected.push_back(&entry);
  }
  const std::size_t kept = std::min<std::size_t>(selected.size(), configA.stage->resultLengthMax);
  selected.resize(kept);
  identifyTransactionSpecial(nullptr, selected, resultsA);
  for (GalleryEntry* entry : selected) entry->metadataPtr->setSelected(probeSlotA, true);
}

void TemplateMatcherMultipass_Stage::sort(std::vector<LocalResult>& resultsA) {
  std::sort(resultsA.begin(), resultsA.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
}
void TemplateMatcherMultipass_Stage::sort(std::vector<wtidy::Result>& resultsA) {
  std::sort(resultsA.begin(), resultsA.end(), [](const auto& a, const auto& b) { return a.score() > b.score(); });
}
void TemplateMatcherMultipass_Stage::sort(std::vector<LocalFloatResult>& resultsA) {
  std::sort(resultsA.begin(), resultsA.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
}

void TemplateMatcherMultipass_Stage::dump(std::ostream& outA) const {
  if (galleryVecM.empty()) return;
  outA << "--- galleryVecM ::\n";
  // Data addresses are printed as distances from the first entry's data, so an empty gallery has
  // to return earlier.
  const unsigned char* base = galleryVecM.front().dataPtr;
  for (std::size_t i = 0; i < galleryVecM.size(); ++i) {
    const GalleryEntry& entry = galleryVecM[i];
    outA << "    - " << i << ".) "
         << "( pid, " << keyOf(&entry).personId() << "), "
         << "( trid, " << keyOf(&entry).transactionId() << "), "
         << "( s.low," << entry.sampleId.low << "), "
         << "( s.high, " << entry.sampleId.high << "), "
         << "( dataPtr, " << (entry.dataPtr - base) << "), "
         << "( metadataPtr, " << static_cast<const void*>(entry.metadataPtr) << "), \n";
  }
}

// Writes four letters, a 32-bit count and 16 bytes per entry in gallery order: 3 entries take 4 +
// 4 + 48 = 56 bytes.
void TemplateMatcherMultipass_Stage::dumpBinary(std::ostream& outA) const {
  outA.write("SMBD", 4);
  wtidy::detail::LittleEndianWriter writer(outA);
  writer.u32(static_cast<KQuint32>(galleryVecM.size()));
  for (const GalleryEntry& entry : galleryVecM) {
    writer.u64(keyOf(&entry).personId());
    writer.u64(keyOf(&entry).transactionId());
  }
}

// Uses 4 bytes per entry, so 3 entries take 20 bytes. The low 32 bits of the transaction id are
// written: 4294967301 appears as 5.
void TemplateMatcherMultipass_Stage::dumpShortBinary(std::ostream& outA) const {
  outA.write("SMSD", 4);
  wtidy::detail::LittleEndianWriter writer(outA);
  writer.u32(static_cast<KQuint32>(galleryVecM.size()));
  for (const GalleryEntry& entry : galleryVecM) writer.u32(static_cast<KQuint32>(keyOf(&entry).transactionId()));
}

}  // namespace wtcva
