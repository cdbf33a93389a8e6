/*
 * Checks the id FID file and the data FID files against each other and rebuilds the in-memory
 * index from them. One pass over the id file yields a checksum of the id records and, per data
 * file, a sum of the checksums those records hold for their data entries. The fast check and the
 * index reading compare these sums with the ones the files store; the intensive check reads the
 * data entries themselves. Reading the index splits the id records into mapM and
 * unknownIdRecordsM, and the repair of data files and the removal of unknown records rely on that
 * split.
 */
#include "DumpLines.h"
#include "FrameworkError.h"
#include "PagePopulator.h"
#include "ParsedBlocks.h"
#include "platform/common/ByteOrder.h"
#include "core/Notification.h"
#include "framework/FIDFile.h"
#include "framework/MultipassFileIO.h"
#include "framework/TemplateBlockImp.h"
#include "framework/UniqueMetadataContainer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

KQuint32 storageCheckWordAt(const unsigned char* bytesA) {
  return platform::bytes::readU32(bytesA);
}

// The first word is the low half: words 1 and 2 give 1 + 2 * 2^32 = 8589934594. The cast before
// the shift matters, since a 32-bit value cannot be shifted by 32.
KQuint64 longAt(const unsigned char* bytesA) {
  return static_cast<KQuint64>(storageCheckWordAt(bytesA)) | static_cast<KQuint64>(storageCheckWordAt(bytesA + 4)) << 32;
}

// The indent goes before the second and third line but not the first, which the caller places
// itself. The status comes from CFIDFile::checksumEqual, so the report judges equality by the same
// test as the repair does.
std::string checksumLines(KQuint32 storedA, KQuint32 calculatedA, const char* indentA) {
  return std::string("<checksum inFile=\"") + std::to_string(storedA) + "\"\n" + indentA + "calculated=\"" +
         std::to_string(calculatedA) + "\"\n" + indentA +
         (CFIDFile::checksumEqual(calculatedA, storedA) ? "status=\"valid\"/>\n" : "status=\"invalid\"/>\n");
}

template <typename Map, typename Key>
void count(Map& mapA, const Key& keyA) {
  // A key not yet in the map starts from zero, so its first count leaves 1.
  ++mapA[keyA];
}

bool sameTriple(const wtidy::BioMetricTriple& aA, const wtidy::BioMetricTriple& bA) {
  return aA.modality == bA.modality && aA.instance == bA.instance && aA.algorithm == bA.algorithm;
}

std::string invalidEntryLines(int indexA, KQuint32 storedA, KQuint32 computedA) {
  return "     <entry" + std::to_string(indexA) + ">\n          " +
         checksumLines(storedA, computedA, "                    ") + "</entry" + std::to_string(indexA) + ">\n";
}

// Counts one record's triples and marks them in its transaction's presence
// mask (bit i for the i-th checked triple); a triple not checked throws.
void tallyTriples(const std::vector<wtidy::BioMetricTriple>& triplesA, const std::string& fileNameA,
                  wtidy::validationNonBiometricInfo& infoA, KQuint128& maskA) {
  using wtidy::Types;
  for (const wtidy::BioMetricTriple& triple : triplesA) {
    // The position found here becomes the bit number, so the order of infoA.triples must not
    // change while masks built from it are in use.
    const auto found = std::find_if(infoA.triples.begin(), infoA.triples.end(),
                                    [&](const wtidy::BioMetricTriple& tA) { return sameTriple(tA, triple); });
    // The throw comes before this triple is counted, but the triples handled earlier keep their
    // counts in infoA.
    if (found == infoA.triples.end()) {
      kqxcp::throwError("checkStatusIntensive - invalid modality in an fid file\nFid file " + fileNameA +
                            "\nModality " + Types::modality2Text(triple.modality) + "\nInstance " +
                            Types::instance2Text(triple.instance) + "\nAlgorithm " +
                            Types::algorithm2Text(triple.algorithm) + "\n",
                        revisionC, kqxcp::knownAs("wtidy::MultipassFileIO::checkStatusIntensive"));
    }
    // Position 3 sets bit 3 of low (value 8); position 70 sets bit 70 - 64 = 6 of high (value 64).
    // A triple that occurs twice leaves the mask as it is but is counted twice.
    const auto bit = static_cast<unsigned>(found - infoA.triples.begin());
    if (bit < 64) {
      maskA.low |= KQuint64{1} << bit;
    } else {
      maskA.high |= KQuint64{1} << (bit - 64);
    }
    count(infoA.recordsPerModality, triple.modality);
    count(infoA.recordsPerInstance[triple.modality], triple.instance);
    count(infoA.recordsPerAlgorithm[triple.modality][triple.instance], triple.algorithm);
  }
}

}  // namespace

