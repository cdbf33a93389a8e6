// The on-disk gallery data of one storage unit: an id file mapping record
// keys to data entries ("<name>.IDs", 25-byte records) and one data file per
// entry size ("<name>_<size>.dat"), all multi-part gallery files in
// <folder>/<name>/. Additions gather in a write cache of
// "loadingCacheSize" entries and are written as one batch, all or nothing;
// pending additions are written before reads, checks, reloads and
// destruction, so that an addition reported stored is never lost. The
// record-key map (key -> data position) is sorted lazily by key or by data
// position. The checks and the reload of the map are in
// MultipassFileStorageCheck.cpp.
// Reads serialise on one process-wide lock; everything else must not run
// concurrently with other use of the same storage.
#pragma once

#include "framework/BioMetricTriple.h"
#include "framework/IdRecordKey.h"
#include "framework/KQuint128.h"
#include "framework/StoredGalleryPart.h"
#include "framework/Types.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class CMultiPartFIDFile;

namespace wtcva {
class TemplateMatcherMultipass_Stage;
struct ReloadStagesStruct;
}

namespace wtidy {

class IdentityMetadata;
class TemplateBlockImp;
class UniqueMetadataContainer;
namespace detail {
struct ParsedBlocks;
}

struct FidFileStruct {
  std::string fileName;
  std::unique_ptr<CMultiPartFIDFile> file;
  unsigned entrySize = 0;
  unsigned fileNumber = 0;
};

struct IdRecKeyToBlobOffset {
  IdRecordKey key;  // held by value: a record's metadata may be reused
  unsigned dataSlot = 0;
  unsigned idSlot = 0;
  unsigned char fileNumber = 0;
};

// Counts that the storage checks gather for the gallery status report.
struct validationNonBiometricInfo {
  std::map<std::string, unsigned> inconsistentDataFiles;
  KQuint32 corruptDataRecords = 0;
  std::map<std::string, unsigned> consistentDataFiles;
  KQuint32 goodDataRecords = 0;
  std::map<Modality, unsigned> recordsPerModality;
  std::map<Modality, std::map<Instance, unsigned>> recordsPerInstance;
  std::map<Modality, std::map<Instance, std::map<Algorithm, unsigned>>> recordsPerAlgorithm;
  std::vector<BioMetricTriple> triples;  // at most 128
  std::map<KQuint128, unsigned> existenceBins;
};

class MultipassFileIO {
public:
  enum SearchActivity { findS = 0, findAndEraseS = 1, insertS = 2 };
  static constexpr unsigned idRecordSizeC = 25;
  static constexpr std::size_t maxTriplesC = 128;

  MultipassFileIO(const std::string& folderA, unsigned reserveA, const std::string& nameA,
                  std::vector<unsigned> sizesA);
  MultipassFileIO(const std::string& folderA, unsigned reserveA, const std::string& nameA);
  ~MultipassFileIO();
  MultipassFileIO(const MultipassFileIO&) = delete;
  MultipassFileIO& operator=(const MultipassFileIO&) = delete;

  // Deletes earlier files and makes empty ones (once per object).
  void create(unsigned ignoredA, unsigned preallocateA);
  bool isOpen() const;
  // Caches the entry (lengthA bytes, at most the data size); writes the
  // batch once the cache is full.
  bool add(const IdentityMetadata& metadataA, const void* entryA, unsigned lengthA);
  bool writeCacheToDisk();
  // bufferA must hold the entry size of the record's data file.
  bool read(const IdRecordKey& keyA, void* bufferA, bool withChecksumA);
  bool clear(const IdRecordKey& keyA);
  // Whether the record index holds an entry for the key (pending additions not counted).
  bool holds(const IdRecordKey& keyA);
  unsigned getDataSize() const { return dataSizeM; }
  unsigned getMultiFileChecksum();
  void enableCachingForDataFidFiles(bool onA);
  void setFileLimit(long slotsA);
  long getFileLimit() const;
  const std::vector<IdRecKeyToBlobOffset>& getIdRecKeyToBlobOffsetMap() const { return mapM; }
  std::size_t pendingCount() const { return cacheM.size(); }

