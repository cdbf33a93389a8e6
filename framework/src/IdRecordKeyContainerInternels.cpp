#include "framework/IdRecordKeyContainerInternels.h"

#include "FrameworkError.h"
#include "PagePopulator.h"
#include "framework/IdentityMetadata.h"
#include "framework/UniqueMetadataContainer.h"

#include <sparsehash/sparse_hash_map>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <sys/mman.h>
#include <tuple>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr std::size_t blockSizeC = 10000;
constexpr std::size_t firstLoadBlockC = 1024;
constexpr std::size_t lastLoadBlockC = 65536;
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* searchFunctionC = "wtidy::IdRecordKeyContainerInternels::searchForExisingIdRecordKey";
constexpr unsigned duplicateKeyCodeC = 500;

bool metadataByKey(const wtidy::IdentityMetadata* aA, const wtidy::IdentityMetadata* bA) { return aA->key() < bA->key(); }

bool byTransaction(const wtidy::IdentityMetadata* aA, const wtidy::IdentityMetadata* bA) {
  if (aA->key().transactionId() != bA->key().transactionId()) {
    return aA->key().transactionId() < bA->key().transactionId();
  }
  return aA->key().personId() < bA->key().personId();
}

// The binary search of the index: the found entry or null, and the final lo
// (the insertion position).
template <class Greater, class Equal>
wtidy::IdentityMetadata* binarySearch(const std::vector<wtidy::IdentityMetadata*>& indexA, Greater greaterA,
                                      Equal equalA, std::size_t& lowA) {
  long lo = 0;
  long hi = static_cast<long>(indexA.size()) - 1;
  while (hi >= lo) {
    const long mid = (lo + hi) / 2;
    wtidy::IdentityMetadata* entry = indexA[static_cast<std::size_t>(mid)];
    if (equalA(entry)) {
      lowA = static_cast<std::size_t>(mid);
      return entry;
    }
    if (greaterA(entry)) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  lowA = static_cast<std::size_t>(lo);
  return nullptr;
}

// binarySearch's answer when the entry just after hintA is the only one
// that matches (as it then must be); false when the guess does not hold.
template <class Equal>
bool onlyMatchAfter(const std::vector<wtidy::IdentityMetadata*>& indexA, std::size_t hintA, Equal equalA,
                    wtidy::IdentityMetadata*& foundA, std::size_t& positionA) {
  const std::size_t at = hintA + 1;
  if (at >= indexA.size() || !equalA(indexA[at]) || equalA(indexA[at - 1])) return false;
  if (at + 1 < indexA.size() && equalA(indexA[at + 1])) return false;
  foundA = indexA[at];
  positionA = at;
  return true;
}

std::string keyText(const wtidy::IdRecordKey& keyA) {
  std::ostringstream text;
  wtidy::printIdRecordKey(text, keyA);
  return text.str();
}
}  // namespace

namespace wtidy {

// SId text to the first record added with it. The deleted-key marker holds a
// zero byte, which no SId text (cut at its first zero byte) can contain.
// Duplicate counts let a removal hand the entry on to another record.
class SIdIndex {
public:
  SIdIndex() { mapM.set_deleted_key(std::string("\0deleted", 8)); }
  IdentityMetadata* find(const std::string& textA) const {
    const auto found = mapM.find(textA);
    return found != mapM.end() ? found->second : nullptr;
  }
  void insert(const std::string& textA, IdentityMetadata* recordA) {
    if (!mapM.insert({textA, recordA}).second) ++duplicatesM[textA];
  }
  // The record that takes over when recordA was the indexed one: found by the caller.
  template <class FindOther>
  void erase(const std::string& textA, IdentityMetadata* recordA, FindOther findOtherA) {
    const auto found = mapM.find(textA);
    if (found == mapM.end()) return;
    const auto duplicates = duplicatesM.find(textA);
    if (duplicates == duplicatesM.end()) {
      if (found->second == recordA) mapM.erase(found);
      return;
    }
    if (found->second == recordA) found->second = findOtherA();
    if (--duplicates->second == 0) duplicatesM.erase(duplicates);
  }
  void clear() {
    mapM.clear();
    duplicatesM.clear();
  }

private:
  google::sparse_hash_map<std::string, IdentityMetadata*> mapM;
  std::unordered_map<std::string, KQuint32> duplicatesM;
};

// Records read from the metadata file with room for their SIds, each made
// when it is taken, so that the unused rest of a block is neither
// constructed nor touched.
class LoadedRecordBlock {
public:
  LoadedRecordBlock(std::size_t sizeA, std::size_t sIdBytesA)
      : recordsM(std::allocator<IdentityMetadata>().allocate(sizeA)),
        sIdsM(std::make_unique_for_overwrite<char[]>(sizeA * sIdBytesA)),
        sizeM(sizeA),
        sIdBytesM(sIdBytesA) {}
  ~LoadedRecordBlock() {
    helperM.stop();
    std::destroy_n(recordsM, usedM);
    std::allocator<IdentityMetadata>().deallocate(recordsM, sizeM);
  }
  LoadedRecordBlock(const LoadedRecordBlock&) = delete;
  LoadedRecordBlock& operator=(const LoadedRecordBlock&) = delete;

