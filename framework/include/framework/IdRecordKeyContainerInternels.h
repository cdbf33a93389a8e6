// The record store of a gallery's metadata: one IdentityMetadata per record,
// found by key (person id, transaction id), by transaction id, by string id
// (SId) or by position. Two indexes (by key, by transaction id) are sorted
// lazily and searched by binary search; the SId index holds the first record
// of each SId text (records loaded from the file enter it when it is first
// used after loading). Record objects come from blocks of 10000 and are reused
// after removal. Records handed out stay valid until removed or cleared.
// Not locked, and lookups count as changes (they may sort the indexes): one
// operation at a time.
#pragma once

#include "core/Observable.h"
#include "framework/IdRecordKey.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace wtcva {
class PagePopulator;
}

namespace wtidy {

class IdentityMetadata;
class UniqueMetadataContainer;
class SIdIndex;
class LoadedRecordBlock;

class IdRecordKeyContainerInternels : public kqutl::Observable {
public:
  enum SearchActivity { find = 0, remove = 1, add = 2 };

  IdRecordKeyContainerInternels();
  ~IdRecordKeyContainerInternels() override;

  // The new record, or the existing one when allowExistingA; throws (code
  // 500) for an existing key otherwise.
  virtual IdentityMetadata* addIdRecordKey(const IdRecordKey& keyA, const KQuint32* attributesA,
                                           const char* sIdA, int sIdLengthA, bool allowExistingA);
  virtual bool removeIdRecordKey(const IdRecordKey& keyA);
  virtual KQuint32 numberOfUniquePersons();
  virtual void clear();
  virtual std::size_t size() const { return keyIndexM.size(); }

  IdentityMetadata* removeIdRecordKeyFromMemory(const IdRecordKey& keyA);
  // Null when positionA is not below size(); positions are those of the key index.
  IdentityMetadata* getMetaDataByIndex(unsigned positionA) const;
  IdentityMetadata* getMetaDataBySID(const char* sIdA, int lengthA) const;
  IdentityMetadata* getIdentityMetadataTransactionId(KQuint64 transactionIdA, bool failWhenMissingA,
                                                     int& positionA);
  IdRecordKey getIdRecordKeyByTransactionId(KQuint64 transactionIdA, bool failWhenMissingA, int& positionA);
  std::vector<IdRecordKey> getIdRecordKeysByPid(KQuint64 personIdA);
  const std::vector<IdentityMetadata*>& getInternalMetadataVector() const { return keyIndexM; }

  std::size_t numberOfUniqueIdRecords() const { return keyIndexM.size(); }
  std::size_t capacity() const { return keyIndexM.capacity(); }
  KQuint32 sidSize() const { return sidSizeM; }
  void reserve(unsigned countA);

protected:
  virtual IdentityMetadata* searchForExisingIdRecordKey(const IdRecordKey& keyA, const KQuint32* attributesA,
                                                        const char* sIdA, int sIdLengthA,
                                                        SearchActivity activityA, int* positionA,
                                                        bool allowExistingA);
  // The container that new records are initialised for.
  virtual UniqueMetadataContainer* owner() = 0;
  // A fresh record for one read from the metadata file and room for its
  // SId (sidSize bytes for the caller, then a 0), both from blocks that the
  // container keeps, so that a reload makes no heap block per record.
  IdentityMetadata* newLoadedRecord(char*& sIdA);
  // Appends a record from newLoadedRecord (unsorted).
  void appendLoaded(IdentityMetadata* recordA);
  // Room in the indexes for countA more loaded records, whose blocks are
  // then faulted in ahead of them on a helper thread.
  void reserveLoaded(std::size_t countA);
  // The loading has ended: the helper threads of the blocks end too.
  void endLoading();
  void setSidSize(KQuint32 sizeA) { sidSizeM = sizeA; }
  void releaseRecords();
  // Lets go of whatever selection state the record holds before it leaves.
  virtual void releaseRecordResults(IdentityMetadata* recordA);

private:
  void sortKeyIndex();
  void rebuildTransactionIndex();
  IdentityMetadata* takeRecordObject();
  void refillPool();
  void indexSId(IdentityMetadata* recordA);
  void unindexSId(IdentityMetadata* recordA);
  // Indexes the SIds of records loaded since the SId index was last used,
  // in loading order, as indexing each record when loaded would have.
  void indexLoadedSIds() const;
  IdentityMetadata* addNew(const IdRecordKey& keyA, const KQuint32* attributesA, const char* sIdA,
                           int sIdLengthA, std::size_t keyPositionA, std::size_t transactionPositionA);
  // Where a key is, or would go, in both indexes, and its record there.
  struct KeySearch {
    IdentityMetadata* found = nullptr;
    std::size_t keyPosition = 0;
    std::size_t transactionPosition = 0;
  };
  // Finds keyA in both indexes (after the last search's places first) and
  // checks that the two agree.
  KeySearch locate(const IdRecordKey& keyA);
  // Finds, removes or refuses to add again the record a search found.
  IdentityMetadata* actOnFound(const IdRecordKey& keyA, const KeySearch& searchA, SearchActivity activityA,
                               int* positionA, bool allowExistingA);

  KQuint32 sidSizeM = 0;
  std::vector<IdentityMetadata*> transactionIndexM;
  bool transactionIndexSortedM = false;
  std::vector<IdentityMetadata*> keyIndexM;
  bool keyIndexSortedM = false;
  // Whether keyIndexM, as loading appended to it, is in transaction order.
  bool loadedInTransactionOrderM = false;
  // Where the last search ended in each index: a search for the next key
  // (keys read back in order) looks right after it first.
  std::size_t keyHintM = 0;
  std::size_t transactionHintM = 0;
  std::unique_ptr<SIdIndex> sIdIndexM;
  // Loaded records whose SIds are not indexed yet: a reload does not pay
  // for the SId index until it is needed.
  mutable std::vector<IdentityMetadata*> sIdsToIndexM;
  std::vector<IdentityMetadata*> poolM;
  std::vector<IdentityMetadata*> reuseM;
  std::vector<std::unique_ptr<IdentityMetadata[]>> blocksM;
  std::vector<std::unique_ptr<LoadedRecordBlock>> loadedM;
  std::size_t loadExpectedM = 0;  // records of the metadata file not yet given a block
  // Faults in the indexes' room for the expected records while they load.
  std::unique_ptr<wtcva::PagePopulator> indexPopulatorM;

  // A block for sizeA more loaded records, faulted in ahead as far as
  // records are still expected.
  void addLoadBlock(std::size_t sizeA);
};

}  // namespace wtidy