  void dumpBinary(std::ostream& outA) const;
  void dumpShortBinary(std::ostream& outA) const;
  // Parses one data entry; triples, blocks and sample ids stay aligned
  // (a slot without block data gives its triple with a null block).
  static void readTemplateBlocksFromFidFileBlock(std::istringstream& entryA, std::vector<BioMetricTriple>& triplesA,
                                                 std::vector<TemplateBlockImp*>& blocksA,
                                                 std::vector<KQuint128>& sampleIdsA);

  // Checks and recovery.
  void checkStatusFast(std::string& reportA, validationNonBiometricInfo* infoA);
  void checkStatusIntensive(std::string& reportA, validationNonBiometricInfo* infoA);
  // Rebuilds the record-key map from the id file for the records the
  // metadata knows; removes orphan data entries; throws on checksum faults.
  // Also links the storage to metadataA, which the loaders take the
  // records' metadata from; it must outlive the storage's loads.
  void readIdRecKeyToBlobOffsetMap(const std::string& ignoredA, UniqueMetadataContainer& metadataA);
  // Removes the stored records whose keys the last
  // readIdRecKeyToBlobOffsetMap found unknown to the metadata: enrolments
  // that ended before their key was committed. Returns the number removed.
  unsigned removeRecordsUnknownToMetadata();
  // Links a new storage to the metadata its loaders take records from.
  void linkMetadata(UniqueMetadataContainer& metadataA) { metadataContainerM = &metadataA; }
  // Adds the blocks of every stored record to the stage of their triple and
  // returns the number added; nothing is added in the analysis mode of block
  // "FID_DATA_LOGGING". Entries that fail their checksum or do not parse
  // are skipped. Needs the record index read first.
  int recoverDataAndAdd(std::map<BioMetricTriple, wtcva::TemplateMatcherMultipass_Stage*> stagesA);
  // Why a stored block's gallery part of the algorithm cannot be loaded;
  // empty when it can. With a check set, recoverDataAndAdd loads no block of
  // a record one of whose parts the check refuses.
  using PartCheck = std::function<std::string(Algorithm, const StoredGalleryPart&)>;
  void setPartCheck(PartCheck checkA) { partCheckM = std::move(checkA); }
  // The records recoverDataAndAdd did not load, for the check or for an
  // entry that fails its checksum or does not parse (each named, or its
  // entry named, on the error channel); emptied by the call.
  std::vector<IdRecordKey> takeUnreadableRecords() { return std::exchange(unreadableRecordsM, {}); }
  // On (the default), recoverDataAndAdd hands well-formed entries' gallery
  // parts to the stages read in place, without block objects; entries it
  // cannot take so go through the block parser. Off, every entry does.
  void setReadEntriesInPlace(bool onA) { readEntriesInPlaceM = onA; }
  // Loads the blocks of the stored records into the reload stages of their
  // triples (setting their loaded flags) and returns the number loaded.
  // With selectivityA >= 0 only records that pass the slot's person mask
  // are loaded: with useFilterA those whose filter level reaches
  // selectivityA, else those selected. Blocks of triples without a reload
  // entry are passed over. Needs the record index read first.
  int recoverDataAndAdd(std::map<BioMetricTriple, wtcva::ReloadStagesStruct>& reloadA, int selectivityA,
                        bool useFilterA, unsigned slotA);
  // As above for every stored record, in data-position order.
  int recoverDataAndAddEx(std::map<BioMetricTriple, wtcva::ReloadStagesStruct>& reloadA);

protected:
  void open();
  bool close();
  bool openIdFile();
  void openDataFilesIfNeeded();
  // Reports a failure to open on the error channel.
  bool openDataFilesReporting(const char* contextA);
  bool searchIdRecordKey(const IdRecordKey& keyA, IdRecKeyToBlobOffset& entryA, SearchActivity activityA);
  bool searchPid(const KQuint64& personIdA, std::vector<IdRecKeyToBlobOffset>& foundA, bool eraseA);
  void sortVectorIdRecordKeyToOffset();
  void sortVectorIdRecordKeyToOffsetByDataFidPos();
  bool sortVectorIdRecordKeyToOffsetByDataFidPos(unsigned slotA, unsigned char fileNumberA,
                                                 IdRecKeyToBlobOffset& entryA, bool eraseA);
  // Reads every indexed record in data-position order, with the checksum
  // test, and hands its metadata and parsed blocks to visitA; returns the sum
  // of what visitA returns. Unreadable or malformed entries are skipped.
  int visitRecordsByDataPosition(const std::function<int(const IdentityMetadata&, const detail::ParsedBlocks&)>& visitA,
                                 const char* functionA);
  static bool findDataFidPosInSortedIdRecordKeyToOffsetVector(unsigned slotA, unsigned char fileNumberA,
                                                             std::vector<IdRecKeyToBlobOffset>& mapA, bool eraseA,
                                                             IdRecKeyToBlobOffset& entryA);
  // As above, trying the place hintA first (where the last search ended).
  static bool findDataFidPosInSortedIdRecordKeyToOffsetVector(unsigned slotA, unsigned char fileNumberA,
                                                             std::vector<IdRecKeyToBlobOffset>& mapA, bool eraseA,
                                                             IdRecKeyToBlobOffset& entryA, std::size_t& hintA);

private:
  static bool byDataPosition(const IdRecKeyToBlobOffset& aA, const IdRecKeyToBlobOffset& bA);