  std::size_t size() const { return sizeM; }
  bool full() const { return usedM == sizeM; }
  // Has a helper thread fault in the first countA records and their SIds
  // while they are taken; the block faults in only what it has not reached.
  void faultInAhead(std::size_t countA) {
    const auto records = reinterpret_cast<std::uintptr_t>(recordsM);
    const auto sIds = reinterpret_cast<std::uintptr_t>(sIdsM.get());
    const std::size_t count = std::min(countA, sizeM);
    helperM.start({{records, records + count * sizeof(IdentityMetadata)}, {sIds, sIds + count * sIdBytesM}});
  }
  void endHelper() { helperM.stop(); }
  // The SId room is sIdBytes, the last one 0.
  IdentityMetadata* take(char*& sIdA) {
    if (usedM == populatedM && helperM.populated() < (usedM + 1) * sizeof(IdentityMetadata)) populateNext();
    sIdA = sIdsM.get() + usedM * sIdBytesM;
    sIdA[sIdBytesM - 1] = 0;
    auto* record = ::new (static_cast<void*>(recordsM + usedM)) IdentityMetadata;
    ++usedM;
    return record;
  }

private:
  // Faults in the pages of the next records in one call per 1 MiB rather
  // than one fault per page (a kernel without it leaves them to faults).
  void populateNext() {
    const std::size_t count = std::min(sizeM - usedM, std::max<std::size_t>(1, windowC / sizeof(IdentityMetadata)));
    populatedM = usedM + count;
#if defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t pageC = 4096;
    const auto from = reinterpret_cast<std::uintptr_t>(recordsM + usedM) & ~(pageC - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(recordsM + populatedM);
    std::ignore = ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
  }

  static constexpr std::size_t windowC = std::size_t(1) << 20;

  IdentityMetadata* recordsM;
  std::unique_ptr<char[]> sIdsM;
  std::size_t sizeM;
  std::size_t sIdBytesM;
  std::size_t usedM = 0;
  std::size_t populatedM = 0;
  wtcva::PagePopulator helperM;
};

IdRecordKeyContainerInternels::IdRecordKeyContainerInternels() : sIdIndexM(std::make_unique<SIdIndex>()) {}

IdRecordKeyContainerInternels::~IdRecordKeyContainerInternels() = default;

void IdRecordKeyContainerInternels::releaseRecords() {
  for (IdentityMetadata* record : keyIndexM) releaseRecordResults(record);
  keyIndexM.clear();
  transactionIndexM.clear();
  poolM.clear();
  reuseM.clear();
  blocksM.clear();
  loadedM.clear();
  loadExpectedM = 0;
  sIdIndexM->clear();
  sIdsToIndexM.clear();
}

void IdRecordKeyContainerInternels::releaseRecordResults(IdentityMetadata* recordA) { recordA->clearSelection(); }

void IdRecordKeyContainerInternels::sortKeyIndex() {
  if (keyIndexSortedM) return;
  // Records read back from the file mostly come in order already.
  if (!std::is_sorted(keyIndexM.begin(), keyIndexM.end(), metadataByKey)) {
    std::sort(keyIndexM.begin(), keyIndexM.end(), metadataByKey);
    loadedInTransactionOrderM = false;
  }
  keyIndexSortedM = true;
}

void IdRecordKeyContainerInternels::rebuildTransactionIndex() {
  if (transactionIndexSortedM) return;
  transactionIndexM.clear();
  transactionIndexM.reserve(keyIndexM.size());
  wtcva::populateElements(transactionIndexM, 0, keyIndexM.size());
  transactionIndexM.assign(keyIndexM.begin(), keyIndexM.end());
  if (!loadedInTransactionOrderM &&
      !std::is_sorted(transactionIndexM.begin(), transactionIndexM.end(), byTransaction)) {
    std::sort(transactionIndexM.begin(), transactionIndexM.end(), byTransaction);
  }
  transactionIndexSortedM = true;
}

void IdRecordKeyContainerInternels::refillPool() {
  auto block = std::make_unique<IdentityMetadata[]>(blockSizeC);
  poolM.reserve(poolM.size() + blockSizeC);
  for (std::size_t i = 0; i < blockSizeC; ++i) {
    block[i].init(owner());
    poolM.push_back(&block[i]);
  }
  blocksM.push_back(std::move(block));
}

IdentityMetadata* IdRecordKeyContainerInternels::takeRecordObject() {
  std::vector<IdentityMetadata*>& source = reuseM.empty() ? poolM : reuseM;
  if (source.empty()) refillPool();
  IdentityMetadata* record = source.back();
  source.pop_back();
  return record;
}

void IdRecordKeyContainerInternels::indexLoadedSIds() const {
  for (IdentityMetadata* record : sIdsToIndexM) sIdIndexM->insert(record->sIdText(), record);
  sIdsToIndexM.clear();
}

void IdRecordKeyContainerInternels::indexSId(IdentityMetadata* recordA) {
  indexLoadedSIds();
  sIdIndexM->insert(recordA->sIdText(), recordA);
}

void IdRecordKeyContainerInternels::unindexSId(IdentityMetadata* recordA) {
  indexLoadedSIds();
  const std::string text = recordA->sIdText();
  sIdIndexM->erase(text, recordA, [&]() -> IdentityMetadata* {
    for (IdentityMetadata* other : keyIndexM) {
      if (other != recordA && other->sIdText() == text) return other;
    }
    return nullptr;
  });
}

IdentityMetadata* IdRecordKeyContainerInternels::addNew(const IdRecordKey& keyA, const KQuint32* attributesA,
                                                        const char* sIdA, int sIdLengthA,
                                                        std::size_t keyPositionA,
                                                        std::size_t transactionPositionA) {
  IdentityMetadata* record = takeRecordObject();
  record->setKey(keyA);
  record->queryLanguage() = QueryLanguage();
  if (attributesA != nullptr) record->queryLanguage().setAttributes(keyA.transactionId(), attributesA);
  record->setFilePosition(-1);
  auto buffer = std::make_unique<char[]>(sidSizeM + 1);
  std::memset(buffer.get(), 0, sidSizeM + 1);
  if (sIdA != nullptr && sIdLengthA > 0) {
    std::memcpy(buffer.get(), sIdA, std::min<std::size_t>(sidSizeM, static_cast<std::size_t>(sIdLengthA)));
  }
  record->setSIdBuffer(std::move(buffer));
  transactionIndexM.insert(transactionIndexM.begin() + static_cast<std::ptrdiff_t>(transactionPositionA), record);
  transactionIndexSortedM = true;
  keyIndexM.insert(keyIndexM.begin() + static_cast<std::ptrdiff_t>(keyPositionA), record);
  keyIndexSortedM = true;
  loadedInTransactionOrderM = false;
  indexSId(record);
  return record;
}

IdRecordKeyContainerInternels::KeySearch IdRecordKeyContainerInternels::locate(const IdRecordKey& keyA) {
  sortKeyIndex();
  rebuildTransactionIndex();
  if (keyIndexM.size() != transactionIndexM.size()) {
    kqxcp::throwError("Consistency check failed: Inner Index vectors has different sizes: " +
                          std::to_string(keyIndexM.size()) + " != " + std::to_string(transactionIndexM.size()),
                      revisionC, kqxcp::knownAs(searchFunctionC));
  }
  const auto sameKey = [&](const IdentityMetadata* entryA) { return entryA->key() == keyA; };
  const auto sameTransaction = [&](const IdentityMetadata* entryA) {
    return entryA->key().transactionId() == keyA.transactionId();
  };
  KeySearch search;
  if (!onlyMatchAfter(keyIndexM, keyHintM, sameKey, search.found, search.keyPosition)) {
    search.found = binarySearch(
        keyIndexM, [&](const IdentityMetadata* entryA) { return keyA < entryA->key(); }, sameKey, search.keyPosition);
  }
  IdentityMetadata* byTransactionFound = nullptr;
  if (!onlyMatchAfter(transactionIndexM, transactionHintM, sameTransaction, byTransactionFound,
                      search.transactionPosition)) {
    byTransactionFound = binarySearch(
        transactionIndexM,
        [&](const IdentityMetadata* entryA) { return entryA->key().transactionId() > keyA.transactionId(); },
        sameTransaction, search.transactionPosition);
  }
  keyHintM = search.keyPosition;
  transactionHintM = search.transactionPosition;
  if ((search.found == nullptr) != (byTransactionFound == nullptr)) {
    kqxcp::throwError("Consistency check failed: id search results different " +
                          std::to_string(search.found != nullptr) +
                          " != " + std::to_string(byTransactionFound != nullptr),
                      revisionC, kqxcp::knownAs(searchFunctionC));
  }
  if (search.found != byTransactionFound) {
    std::ostringstream text;
    text << "Consistency check failed: id different ids retrieved" << static_cast<const void*>(search.found)
         << " != " << static_cast<const void*>(byTransactionFound);
    kqxcp::throwError(text.str(), revisionC, kqxcp::knownAs(searchFunctionC));
  }
  return search;
}

IdentityMetadata* IdRecordKeyContainerInternels::actOnFound(const IdRecordKey& keyA, const KeySearch& searchA,
                                                            SearchActivity activityA, int* positionA,
                                                            bool allowExistingA) {
  IdentityMetadata* found = searchA.found;
  switch (activityA) {
    case find:
      if (positionA != nullptr) *positionA = static_cast<int>(searchA.keyPosition);
      return found;
    case remove:
      reuseM.push_back(found);
      keyIndexM.erase(keyIndexM.begin() + static_cast<std::ptrdiff_t>(searchA.keyPosition));
      unindexSId(found);
      transactionIndexM.erase(transactionIndexM.begin() + static_cast<std::ptrdiff_t>(searchA.transactionPosition));
      return found;
    case add:
      if (!allowExistingA) {
        std::string key = keyText(keyA);
        if (!key.empty() && key.back() == '\n') key.pop_back();
        kqxcp::throwCodedError(
            "Cannot add IdRecord (" + key +
                "), because an IdRecord with this person/transactionID already exists in the gallery.",
            revisionC, duplicateKeyCodeC, kqxcp::knownAs(searchFunctionC));
      }
      if (positionA != nullptr) *positionA = static_cast<int>(searchA.keyPosition);
      return found;
  }
  return found;
}

IdentityMetadata* IdRecordKeyContainerInternels::searchForExisingIdRecordKey(
    const IdRecordKey& keyA, const KQuint32* attributesA, const char* sIdA, int sIdLengthA,
    SearchActivity activityA, int* positionA, bool allowExistingA) {
  const KeySearch search = locate(keyA);
  if (search.found != nullptr) return actOnFound(keyA, search, activityA, positionA, allowExistingA);
  if (activityA != add) return nullptr;
  return addNew(keyA, attributesA, sIdA, sIdLengthA, search.keyPosition, search.transactionPosition);
}

IdentityMetadata* IdRecordKeyContainerInternels::addIdRecordKey(const IdRecordKey& keyA, const KQuint32* attributesA,
                                                                const char* sIdA, int sIdLengthA,
                                                                bool allowExistingA) {
  return searchForExisingIdRecordKey(keyA, attributesA, sIdA, sIdLengthA, add, nullptr, allowExistingA);
}

IdentityMetadata* IdRecordKeyContainerInternels::removeIdRecordKeyFromMemory(const IdRecordKey& keyA) {
  IdentityMetadata* record = searchForExisingIdRecordKey(keyA, nullptr, nullptr, 0, remove, nullptr, false);
  if (record != nullptr) releaseRecordResults(record);
  return record;
}

bool IdRecordKeyContainerInternels::removeIdRecordKey(const IdRecordKey& keyA) {
  return removeIdRecordKeyFromMemory(keyA) != nullptr;
}

KQuint32 IdRecordKeyContainerInternels::numberOfUniquePersons() {
  if (keyIndexM.empty()) return 0;
  sortKeyIndex();
  KQuint32 persons = 1;
  for (std::size_t i = 1; i < keyIndexM.size(); ++i) {
    persons += keyIndexM[i]->key().personId() != keyIndexM[i - 1]->key().personId();
  }
  return persons;
}

void IdRecordKeyContainerInternels::clear() {
  releaseRecords();
  keyIndexM.reserve(blockSizeC);
  keyIndexSortedM = false;
  transactionIndexSortedM = false;
}

IdentityMetadata* IdRecordKeyContainerInternels::getMetaDataByIndex(unsigned positionA) const {
  return positionA < keyIndexM.size() ? keyIndexM[positionA] : nullptr;
}

IdentityMetadata* IdRecordKeyContainerInternels::getMetaDataBySID(const char* sIdA, int lengthA) const {
  if (sIdA == nullptr || lengthA < 0) return nullptr;
  const std::size_t length = std::min<std::size_t>(sidSizeM, static_cast<std::size_t>(lengthA));
  const std::string bytes(sIdA, length);
  indexLoadedSIds();
  return sIdIndexM->find(bytes.substr(0, bytes.find('\0')));
}

IdentityMetadata* IdRecordKeyContainerInternels::getIdentityMetadataTransactionId(KQuint64 transactionIdA,
                                                                                  bool failWhenMissingA,
                                                                                  int& positionA) {
  rebuildTransactionIndex();
  std::size_t position = 0;
  IdentityMetadata* found = binarySearch(
      transactionIndexM, [&](const IdentityMetadata* entryA) { return entryA->key().transactionId() > transactionIdA; },
      [&](const IdentityMetadata* entryA) { return entryA->key().transactionId() == transactionIdA; }, position);
  if (found != nullptr) {
    positionA = static_cast<int>(position);
    return found;
  }
  positionA = 0;
  if (failWhenMissingA) {
    kqxcp::throwError(
        "IdRecord with transactionId : " + std::to_string(transactionIdA) + " does not exist in the gallery.",
        revisionC);
  }
  return nullptr;
}

IdRecordKey IdRecordKeyContainerInternels::getIdRecordKeyByTransactionId(KQuint64 transactionIdA,
                                                                         bool failWhenMissingA, int& positionA) {
  const IdentityMetadata* record = getIdentityMetadataTransactionId(transactionIdA, failWhenMissingA, positionA);
  return record != nullptr ? record->key() : IdRecordKey(0, 0);
}

std::vector<IdRecordKey> IdRecordKeyContainerInternels::getIdRecordKeysByPid(KQuint64 personIdA) {
  sortKeyIndex();
  std::vector<IdRecordKey> keys;
  std::size_t position = 0;
  if (binarySearch(
          keyIndexM, [&](const IdentityMetadata* entryA) { return entryA->key().personId() > personIdA; },
          [&](const IdentityMetadata* entryA) { return entryA->key().personId() == personIdA; }, position) == nullptr) {
    return keys;
  }
  keys.push_back(keyIndexM[position]->key());
  for (std::size_t i = position; i-- > 0 && keyIndexM[i]->key().personId() == personIdA;) keys.push_back(keyIndexM[i]->key());
  for (std::size_t i = position + 1; i < keyIndexM.size() && keyIndexM[i]->key().personId() == personIdA; ++i) {
    keys.push_back(keyIndexM[i]->key());
  }
  return keys;
}

void IdRecordKeyContainerInternels::reserve(unsigned countA) {
  keyIndexM.reserve(countA);
  if (poolM.empty()) refillPool();
  reuseM.reserve(countA);
}

IdentityMetadata* IdRecordKeyContainerInternels::newLoadedRecord(char*& sIdA) {
  if (loadedM.empty() || loadedM.back()->full()) {
    // Records beyond those expected: blocks grow with the records loaded so
    // far, so that a small gallery does not pay for a large block.
    addLoadBlock(
        std::clamp<std::size_t>(loadedM.empty() ? 0 : loadedM.back()->size() * 2, firstLoadBlockC, lastLoadBlockC));
  }
  return loadedM.back()->take(sIdA);
}

void IdRecordKeyContainerInternels::addLoadBlock(std::size_t sizeA) {
  loadedM.push_back(std::make_unique<LoadedRecordBlock>(sizeA, static_cast<std::size_t>(sidSizeM) + 1));
  // The records still expected are faulted in ahead while they are read.
  const std::size_t ahead = std::min(sizeA, loadExpectedM);
  loadExpectedM -= ahead;
  if (ahead > 0) loadedM.back()->faultInAhead(ahead);
}

void IdRecordKeyContainerInternels::appendLoaded(IdentityMetadata* recordA) {
  // Records mostly come back in key and transaction order: followed here,
  // with the previous record at hand, that spares the first search a pass
  // over all of them.
  if (keyIndexM.empty()) {
    keyIndexSortedM = loadedInTransactionOrderM = true;
  } else {
    keyIndexSortedM = keyIndexSortedM && !metadataByKey(recordA, keyIndexM.back());
    loadedInTransactionOrderM = loadedInTransactionOrderM && !byTransaction(recordA, keyIndexM.back());
  }
  // Growing beyond the room moves the indexes away from the helper.
  if (indexPopulatorM && (keyIndexM.size() == keyIndexM.capacity() || sIdsToIndexM.size() == sIdsToIndexM.capacity())) {
    indexPopulatorM->stop();
  }
  keyIndexM.push_back(recordA);
  transactionIndexSortedM = false;
  sIdsToIndexM.push_back(recordA);
}

void IdRecordKeyContainerInternels::endLoading() {
  loadExpectedM = 0;
  if (indexPopulatorM) indexPopulatorM->stop();
  for (const auto& block : loadedM) block->endHelper();
}

void IdRecordKeyContainerInternels::reserveLoaded(std::size_t countA) {
  loadExpectedM = countA;
  keyIndexM.reserve(keyIndexM.size() + countA);
  sIdsToIndexM.reserve(sIdsToIndexM.size() + countA);
  // Both indexes take 8 bytes a record: a helper stays far ahead of them.
  if (!indexPopulatorM) indexPopulatorM = std::make_unique<wtcva::PagePopulator>();
  const auto roomOf = [countA](const std::vector<IdentityMetadata*>& indexA) {
    const auto from = reinterpret_cast<std::uintptr_t>(indexA.data() + indexA.size());
    return wtcva::PagePopulator::Range{from, from + countA * sizeof(IdentityMetadata*)};
  };
  if (countA == 0 || !indexPopulatorM->start({roomOf(keyIndexM), roomOf(sIdsToIndexM)})) {
    wtcva::populateElements(keyIndexM, keyIndexM.size(), countA);
    wtcva::populateElements(sIdsToIndexM, sIdsToIndexM.size(), countA);
  }
  // The expected records get one block, faulted in from here on while the
  // file's first entries are read.
  if (countA > 0) addLoadBlock(countA);
}

}  // namespace wtidy