namespace wtidy {

// Walks the id file once, decodes each record, adds up the checksums and hands the record to
// visitA. Bytes 0 to 15 hold the two key words, byte 16 the data file number, bytes 17 to 20 the
// data slot and bytes 21 to 24 the checksum of the data entry. If visitA throws, the scan ends
// with partial sums.
void MultipassFileIO::scanIdFile(const std::function<void(const IdRecKeyToBlobOffset&)>& visitA,
                                 std::vector<KQuint32>& dataChecksumsA, KQuint32& idSumA) {
  // Makes one sum per element of dataFilesM as it stands now; callers index the result by file
  // number.
  dataChecksumsA.assign(dataFilesM.size(), 0);
  idSumA = 0;
  auto iterator = idFileM->file->iterator();
  unsigned char record[idRecordSizeC];
  while (iterator->next(record)) {
    IdRecKeyToBlobOffset entry;
    entry.key = IdRecordKey(longAt(record), longAt(record + 8));
    entry.fileNumber = record[16];
    entry.dataSlot = storageCheckWordAt(record + 17);
    // The id slot is not part of the record: it is the position at which the iterator found it.
    entry.idSlot = static_cast<unsigned>(iterator->index());
    idSumA = CFIDFile::checksumAdd(idSumA, iterator->entryChecksum());
    // A record naming a file number beyond the sums still counts in idSumA and is still visited,
    // so a visitor that indexes dataFilesM must test the number itself.
    if (entry.fileNumber < dataChecksumsA.size()) {
      dataChecksumsA[entry.fileNumber] = CFIDFile::checksumAdd(dataChecksumsA[entry.fileNumber], storageCheckWordAt(record + 21));
    }
    visitA(entry);
  }
}

// Compares sums without reading a data entry: the data checksums held in the id records must add
// up to the checksum the data file stores. A changed data entry whose two checksums were left
// alone thus shows up in checkStatusIntensive but not here.
void MultipassFileIO::checkStatusFast(std::string& reportA, validationNonBiometricInfo* infoA) {
  writeCacheToDisk();
  // Without an id file there is nothing to compare with, so the report is just the error element
  // and infoA stays untouched.
  if (!openIdFile()) {
    reportA = "<error     reason=\"cannot open Id FID file\"\n           filePath=\"" + detail::xmlAttributeValue(idFileM->fileName) + "\"/>\n";
    return;
  }
  const KQuint32 stored = idFileM->file->checksum();
  std::vector<KQuint32> computed;
  KQuint32 idSum = 0;
  // The visitor does nothing, as the sums are all that is needed here.
  scanIdFile([](const IdRecKeyToBlobOffset&) {}, computed, idSum);
  std::string text = "<idFile path=\"" + detail::xmlAttributeValue(idFileM->fileName) + "\">\n     " + checksumLines(stored, idSum, "               ") +
                     "</idFile>\n";
  openDataFilesIfNeeded();
  for (auto& file : dataFilesM) {
    const std::string k = std::to_string(file->fileNumber);
    const KQuint32 fileChecksum = file->file->checksum();
    text += "<dataFile" + k + " path=\"" + detail::xmlAttributeValue(file->fileName) + "\">\n     " +
            checksumLines(fileChecksum, computed[file->fileNumber], "               ") + "</dataFile" + k + ">\n";
    if (infoA != nullptr) {
      // Picks the map by the verdict and counts the file there under its name; repeated checks
      // with the same infoA add up.
      auto& counts = CFIDFile::checksumEqual(computed[file->fileNumber], fileChecksum) ? infoA->consistentDataFiles
                                                                                       : infoA->inconsistentDataFiles;
      ++counts[file->fileName];
    }
  }
  reportA = text;
}

// Reads the data entries and recomputes their checksums. With infoA it also parses the intact
// ones, tallies their triples and notes per transaction which of the checked triples occur. An
// entry with a bad checksum goes into the report, whereas a triple outside infoA->triples ends the
// check with an exception and leaves reportA unset.
void MultipassFileIO::checkStatusIntensive(std::string& reportA, validationNonBiometricInfo* infoA) {
  writeCacheToDisk();
  // Each checked triple needs its own bit in the presence mask, so too long a list is refused
  // before a data file is read.
  if (infoA != nullptr && infoA->triples.size() > maxTriplesC) {
    kqxcp::throwError("checkStatusIntensive - at most " + std::to_string(maxTriplesC) +
                          " triples can be checked, not " + std::to_string(infoA->triples.size()),
                      revisionC);
  }
  openDataFilesIfNeeded();
  // The lookup in the loop below searches mapM by data position and needs it in that order.
  sortVectorIdRecordKeyToOffsetByDataFidPos();
  std::map<KQuint64, KQuint128> presence;  // by transaction id
  std::string text;
  for (auto& file : dataFilesM) {
    const std::string k = std::to_string(file->fileNumber);
    text += "<dataFile" + k + " path=\"" + detail::xmlAttributeValue(file->fileName) + "\">\n";
    unsigned valid = 0;
    unsigned invalid = 0;
    std::vector<unsigned char> buffer(file->entrySize);
    auto iterator = file->file->iterator();
    while (iterator->next(buffer.data())) {
      IdRecKeyToBlobOffset entry;
      // Entries that mapM does not name are skipped and count neither as valid nor as invalid.
      if (!findDataFidPosInSortedIdRecordKeyToOffsetVector(static_cast<unsigned>(iterator->index()),
                                                            static_cast<unsigned char>(file->fileNumber), mapM, false,
                                                            entry)) {
        continue;
      }
      KQuint32 computed = 0;
      // A failing entry must not reach the parser, so it is reported and left here.
      if (!CFIDFile::verifyEntryChecksum(buffer.data(), buffer.size(), computed, iterator->entryChecksum())) {
        text += invalidEntryLines(iterator->index(), iterator->entryChecksum(), computed);
        ++invalid;
        continue;
      }
      ++valid;
      if (infoA == nullptr) continue;
      // Declared inside the loop so that the blocks of one entry are deleted before the next is
      // read, also when the tally throws.
      detail::ParsedBlocks parsed;
      std::istringstream stream(std::string(buffer.begin(), buffer.end()));
      readTemplateBlocksFromFidFileBlock(stream, parsed.triples, parsed.blocks, parsed.sampleIds);
      // The first record of a transaction creates an empty mask; its further records, from this or
      // another data file, set bits in the same one.
      tallyTriples(parsed.triples, file->fileName, *infoA, presence[entry.key.transactionId()]);
    }
    text += "     <status validCount=\"" + std::to_string(valid) + "\"\n             invalidCount=\"" +
            std::to_string(invalid) + "\"/>\n</dataFile" + k + ">\n";
    if (infoA != nullptr) {
      infoA->corruptDataRecords += invalid;
      infoA->goodDataRecords += valid;
    }
  }
  if (infoA != nullptr) {
    // The bins are rebuilt by each call, while the record counts above add up. Masks 3, 3 and 1 of
    // three transactions give bin 3 the count 2 and bin 1 the count 1.
    infoA->existenceBins.clear();
    for (const auto& [transaction, mask] : presence) ++infoA->existenceBins[mask];
  }
  reportA = text;
}

// Rebuilds mapM from the id file. Records with metadata enter the index, the others go to
// unknownIdRecordsM for removeRecordsUnknownToMetadata. Then the id checksum must hold, and data
// files whose checksum differs are repaired. Each failure throws, and mapM may by then be partly
// or wholly filled.
void MultipassFileIO::readIdRecKeyToBlobOffsetMap(const std::string&, UniqueMetadataContainer& metadataA) {
  writeCacheToDisk();
  if (!openIdFile()) {
    kqxcp::throwError(
        "Failed to recover gallery, " + std::string(idFileM->file->openFailure()) + " : " + idFileM->fileName,
        revisionC);
  }
  mapM.clear();
  // The new index comes in id file order, so neither sort order may be taken as given.
  sortedByKeyM = sortedByDataPositionM = false;
  metadataContainerM = &metadataA;
  unknownIdRecordsM.clear();
  // The index mostly takes every id record: its room is faulted in on a
  // helper thread, far ahead of the scan that fills it.
  mapM.reserve(idFileM->file->usedCount());
  wtcva::PagePopulator populator;
  const auto room = reinterpret_cast<std::uintptr_t>(mapM.data());
  // If no helper could be started, the same room is faulted in on this thread.
  if (!populator.start({{room, room + mapM.capacity() * sizeof(IdRecKeyToBlobOffset)}})) {
    wtcva::populateElements(mapM, 0, mapM.capacity());
  }
  std::vector<KQuint32> computed;
  KQuint32 idSum = 0;
  scanIdFile([&](const IdRecKeyToBlobOffset& entry) {
    if (metadataA.getMetaDataByIdRecordKey(entry.key) != nullptr) {
      // Tested before the record enters mapM, since the number serves as an index into dataFilesM.
      // Records without metadata are not tested here.
      if (entry.fileNumber >= dataFilesM.size()) {
        kqxcp::throwError("Failed to recover gallery, the record of person " + std::to_string(entry.key.personId()) +
                              " at ID FID position " + std::to_string(entry.idSlot) + " names data FID file index " +
                              std::to_string(entry.fileNumber) + " of " + std::to_string(dataFilesM.size()) +
                              " in file : " + idFileM->fileName,
                          revisionC);
      }
      // Growing beyond the room moves the index away from the helper.
      if (mapM.size() == mapM.capacity()) populator.stop();
      mapM.push_back(entry);
    } else {
      unknownIdRecordsM.push_back(entry);
    }
  }, computed, idSum);
  // The helper must have ended before later code may move or free the index storage. On an
  // exception the destructor of populator does the same.
  populator.stop();
  const KQuint32 stored = idFileM->file->checksum();
  // The id file is checked first because the sums in computed come from its records: with a
  // damaged id file they would prove nothing about the data files.
  if (!CFIDFile::checksumEqual(idSum, stored)) {
    kqxcp::throwError("idMapFidFilePtrM fails checksum test for file:" + idFileM->fileName +
                          ", dataSize : 25, calcChecksum : " + std::to_string(idSum) +
                          ", storedChecksum : " + std::to_string(stored),
                      revisionC);
  }
  openDataFilesIfNeeded();
  repairDataFilesFailing(computed);
}

// Repairs the data files whose stored checksum differs from the sum over the id records, and
// throws if a difference remains.
void MultipassFileIO::repairDataFilesFailing(const std::vector<KQuint32>& computedA) {
  // The records by data position are needed only to repair a data file.
  std::vector<IdRecKeyToBlobOffset> idRecords;
  for (auto& file : dataFilesM) {
    if (CFIDFile::checksumEqual(file->file->checksum(), computedA[file->fileNumber])) continue;
    if (idRecords.empty()) {
      // Records unknown to the metadata belong in the list too: their data entries are named by an
      // id record and are part of computedA, so without them the repair would take these entries
      // for orphans.
      idRecords = mapM;
      idRecords.insert(idRecords.end(), unknownIdRecordsM.begin(), unknownIdRecordsM.end());
      std::sort(idRecords.begin(), idRecords.end(), byDataPosition);
    }
    repairDataFile(*file, idRecords);
    // Reads the stored checksum again, as the repair may have changed it; computedA still holds,
    // since the id records were not touched.
    if (!CFIDFile::checksumEqual(file->file->checksum(), computedA[file->fileNumber])) {
      kqxcp::throwError("dataFidFilePtrVecM at index:" + std::to_string(file->fileNumber) +
                            " fails checksum entry test for file:" + file->fileName +
                            ", dataSize : " + std::to_string(file->entrySize) +
                            ", calcChecksum : " + std::to_string(computedA[file->fileNumber]) +
                            ", storedChecksum : " + std::to_string(file->file->checksum()),
                        revisionC, kqxcp::knownAs("wtidy::MultipassFileIO::readIdRecKeyToBlobOffsetMap"));
    }
  }
}

// Returns how many id records were removed. A data entry that could not be removed is logged but
// does not lower the count.
unsigned MultipassFileIO::removeRecordsUnknownToMetadata() {
  unsigned removed = 0;
  // The id record goes first: a data entry left by a crash in between is
  // an orphan, which the next reading of the index removes.
  for (const IdRecKeyToBlobOffset& entry : unknownIdRecordsM) {
    if (!idFileM->file->remove(entry.idSlot)) {
      kqntc::error << "removeRecordsUnknownToMetadata - Clear failed for ID FID file " << idFileM->fileName
                   << "\n   FID position " << entry.idSlot << kqntc::notify;
      // While the id record stands, its data entry must stay as well, or the record would name an
      // empty slot.
      continue;
    }
    ++removed;
    // Unknown records were set aside without a test of their file number, so it is tested here
    // before use.
    if (entry.fileNumber < dataFilesM.size() && !dataFilesM[entry.fileNumber]->file->remove(entry.dataSlot)) {
      kqntc::error << "removeRecordsUnknownToMetadata - Clear failed for FID file "
                   << dataFilesM[entry.fileNumber]->fileName << "\n   FID position " << entry.dataSlot << kqntc::notify;
    }
  }
  // Records whose removal failed are dropped from the list too; reading the index again collects
  // them anew.
  unknownIdRecordsM.clear();
  return removed;
}

// Removes the data entries that no id record names (the additions of a
// batch that ended before its id records were written).
void MultipassFileIO::repairDataFile(FidFileStruct& fileA, const std::vector<IdRecKeyToBlobOffset>& idRecordsA) {
  // The lookup works on a copy, so the caller's sorted list serves the next data file unchanged.
  std::vector<IdRecKeyToBlobOffset> named = idRecordsA;
  // Passes repeat until one of them rolls nothing back.
  for (bool removed = true; removed;) {
    removed = false;
    // Slots are collected first and rolled back after the pass, so the file does not change under
    // the iterator.
    std::vector<unsigned> orphans;
    std::vector<unsigned char> buffer(fileA.entrySize);
    auto iterator = fileA.file->iterator();
    while (iterator->next(buffer.data())) {
      IdRecKeyToBlobOffset entry;
      if (!findDataFidPosInSortedIdRecordKeyToOffsetVector(static_cast<unsigned>(iterator->index()),
                                                            static_cast<unsigned char>(fileA.fileNumber), named, false,
                                                            entry)) {
        orphans.push_back(static_cast<unsigned>(iterator->index()));
      }
    }
    // The call stands left of the || so that it runs for each orphan; the other way round, the
    // first success would skip the rest.
    for (unsigned slot : orphans) removed = fileA.file->rollback(true, slot) || removed;
  }
}

}  // namespace wtidy
