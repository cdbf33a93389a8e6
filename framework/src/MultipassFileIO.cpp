#include "framework/MultipassFileIO.h"

#include "FrameworkError.h"
#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "core/CorvanaInformation.h"
#include "core/FilePath.h"
#include "core/Notification.h"
#include "core/RWLock.h"
#include "framework/FIDFile.h"
#include "framework/IdentityMetadata.h"
#include "framework/TemplateBlockImp.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr unsigned growthStepC = 1000;
constexpr unsigned noBlockAlgorithmC = 255;

wtsys::RWLock& storageReadLock() {
  static wtsys::RWLock lock;
  return lock;
}

bool offsetKeyLess(const wtidy::IdRecKeyToBlobOffset& aA, const wtidy::IdRecKeyToBlobOffset& bA) { return aA.key < bA.key; }

// std::lower_bound over the sorted index, taking hintA when it is the lower
// bound (as it is when records are looked up in index order); hintA then
// becomes the place after the one returned.
template <class Less>
std::vector<wtidy::IdRecKeyToBlobOffset>::iterator lowerBoundFrom(std::vector<wtidy::IdRecKeyToBlobOffset>& mapA,
                                                                  const wtidy::IdRecKeyToBlobOffset& probeA,
                                                                  Less lessA, std::size_t& hintA) {
  const std::size_t at = hintA;
  const bool holds = at <= mapA.size() && (at == 0 || lessA(mapA[at - 1], probeA)) &&
                     (at == mapA.size() || !lessA(mapA[at], probeA));
  const auto found = holds ? mapA.begin() + static_cast<std::ptrdiff_t>(at)
                           : std::lower_bound(mapA.begin(), mapA.end(), probeA, lessA);
  hintA = static_cast<std::size_t>(found - mapA.begin()) + 1;
  return found;
}


std::string recordLines(const wtidy::IdRecordKey& keyA) {
  return "\n   Person id " + std::to_string(keyA.personId()) + "\n   Transaction id " +
         std::to_string(keyA.transactionId());
}
}  // namespace