  struct CacheEntry {
    std::vector<unsigned char> buffer;
    unsigned length = 0;
    IdRecordKey key;
    unsigned dataSlot = 0;
    unsigned char fileNumber = 0;
    unsigned checksum = 0;
  };

  void construct(const std::string& folderA, unsigned reserveA, const std::string& nameA,
                 std::vector<unsigned> sizesA);
  FidFileStruct& getFidFile(unsigned lengthA);
  void requireLinkedMetadata() const;
  // True, naming the record and keeping it for takeUnreadableRecords, when reasonA is not empty.
  bool skipsUnreadable(const IdRecordKey& keyA, const std::string& reasonA);
  bool writeBatch();
  void rollbackData(std::size_t countA);
  void rollbackIds(const std::vector<std::pair<unsigned, IdRecordKey>>& addedA);
  // Hands each id record of the id file to visitA in slot order; sums the
  // id entries' checksums and, per data file, the data entry checksums that
  // the records hold.
  void scanIdFile(const std::function<void(const IdRecKeyToBlobOffset&)>& visitA,
                  std::vector<KQuint32>& dataChecksumsA, KQuint32& idSumA);
  void repairDataFile(FidFileStruct& fileA, const std::vector<IdRecKeyToBlobOffset>& idRecordsA);
  // Repairs each data file whose checksum differs from the one its id
  // records sum to (computedA, by file number); throws if one stays wrong.
  void repairDataFilesFailing(const std::vector<KQuint32>& computedA);

  int loadingCacheSizeM = 1;
  PartCheck partCheckM;
  std::vector<IdRecordKey> unreadableRecordsM;
  std::vector<IdRecKeyToBlobOffset> mapM;
  std::vector<std::unique_ptr<CacheEntry>> cacheM;
  std::vector<std::unique_ptr<FidFileStruct>> dataFilesM;
  std::unique_ptr<FidFileStruct> idFileM;
  std::vector<unsigned> sizesM;
  unsigned dataSizeM = 0;
  bool sortedByKeyM = false;
  bool sortedByDataPositionM = false;
  bool cacheFlushedM = true;
  bool filesCreatedM = false;
  bool idFileOpenM = false;
  bool readEntriesInPlaceM = true;
  std::size_t keyHintM = 0;  // where the last search by key ended
  UniqueMetadataContainer* metadataContainerM = nullptr;
  std::vector<IdRecKeyToBlobOffset> unknownIdRecordsM;
};

}  // namespace wtidy
