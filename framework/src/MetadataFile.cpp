#include "framework/UniqueMetadataContainer.h"

#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "core/FilePath.h"
#include "core/Notification.h"
#include "framework/FIDFile.h"
#include "framework/IdentityMetadata.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr unsigned recordsPerGrowthC = 1000;
constexpr std::size_t recoverReserveLimitC = std::size_t(1) << 24;
constexpr KQuint32 allOnesC = 0xFFFFFFFFu;

void putBytes(unsigned char*& outA, KQuint64 valueA, int bytesA) {
  for (int i = 0; i < bytesA; ++i) *outA++ = static_cast<unsigned char>(valueA >> (8 * i));
}

KQuint64 getBytes(const unsigned char*& inA, int bytesA) {
  KQuint64 value = 0;
  for (int i = 0; i < bytesA; ++i) value |= static_cast<KQuint64>(*inA++) << (8 * i);
  return value;
}

int configuredInt(const char* keyA) { return kqutl::CorvanaInformation::getIntFromConfigFile("MAX_TEMPLATE_SIZE", keyA); }
}  // namespace

namespace wtidy {

KQuint32 UniqueMetadataContainer::recordDataSize() const {
  return static_cast<KQuint32>(configuredInt("QueryLanguage")) + static_cast<KQuint32>(configuredInt("StringIdentifierData"));
}

std::size_t UniqueMetadataContainer::serialisedSize() const {
  return 22 + 4 * static_cast<std::size_t>(QueryLanguage::attributeSize()) + sidSize();
}

void UniqueMetadataContainer::checkRecordFits(KQuint32 dataSizeA, const char* functionA) const {
  if (QueryLanguage::instanceCount() == 0 && QueryLanguage::attributeSize() == 0) QueryLanguage probe;
  if (serialisedSize() <= dataSizeA) return;
  kqxcp::throwError("a metaData record of " + std::to_string(serialisedSize()) + " bytes (" +
                        std::to_string(QueryLanguage::attributeSize()) + " query attributes, StringIdentifierData " +
                        std::to_string(sidSize()) +
                        ") does not fit the configured QL_MAX+SID_MAX Size : " + std::to_string(dataSizeA) +
                        "; lower the attribute count with cvbSetQueryLanguageSize or raise QueryLanguage or "
                        "StringIdentifierData of block MAX_TEMPLATE_SIZE",
                    revisionC, kqxcp::knownAs(functionA));
}

std::string UniqueMetadataContainer::metaDataFilePath() const { return folderM + "/metaData.dat"; }

std::string UniqueMetadataContainer::cannotOpenText() const {
  return "Cannot open MultipassFileIO file : " + metaDataFilePath() + (fileCreatedM ? "" : ", Not created!");
}

void UniqueMetadataContainer::setFidFileFolder(const std::string& folderA, bool storeA) {
  folderM = folderA;
  storeM = storeA;
}

void UniqueMetadataContainer::createFidFile() {
  if (fileCreatedM || !storeM) return;
  kqutl::FilePath::mkdir(folderM);
  createFidFileInternal();
}

void UniqueMetadataContainer::createFidFileInternal() {
  if (!storeM || fileCreatedM) return;
  dataSizeM = recordDataSize();
  const std::string path = metaDataFilePath();
  if (!folderM.empty() && dataSizeM != 0) {
    checkRecordFits(dataSizeM, "wtidy::UniqueMetadataContainer::createFidFileInternal");
    kqutl::FilePath::mkdir(folderM);
    if (CMultiPartFIDFile::create(path.c_str(), dataSizeM, recordsPerGrowthC, false)) {
      fileCreatedM = true;
      return;
    }
  }
  kqxcp::throwError("Cannot create MultipassFileIO file : " + path + ", dataSize : " + std::to_string(dataSizeM),
                    revisionC);
}

KQuint32 UniqueMetadataContainer::commitIdRecordKey(IdentityMetadata* recordA) {
  if (!storeM || recordA == nullptr) return 0;
  if (recordA->filePosition() == -1) recordA->setFilePosition(writeOneElememt(recordA));
  return static_cast<KQuint32>(recordA->filePosition());
}

int UniqueMetadataContainer::writeOneElememt(IdentityMetadata* recordA) {
  if (!storeM) return 0;
  if (dataSizeM == 0) dataSizeM = recordDataSize();
  const std::size_t length = serialisedSize();
  if (length > dataSizeM) {
    kqntc::error << "QueryLanguage/StringIdentifer Data size is greater than configured QL_MAX+SID_MAX Size : "
                 << length << " > " << dataSizeM << kqntc::notify;
    return -1;
  }
  std::vector<unsigned char> buffer(dataSizeM, 0);
  unsigned char* out = buffer.data();
  putBytes(out, recordA->key().personId(), 8);
  putBytes(out, recordA->key().transactionId(), 8);
  const KQuint32* words = recordA->queryLanguage().attributes();
  for (KQuint32 i = 0; i <= QueryLanguage::attributeSize(); ++i) putBytes(out, words[i], 4);
  if (recordA->sId() != nullptr) std::memcpy(out, recordA->sId(), sidSize());
  out += sidSize();
  putBytes(out, sidSize() & 0xFFFF, 2);

  kqutl::FilePath::mkdir(folderM);
  if (!fileM->openParts(metaDataFilePath().c_str())) {
    kqntc::error << cannotOpenText() << kqntc::notify;
    return -1;
  }
  const int position = fileM->add(buffer.data(), nullptr);
  fileM->close();
  return position;
}

void UniqueMetadataContainer::readOneElememt(const unsigned char* dataA, IdentityMetadata& recordA, char* sIdA) {
  recordA.init(this);
  const unsigned char* in = dataA;
  const KQuint64 personId = getBytes(in, 8);
  const KQuint64 transactionId = getBytes(in, 8);
  recordA.setKey(IdRecordKey(personId, transactionId));
  // The words on the stack unless there are unusually many.
  constexpr std::size_t wordsOnStackC = 64;
  const std::size_t count = static_cast<std::size_t>(QueryLanguage::attributeSize()) + 1;
  KQuint32 wordsOnStack[wordsOnStackC];
  std::vector<KQuint32> wordsOnHeap(count > wordsOnStackC ? count : 0);
  KQuint32* words = count > wordsOnStackC ? wordsOnHeap.data() : wordsOnStack;
  bool allOnes = true;
  for (std::size_t i = 0; i < count; ++i) {
    words[i] = static_cast<KQuint32>(getBytes(in, 4));
    allOnes = allOnes && words[i] == allOnesC;
  }
  if (!allOnes) recordA.queryLanguage().setAttributes(words[0], words + 1);
  std::memcpy(sIdA, in, sidSize());
  recordA.setSIdKeptByContainer(sIdA);
}

std::size_t UniqueMetadataContainer::recoverData() {
  if (!storeM) return 0;
  dataSizeM = recordDataSize();
  const std::string path = metaDataFilePath();
  if (!fileM->openParts(path.c_str())) {
    // Only a missing file means an empty gallery; a damaged one must not be
    // taken for missing (the next createFidFile would replace it).
    if (kqutl::FilePath::exists(path.c_str())) {
      kqxcp::throwError("metaData file " + path + " exists but cannot be opened as a gallery file", revisionC);
    }
    return 0;
  }
  fileCreatedM = true;
  try {
    checkRecordFits(dataSizeM, "wtidy::UniqueMetadataContainer::recoverData");
    if (fileM->slotSize() != dataSizeM + 8) {
      kqxcp::throwError("metaData file " + path + " has slots of " + std::to_string(fileM->slotSize()) +
                            " bytes, the configuration gives " + std::to_string(dataSizeM + 8),
                        revisionC);
    }
  } catch (...) {
    fileM->close();
    throw;
  }
  // As many as the file has entries: its headers are checked against the
  // file sizes, and the bound keeps a damaged count from asking for absurd
  // memory.
  reserveLoaded(static_cast<std::size_t>(std::min<KQuint64>(fileM->usedCountOfParts(), recoverReserveLimitC)));
  std::vector<unsigned char> buffer(dataSizeM);
  KQuint32 calculated = 0;
  const auto iterator = fileM->iterator();
  try {
    while (iterator->next(buffer.data())) {
      char* sId = nullptr;
      IdentityMetadata* record = newLoadedRecord(sId);
      readOneElememt(buffer.data(), *record, sId);
      record->setFilePosition(iterator->index());
      if (record->key().transactionId() > maxTransactionIdM) maxTransactionIdM = record->key().transactionId();
      appendLoaded(record);
      // The entry's bytes as read, so that a changed byte fails the test below.
      calculated = CFIDFile::checksumAdd(calculated, CFIDFile::entryChecksum(buffer.data(), buffer.size()));
    }
  } catch (...) {
    endLoading();
    throw;
  }
  endLoading();
  const KQuint32 stored = fileM->checksum();
  const KQuint32 slotSize = fileM->slotSize();
  fileM->close();
  if (!CFIDFile::checksumEqual(calculated, stored)) {
    kqxcp::throwError(
        "metaData file checksum fails checksum test for file:" + path + ", dataSize : " + std::to_string(slotSize - 4) +
            ", calcChecksum : " + std::to_string(calculated) + ", storedChecksum : " + std::to_string(stored),
        revisionC);
  }
  return size();
}

KQuint32 UniqueMetadataContainer::getMetaDataFileChecksum() {
  if (!fileM->openParts(metaDataFilePath().c_str())) {
    kqxcp::throwError(cannotOpenText(), revisionC);
  }
  const KQuint32 checksum = fileM->checksum();
  fileM->close();
  return checksum;
}

bool UniqueMetadataContainer::removeIdRecordKey(const IdRecordKey& keyA) {
  IdentityMetadata* record = searchForExisingIdRecordKey(keyA, nullptr, nullptr, 0, find, nullptr, false);
  if (record == nullptr) return false;
  bool result = true;
  if (storeM && record->filePosition() != -1) {
    if (!fileM->openParts(metaDataFilePath().c_str())) {
      kqntc::error << "removeIdRecordKey - unable to open the metadata file" << "\n" << metaDataFilePath()
                   << kqntc::notify;
      result = false;
    } else {
      if (!fileM->remove(static_cast<unsigned>(record->filePosition()))) {
        kqntc::error << "removeIdRecordKey - Clear failed for a metadata entry" << "\n"
                     << "FID position " << record->filePosition() << kqntc::notify;
        result = false;
      }
      fileM->close();
    }
  }
  if (result) {
    IdentityMetadata* removed = removeIdRecordKeyFromMemory(keyA);
    if (removed != nullptr) removed->setFilePosition(-1);
  }
  return result;
}

}  // namespace wtidy