namespace wtidy {

bool MultipassFileIO::byDataPosition(const IdRecKeyToBlobOffset& aA, const IdRecKeyToBlobOffset& bA) {
  return aA.fileNumber != bA.fileNumber ? aA.fileNumber < bA.fileNumber : aA.dataSlot < bA.dataSlot;
}

MultipassFileIO::MultipassFileIO(const std::string& folderA, unsigned reserveA, const std::string& nameA,
                                 std::vector<unsigned> sizesA) {
  construct(folderA, reserveA, nameA, std::move(sizesA));
}

MultipassFileIO::MultipassFileIO(const std::string& folderA, unsigned reserveA, const std::string& nameA) {
  construct(folderA, reserveA, nameA, {});
}

void MultipassFileIO::construct(const std::string& folderA, unsigned reserveA, const std::string& nameA,
                                std::vector<unsigned> sizesA) {
  try {
    loadingCacheSizeM =
        kqutl::CorvanaInformation::getIntFromConfigFile("TEMPLATE_MATCHING_MULTIPASS", "loadingCacheSize");
    sizesM = !sizesA.empty() ? std::move(sizesA)
                             : kqutl::CorvanaInformation::getUintVectorFromConfigFile("FID_FILE_TEMPLATE_SIZE", "SIZES");
    const std::string folder = folderA + "/" + nameA + "/";
    kqutl::FilePath path;
    path.setCompletePath(folder, true);
    path.mkdir();
    idFileM = std::make_unique<FidFileStruct>();
    idFileM->fileName = folder + nameA + ".IDs";
    idFileM->file = std::make_unique<CMultiPartFIDFile>();
    idFileM->entrySize = idRecordSizeC;
    mapM.reserve(reserveA);
    for (std::size_t i = 0; i < sizesM.size(); ++i) {
      if (sizesM[i] == 0 || i > 255)
        kqxcp::throwError("invalid data entry size " + std::to_string(sizesM[i]), revisionC, kqxcp::knownAs(""));
      dataSizeM = std::max(dataSizeM, sizesM[i]);
      auto file = std::make_unique<FidFileStruct>();
      file->fileName = folder + nameA + "_" + std::to_string(sizesM[i]) + ".dat";
      file->file = std::make_unique<CMultiPartFIDFile>();
      file->entrySize = sizesM[i];
      file->fileNumber = static_cast<unsigned>(i);
      dataFilesM.push_back(std::move(file));
    }
  } catch (const kqxcp::Exception& e) {
    kqxcp::throwError("Failed to create MultipassFileIO object. " + nameA + e.getMessage(), revisionC);
  } catch (const std::exception& e) {
    kqxcp::throwError("Failed to create MultipassFileIO object. " + nameA + "... kqxcp exc caught: " + e.what(),
                      revisionC);
  } catch (...) {
    kqxcp::throwError("Failed to create MultipassFileIO object. " + nameA + ". Unknown exc caught.", revisionC);
  }
}

MultipassFileIO::~MultipassFileIO() {
  // An addition reported stored is written, not dropped.
  try {
    writeCacheToDisk();
  } catch (...) {
  }
  close();
  if (idFileM) idFileM->file->close();
}

void MultipassFileIO::create(unsigned, unsigned preallocateA) {
  if (filesCreatedM || dataFilesM.empty()) return;
  close();
  idFileM->file->close();
  idFileOpenM = false;
  cacheM.clear();
  cacheFlushedM = true;
  mapM.clear();
  for (FidFileStruct* file : [&] {
         std::vector<FidFileStruct*> all{idFileM.get()};
         for (auto& data : dataFilesM) all.push_back(data.get());
         return all;
       }()) {
    if (!CMultiPartFIDFile::create(file->fileName.c_str(), file->entrySize, growthStepC, preallocateA != 0)) {
      kqxcp::throwError(
          "Cannot create MultipassFileIO file : " + file->fileName + ", dataSize : " + std::to_string(file->entrySize),
          revisionC);
    }
  }
  filesCreatedM = true;
}

void MultipassFileIO::open() {
  for (auto& file : dataFilesM) {
    if (file->file->isOpen()) continue;
    if (!file->file->openParts(file->fileName.c_str())) {
      // A file that is there but cut short says so; otherwise it was not found.
      const std::string failure = file->file->openFailure();
      const std::string text = "Cannot open MultipassFileIO file : " + file->fileName +
                               (failure != "file not found" ? ", " + failure
                                : filesCreatedM             ? ""
                                                            : ", Not created!");
      kqntc::error << text << kqntc::notify;
      kqxcp::throwError(text, revisionC);
    }
  }
}

bool MultipassFileIO::close() {
  bool closed = true;
  for (auto& file : dataFilesM) closed = file->file->close() && closed;
  return closed;
}

bool MultipassFileIO::isOpen() const {
  return std::all_of(dataFilesM.begin(), dataFilesM.end(), [](const auto& fileA) { return fileA->file->isOpen(); });
}

void MultipassFileIO::openDataFilesIfNeeded() {
  if (!isOpen()) open();
}

bool MultipassFileIO::openDataFilesReporting(const char* contextA) {
  const std::string failed = std::string(contextA) + " - Failed to open the data FID files \n";
  try {
    openDataFilesIfNeeded();
    return true;
  } catch (const kqxcp::Exception& e) {
    kqntc::error << failed << e.getMessage() << kqntc::notify;
  } catch (...) {
    kqntc::error << failed << "   unknown exception caught!" << kqntc::notify;
  }
  return false;
}

bool MultipassFileIO::openIdFile() {
  if (!idFileOpenM || !idFileM->file->isOpen()) idFileOpenM = idFileM->file->openParts(idFileM->fileName.c_str());
  return idFileOpenM;
}

FidFileStruct& MultipassFileIO::getFidFile(unsigned lengthA) {
  FidFileStruct* best = nullptr;
  for (auto& file : dataFilesM) {
    if (file->entrySize >= lengthA && (best == nullptr || file->entrySize < best->entrySize)) best = file.get();
  }
  if (best == nullptr) {
    kqxcp::throwError("Cannot find a fidfile for datasize: " + std::to_string(lengthA), revisionC);
  }
  return *best;
}

bool MultipassFileIO::add(const IdentityMetadata& metadataA, const void* entryA, unsigned lengthA) {
  if (lengthA > dataSizeM || (entryA == nullptr && lengthA != 0)) {
    kqntc::error << "MultipassFileIO::add - entry of " << lengthA << " bytes is longer than the data size "
                 << dataSizeM << recordLines(metadataA.key()) << kqntc::notify;
    return false;
  }
  if (loadingCacheSizeM > 0) cacheM.reserve(static_cast<std::size_t>(loadingCacheSizeM));
  auto entry = std::make_unique<CacheEntry>();
  entry->buffer.assign(dataSizeM, 0);
  if (lengthA != 0) std::memcpy(entry->buffer.data(), entryA, lengthA);
  entry->length = lengthA;
  entry->key = metadataA.key();
  cacheM.push_back(std::move(entry));
  cacheFlushedM = false;
  if (loadingCacheSizeM > 0 && cacheM.size() == static_cast<std::size_t>(loadingCacheSizeM)) {
    return writeCacheToDisk();
  }
  return true;
}

bool MultipassFileIO::writeCacheToDisk() {
  if (cacheFlushedM) return true;
  if (!openDataFilesReporting("writeCacheToDisk")) return false;
  const bool written = writeBatch();
  cacheM.clear();
  cacheFlushedM = true;
  return written;
}

bool MultipassFileIO::writeBatch() {
  for (std::size_t i = 0; i < cacheM.size(); ++i) {
    CacheEntry& entry = *cacheM[i];
    FidFileStruct* file = nullptr;
    int slot = -1;
    try {
      file = &getFidFile(entry.length);
      slot = file->file->add(entry.buffer.data(), &entry.checksum);
    } catch (const kqxcp::Exception& e) {
      kqntc::error << e.getMessage() << kqntc::notify;
    }
    if (slot < 0) {
      kqntc::error << "writeCacheToDisk - Add failed for FID file " << (file ? file->fileName : std::string())
                   << recordLines(entry.key) << kqntc::notify;
      rollbackData(i);
      return false;
    }
    entry.dataSlot = static_cast<unsigned>(slot);
    entry.fileNumber = static_cast<unsigned char>(file->fileNumber);
  }
  if (!openIdFile()) {
    kqntc::error << "writeCacheToDisk - Failed to open ID FID file " << idFileM->fileName << kqntc::notify;
    rollbackData(cacheM.size());
    return false;
  }
  std::vector<std::pair<unsigned, IdRecordKey>> added;
  for (const auto& entry : cacheM) {
    std::ostringstream record;
    detail::LittleEndianWriter writer(record);
    writer.u64(entry->key.personId());
    writer.u64(entry->key.transactionId());
    writer.u8(entry->fileNumber);
    writer.u32(entry->dataSlot);
    writer.u32(entry->checksum);
    const int idSlot = idFileM->file->add(record.str().data(), nullptr);
    IdRecKeyToBlobOffset mapEntry{entry->key, entry->dataSlot, static_cast<unsigned>(std::max(idSlot, 0)),
                                  entry->fileNumber};
    bool inserted = idSlot >= 0;
    if (inserted) {
      try {
        searchIdRecordKey(entry->key, mapEntry, insertS);
      } catch (const kqxcp::Exception& e) {
        kqntc::error << e.getMessage() << kqntc::notify;
        idFileM->file->remove(static_cast<unsigned>(idSlot));
        inserted = false;
      }
    }
    if (!inserted) {
      kqntc::error << "writeCacheToDisk - Add failed for ID FID file " << idFileM->fileName << recordLines(entry->key)
                   << "\n   data FID file index " << static_cast<unsigned>(entry->fileNumber)
                   << "\n   data FID file entry position " << entry->dataSlot << kqntc::notify;
      rollbackIds(added);
      rollbackData(cacheM.size());
      return false;
    }
    added.emplace_back(static_cast<unsigned>(idSlot), entry->key);
  }
  return true;
}

void MultipassFileIO::rollbackIds(const std::vector<std::pair<unsigned, IdRecordKey>>& addedA) {
  for (const auto& [idSlot, key] : addedA) {
    idFileM->file->remove(idSlot);
    IdRecKeyToBlobOffset erased;
    searchIdRecordKey(key, erased, findAndEraseS);
  }
}

void MultipassFileIO::rollbackData(std::size_t countA) {
  for (std::size_t i = 0; i < countA; ++i) {
    const CacheEntry& entry = *cacheM[i];
    FidFileStruct& file = *dataFilesM[entry.fileNumber];
    if (!file.file->remove(entry.dataSlot)) {
      kqntc::error << "writeCacheToDisk - Rollback for add failed for FID file " << file.fileName
                   << recordLines(entry.key) << "\n   FID file position " << entry.dataSlot << kqntc::notify;
    }
  }
}

bool MultipassFileIO::read(const IdRecordKey& keyA, void* bufferA, bool withChecksumA) {
  if (!writeCacheToDisk()) return false;
  IdRecKeyToBlobOffset entry;
  if (!searchIdRecordKey(keyA, entry, findS)) return false;
  wtsys::RWLockGuard guard(storageReadLock());
  openDataFilesIfNeeded();
  unsigned checksum = 0;
  return dataFilesM.at(entry.fileNumber)->file->read(entry.dataSlot, bufferA, withChecksumA, &checksum);
}

bool MultipassFileIO::holds(const IdRecordKey& keyA) {
  IdRecKeyToBlobOffset entry;
  return searchIdRecordKey(keyA, entry, findS);
}

// All or nothing: the id record goes first; when the data entry cannot
// follow, the id record's removal is undone.
bool MultipassFileIO::clear(const IdRecordKey& keyA) {
  // A pending addition of the key is dropped.
  const auto pending = std::remove_if(cacheM.begin(), cacheM.end(), [&](const auto& entryA) { return entryA->key == keyA; });
  cacheM.erase(pending, cacheM.end());
  if (cacheM.empty()) cacheFlushedM = true;
  IdRecKeyToBlobOffset entry;
  if (!searchIdRecordKey(keyA, entry, findS)) return true;
  if (!openIdFile()) {
    kqntc::error << "MultipassFileIO::clear - Open failed for ID FID file " << idFileM->fileName << recordLines(keyA)
                 << kqntc::notify;
    return false;
  }
  if (!idFileM->file->remove(entry.idSlot)) {
    kqntc::error << "MultipassFileIO::clear - Clear failed for ID FID file " << idFileM->fileName
                 << "\n   FID position " << entry.idSlot << kqntc::notify;
    return false;
  }
  if (openDataFilesReporting("MultipassFileIO::clear") && dataFilesM.at(entry.fileNumber)->file->remove(entry.dataSlot)) {
    searchIdRecordKey(keyA, entry, findAndEraseS);
    return true;
  }
  kqntc::error << "MultipassFileIO::clear - Clear failed for \nFID file " << dataFilesM.at(entry.fileNumber)->fileName
               << kqntc::notify;
  if (idFileM->file->rollback(false, entry.idSlot)) return false;
  // The record is gone after all; its data entry is an orphan, which the
  // next reading of the index removes.
  searchIdRecordKey(keyA, entry, findAndEraseS);
  return true;
}

unsigned MultipassFileIO::getMultiFileChecksum() {
  writeCacheToDisk();
  openDataFilesIfNeeded();
  KQuint32 sum = 0;
  for (auto& file : dataFilesM) sum = CFIDFile::checksumAdd(sum, file->file->checksum());
  return sum;
}

void MultipassFileIO::enableCachingForDataFidFiles(bool onA) {
  for (auto& file : dataFilesM) file->file->setBypassCache(!onA);
}

void MultipassFileIO::setFileLimit(long slotsA) {
  for (auto& file : dataFilesM) file->file->setPartCapacity(static_cast<unsigned>(slotsA));
}

long MultipassFileIO::getFileLimit() const { return dataFilesM.empty() ? 0 : dataFilesM[0]->file->slotLimit(); }

void MultipassFileIO::sortVectorIdRecordKeyToOffset() {
  if (sortedByKeyM) return;
  if (!std::is_sorted(mapM.begin(), mapM.end(), offsetKeyLess)) std::sort(mapM.begin(), mapM.end(), offsetKeyLess);
  sortedByKeyM = true;
  sortedByDataPositionM = false;
}

void MultipassFileIO::sortVectorIdRecordKeyToOffsetByDataFidPos() {
  if (sortedByDataPositionM) return;
  // The index is read in data order unless slots were reused.
  if (!std::is_sorted(mapM.begin(), mapM.end(), byDataPosition)) std::sort(mapM.begin(), mapM.end(), byDataPosition);
  sortedByDataPositionM = true;
  sortedByKeyM = false;
}

bool MultipassFileIO::sortVectorIdRecordKeyToOffsetByDataFidPos(unsigned slotA, unsigned char fileNumberA,
                                                                IdRecKeyToBlobOffset& entryA, bool eraseA) {
  sortVectorIdRecordKeyToOffsetByDataFidPos();
  return findDataFidPosInSortedIdRecordKeyToOffsetVector(slotA, fileNumberA, mapM, eraseA, entryA);
}

bool MultipassFileIO::findDataFidPosInSortedIdRecordKeyToOffsetVector(unsigned slotA, unsigned char fileNumberA,
                                                                     std::vector<IdRecKeyToBlobOffset>& mapA,
                                                                     bool eraseA, IdRecKeyToBlobOffset& entryA) {
  std::size_t hint = 0;
  return findDataFidPosInSortedIdRecordKeyToOffsetVector(slotA, fileNumberA, mapA, eraseA, entryA, hint);
}

bool MultipassFileIO::findDataFidPosInSortedIdRecordKeyToOffsetVector(unsigned slotA, unsigned char fileNumberA,
                                                                     std::vector<IdRecKeyToBlobOffset>& mapA,
                                                                     bool eraseA, IdRecKeyToBlobOffset& entryA,
                                                                     std::size_t& hintA) {
  IdRecKeyToBlobOffset probe;
  probe.dataSlot = slotA;
  probe.fileNumber = fileNumberA;
  const auto found = lowerBoundFrom(mapA, probe, byDataPosition, hintA);
  if (found == mapA.end() || found->dataSlot != slotA || found->fileNumber != fileNumberA) return false;
  entryA = *found;
  if (eraseA) mapA.erase(found);
  return true;
}

bool MultipassFileIO::searchIdRecordKey(const IdRecordKey& keyA, IdRecKeyToBlobOffset& entryA,
                                        SearchActivity activityA) {
  sortVectorIdRecordKeyToOffset();
  IdRecKeyToBlobOffset probe;
  probe.key = keyA;
  const auto found = lowerBoundFrom(mapM, probe, offsetKeyLess, keyHintM);
  if (found != mapM.end() && found->key == keyA) {
    if (activityA == insertS) {
      kqxcp::throwError(
          "Consistency check failed: id search already exist in cache personId : " + std::to_string(keyA.personId()) +
              ", transactionId : " + std::to_string(keyA.transactionId()) + "\n",
          revisionC);
    }
    entryA = *found;
    if (activityA == findAndEraseS) mapM.erase(found);
    return true;
  }
  if (activityA == insertS) {
    entryA.key = keyA;
    mapM.insert(found, entryA);
  }
  return false;
}

bool MultipassFileIO::searchPid(const KQuint64& personIdA, std::vector<IdRecKeyToBlobOffset>& foundA, bool eraseA) {
  sortVectorIdRecordKeyToOffset();
  const auto first = std::lower_bound(mapM.begin(), mapM.end(), personIdA,
                                      [](const IdRecKeyToBlobOffset& eA, KQuint64 pA) { return eA.key.personId() < pA; });
  auto last = first;
  while (last != mapM.end() && last->key.personId() == personIdA) ++last;
  if (first == last) return false;
  foundA.insert(foundA.end(), first, last);
  if (eraseA) mapM.erase(first, last);
  return true;
}

void MultipassFileIO::dumpBinary(std::ostream& outA) const {
  detail::LittleEndianWriter writer(outA);
  writer.text("MFBD");
  writer.u32(static_cast<KQuint32>(mapM.size()));
  for (const auto& entry : mapM) {
    writer.u64(entry.key.personId());
    writer.u64(entry.key.transactionId());
    writer.u32(dataFilesM.at(entry.fileNumber)->entrySize);
  }
}

void MultipassFileIO::dumpShortBinary(std::ostream& outA) const {
  detail::LittleEndianWriter writer(outA);
  writer.text("MFSD");
  writer.u32(static_cast<KQuint32>(mapM.size()));
  for (const auto& entry : mapM) {
    writer.u32(static_cast<KQuint32>(entry.key.transactionId()));
    writer.u32(dataFilesM.at(entry.fileNumber)->entrySize);
  }
}

void MultipassFileIO::readTemplateBlocksFromFidFileBlock(std::istringstream& entryA,
                                                         std::vector<BioMetricTriple>& triplesA,
                                                         std::vector<TemplateBlockImp*>& blocksA,
                                                         std::vector<KQuint128>& sampleIdsA) {
  blocksA.clear();
  sampleIdsA.clear();
  triplesA.clear();
  try {
    detail::LittleEndianReader reader(entryA);
    const KQuint32 count = reader.u32();
    // A block takes at least its 36-byte header.
    if (count > entryA.view().size() / 36 + 1) {
      kqxcp::throwError("invalid block count " + std::to_string(count), revisionC);
    }
    blocksA.assign(count, nullptr);
    sampleIdsA.assign(count, KQuint128());
    triplesA.reserve(count);
    for (KQuint32 i = 0; i < count; ++i) {
      BioMetricTriple triple;
      triple.modality = static_cast<Modality>(reader.u32());
      triple.instance = static_cast<Instance>(reader.u32());
      triple.algorithm = static_cast<Algorithm>(reader.u32());
      const KQuint64 low = reader.u64();
      const KQuint64 high = reader.u64();
      triplesA.push_back(triple);
      if (static_cast<unsigned>(triple.algorithm) == noBlockAlgorithmC) {
        if (kqutl::CorvanaInformation::debugLevelS > 1) {
          kqntc::debug << "Failed to reload Template Block : " << Types::bioTriple2Text(triple) << "in " << __FILE__
                       << ", " << __LINE__ << kqntc::notify;
        }
        continue;
      }
      std::unique_ptr<TemplateBlockImp> block(TemplateBlockImp::createTemplateBlock(triple.algorithm));
      block->read(entryA);
      blocksA[i] = block.release();
      sampleIdsA[i] = KQuint128(high, low);
    }
  } catch (...) {
    for (TemplateBlockImp* block : blocksA) delete block;
    blocksA.clear();
    sampleIdsA.clear();
    triplesA.clear();
    throw;
  }
}

}  // namespace wtidy
