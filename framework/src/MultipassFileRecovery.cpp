#include "FrameworkError.h"
#include "ParsedBlocks.h"
#include "StoredEntryView.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/FIDFile.h"
#include "framework/IdentityMetadata.h"
#include "framework/MultipassFileIO.h"
#include "framework/ReloadStagesStruct.h"
#include "framework/StoredGalleryPart.h"
#include "framework/TemplateBlockReader.h"
#include "framework/TemplateMatcherMultipass_Stage.h"
#include "framework/Types.h"
#include "framework/UniqueMetadataContainer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <memory>
#include <sstream>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr unsigned maxUnconfiguredReportsC = 10;
constexpr unsigned blockCountBinsC = 20;
std::atomic<unsigned> unconfiguredReportsS{0};

struct LoggingSettings {
  bool enableAnalysis;
  int minIndex;
  int maxIndex;
  int intensityLevel;
};

LoggingSettings readLoggingSettings() {
  using kqutl::CorvanaInformation;
  LoggingSettings settings{CorvanaInformation::getBoolFromConfigFile("FID_DATA_LOGGING", "enableAnalysis"),
                           CorvanaInformation::getIntFromConfigFile("FID_DATA_LOGGING", "minIndex"),
                           CorvanaInformation::getIntFromConfigFile("FID_DATA_LOGGING", "maxIndex"),
                           CorvanaInformation::getIntFromConfigFile("FID_DATA_LOGGING", "intensityLevel")};
  if (settings.maxIndex == -1) settings.maxIndex = INT_MAX;
  return settings;
}

// The statistics of the analysis mode: records per block count and blocks per instance.
class EntryAnalysis {
public:
  explicit EntryAnalysis(const LoggingSettings& settingsA) : settingsM(settingsA) {
    for (unsigned instance = 100; instance <= 110; ++instance) blocksPerInstanceM[instance] = 0;
    blocksPerInstanceM[0] = 0;
    kqntc::debug << "#########################\nFID FILE LOGGING ENABLED : " << settingsM.minIndex << " - "
                 << settingsM.maxIndex << kqntc::notify;
  }

  void record(const wtidy::IdRecordKey& keyA, const wtidy::detail::ParsedBlocks& parsedA) {
    ++countM;
    const auto blocks = static_cast<unsigned>(parsedA.triples.size());
    if (static_cast<unsigned>(settingsM.minIndex) < countM && countM < static_cast<unsigned>(settingsM.maxIndex)) {
      if (settingsM.intensityLevel > 1) {
        kqntc::debug << "Index : " << countM << ", nFinger : " << blocks << ", personId:" << keyA.personId()
                     << ", transactionId:" << keyA.transactionId();
      }
      kqntc::debug << " , [";
      for (unsigned i = 0; i < blocks; ++i) {
        if (settingsM.intensityLevel > 3) {
          const wtidy::TemplateBlockImp* block = parsedA.blocks[i];
          kqntc::debug << wtidy::Types::bioTriple2Text(parsedA.triples[i])
                       << ", datasize=" << (block != nullptr ? block->gallerySize() : 0u)
                       << ", sampleIDH=" << parsedA.sampleIds[i].high << ", sampleIDL=" << parsedA.sampleIds[i].low
                       << ",";
        }
        ++blocksPerInstanceM[static_cast<unsigned>(parsedA.triples[i].instance)];
      }
      kqntc::debug << " ] \n";
      if (blocks < blockCountBinsC) ++recordsPerBlockCountM[blocks];
    }
  }

  void writeSummary() const {
    kqntc::debug << "# FINGERS PER IDRECORD ########################\n# Number of Fingers = count \n";
    for (unsigned i = 0; i < blockCountBinsC; ++i) kqntc::debug << i << "=" << recordsPerBlockCountM[i] << "\n";
    kqntc::debug << "# FINGERS PER INSTANCE ########################\n";
    for (const auto& [instance, count] : blocksPerInstanceM) {
      kqntc::debug << wtidy::Types::instance2Text(static_cast<wtidy::Instance>(instance)) << "=" << count << "\n";
    }
    kqntc::debug << "#########################\n";
  }

private:
  LoggingSettings settingsM;
  unsigned countM = 0;
  unsigned recordsPerBlockCountM[blockCountBinsC] = {};
  std::map<unsigned, unsigned> blocksPerInstanceM;
};

void reportUnconfiguredTriple(const wtidy::BioMetricTriple& tripleA, const std::vector<wtidy::BioMetricTriple>& allA) {
  if (unconfiguredReportsS.fetch_add(1) >= maxUnconfiguredReportsC) return;
  kqntc::error << "*********\n This part of the Fid File is not configured to store in Memory. "
               << wtidy::Types::bioTriple2Text(tripleA) << "\n. All parts has to be added or removed. Incuded tripes : \n";
  for (const auto& triple : allA) kqntc::error << " - " << wtidy::Types::bioTriple2Text(triple) << "\n";
  kqntc::error << "*********" << kqntc::notify;
}
}  // namespace

namespace wtidy {

namespace {

// Parses stored entries through one stream that every entry reuses: the
// entry is read straight into the stream's text, so no entry costs a
// stream, a string or a copy. Failures go to the error channel as a line.
class StoredEntryParser {
public:
  explicit StoredEntryParser(std::size_t sizeA) : textM(sizeA, '\0') {}

  // Where the next entry's bytes go (the size given above).
  unsigned char* buffer() { return reinterpret_cast<unsigned char*>(textM.data()); }
  std::size_t size() const { return textM.size(); }

  bool parse(const std::string& fileNameA, int slotA, detail::ParsedBlocks& parsedA) {
    streamM.str(std::move(textM));
    streamM.clear();
    bool parsed = false;
    try {
      MultipassFileIO::readTemplateBlocksFromFidFileBlock(streamM, parsedA.triples, parsedA.blocks, parsedA.sampleIds);
      parsed = true;
    } catch (const kqxcp::Exception& e) {
      kqntc::error << "recoverDataAndAdd - entry " << slotA << " of " << fileNameA << " cannot be parsed, skipped: "
                   << e.getMessage() << kqntc::notify;
    } catch (const std::exception& e) {
      kqntc::error << "recoverDataAndAdd - entry " << slotA << " of " << fileNameA << " cannot be parsed, skipped: "
                   << e.what() << kqntc::notify;
    } catch (...) {
      textM = std::move(streamM).str();
      throw;
    }
    textM = std::move(streamM).str();
    return parsed;
  }

  // As parse, for an entry read through a file iterator, which does not test its checksum.
  bool parseIterated(KQuint32 storedChecksumA, const std::string& fileNameA, int slotA, detail::ParsedBlocks& parsedA) {
    KQuint32 computed = 0;
    if (!CFIDFile::verifyEntryChecksum(buffer(), size(), computed, storedChecksumA)) {
      kqntc::error << "recoverDataAndAdd - entry " << slotA << " of " << fileNameA << " fails its checksum, skipped"
                   << kqntc::notify;
      return false;
    }
    return parse(fileNameA, slotA, parsedA);
  }

private:
  std::string textM;
  std::istringstream streamM;
};

using StageMap = std::map<BioMetricTriple, wtcva::TemplateMatcherMultipass_Stage*>;

// The stage of each block with data, when every one has a stage that takes
// its part in place; false otherwise (the block path then reports).
bool stagesTakeInPlace(const detail::StoredEntryView& viewA, const StageMap& stagesA,
                       std::array<wtcva::TemplateMatcherMultipass_Stage*, detail::StoredEntryView::maxBlocksC>& outA) {
  for (unsigned i = 0; i < viewA.count(); ++i) {
    const detail::StoredEntryView::Block& block = viewA.block(i);
    outA[i] = nullptr;
    if (!block.hasData) continue;
    const auto stage = stagesA.find(block.triple);
    if (stage == stagesA.end() || stage->second == nullptr || !stage->second->takesStoredGallery(block.gallery)) {
      return false;
    }
    outA[i] = stage->second;
  }
  return true;
}

// Tells the stages of a recovery how many entries may come, and that the
// recovery has ended when it goes out of scope.
class BulkLoad {
public:
  BulkLoad(const StageMap& stagesA, std::size_t expectedA) : stagesM(stagesA) {
    const auto expected = static_cast<unsigned>(std::min<std::size_t>(expectedA, UINT_MAX));
    for (const auto& [triple, stage] : stagesM) {
      if (stage != nullptr) stage->beginBulkLoad(expected);
    }
  }
  BulkLoad(const BulkLoad&) = delete;
  BulkLoad& operator=(const BulkLoad&) = delete;
  ~BulkLoad() {
    for (const auto& [triple, stage] : stagesM) {
      if (stage != nullptr) stage->endBulkLoad();
    }
  }

private:
  const StageMap& stagesM;
};

// The in-place entry's blocks to the stages found for them; returns how many.
int addViewBlocks(const detail::StoredEntryView& viewA,
                  const std::array<wtcva::TemplateMatcherMultipass_Stage*, detail::StoredEntryView::maxBlocksC>& stagesA,
                  const IdentityMetadata* metadataA) {
  int added = 0;
  for (unsigned i = 0; i < viewA.count(); ++i) {
    if (stagesA[i] == nullptr) continue;  // a slot without block data
    stagesA[i]->addStoredGallery(viewA.block(i).gallery, metadataA, viewA.block(i).sampleId);
    ++added;
  }
  return added;
}

// The parsed entry's blocks to the stages of their triples; returns how many.
int addParsedBlocks(const detail::ParsedBlocks& parsedA,
                    const std::map<BioMetricTriple, wtcva::TemplateMatcherMultipass_Stage*>& stagesA,
                    const IdentityMetadata* metadataA) {
  int added = 0;
  for (std::size_t i = 0; i < parsedA.triples.size(); ++i) {
    if (parsedA.blocks[i] == nullptr) continue;  // a slot without block data
    const auto stage = stagesA.find(parsedA.triples[i]);
    if (stage == stagesA.end() || stage->second == nullptr) {
      reportUnconfiguredTriple(parsedA.triples[i], parsedA.triples);
      continue;
    }
    stage->second->add(parsedA.blocks[i], metadataA, parsedA.sampleIds[i]);
    ++added;
  }
  return added;
}

// What the check says of the first block whose gallery part it refuses:
// the algorithm, the size and the reason; empty when it takes them all.
std::string refusedPart(const MultipassFileIO::PartCheck& checkA, Algorithm algorithmA,
                        const StoredGalleryPart& partA) {
  const std::string reason = checkA(algorithmA, partA);
  if (reason.empty()) return {};
  return "its " + Types::algorithm2Text(algorithmA) + " gallery part of " + std::to_string(partA.size) +
         " bytes does not read (" + reason + ")";
}

std::string refusedBlock(const MultipassFileIO::PartCheck& checkA, const detail::StoredEntryView& viewA) {
  if (!checkA) return {};
  for (unsigned i = 0; i < viewA.count(); ++i) {
    const detail::StoredEntryView::Block& block = viewA.block(i);
    if (!block.hasData) continue;
    std::string refusal = refusedPart(checkA, block.triple.algorithm, block.gallery);
    if (!refusal.empty()) return refusal;
  }
  return {};
}

std::string refusedBlock(const MultipassFileIO::PartCheck& checkA, const detail::ParsedBlocks& parsedA) {
  if (!checkA) return {};
  for (const TemplateBlockImp* block : parsedA.blocks) {
    if (block == nullptr) continue;
    const StoredGalleryPart part{block->algorithmVersion(), block->isSymmetric(), block->galleryDataPtr(),
                                 block->gallerySize()};
    std::string refusal = refusedPart(checkA, block->algorithm(), part);
    if (!refusal.empty()) return refusal;
  }
  return {};
}

}  // namespace

// A stored record with a block that does not read is not loaded: it is
// named on the error channel and kept for the container to remove.
bool MultipassFileIO::skipsUnreadable(const IdRecordKey& keyA, const std::string& reasonA) {
  if (reasonA.empty()) return false;
  kqntc::error << "recoverDataAndAdd - the record of person " << keyA.personId() << ", transaction "
               << keyA.transactionId() << " in " << idFileM->fileName << " is not loaded: " << reasonA << kqntc::notify;
  unreadableRecordsM.push_back(keyA);
  return true;
}

void MultipassFileIO::requireLinkedMetadata() const {
  if (metadataContainerM == nullptr) {
    kqxcp::throwError("the record index of " + idFileM->fileName + " was not read", revisionC,
                      kqxcp::knownAs("wtidy::MultipassFileIO::recoverDataAndAdd"));
  }
}

int MultipassFileIO::visitRecordsByDataPosition(
    const std::function<int(const IdentityMetadata&, const detail::ParsedBlocks&)>& visitA, const char* functionA) {
  try {
    writeCacheToDisk();
    requireLinkedMetadata();
    openDataFilesIfNeeded();
    sortVectorIdRecordKeyToOffsetByDataFidPos();
    int total = 0;
    std::vector<std::unique_ptr<StoredEntryParser>> parsers;
    for (const auto& file : dataFilesM) parsers.push_back(std::make_unique<StoredEntryParser>(file->entrySize));
    for (const IdRecKeyToBlobOffset& entry : mapM) {
      if (entry.fileNumber >= dataFilesM.size()) continue;
      FidFileStruct& file = *dataFilesM[entry.fileNumber];
      StoredEntryParser& parser = *parsers[entry.fileNumber];
      unsigned checksum = 0;
      if (!file.file->read(entry.dataSlot, parser.buffer(), true, &checksum)) continue;
      detail::ParsedBlocks parsed;
      if (!parser.parse(file.fileName, static_cast<int>(entry.dataSlot), parsed)) continue;
      const IdentityMetadata* metadata = metadataContainerM->getMetaDataByIdRecordKey(entry.key);
      if (metadata != nullptr) total += visitA(*metadata, parsed);
    }
    return total;
  } catch (const kqxcp::Exception& e) {
    kqxcp::throwError(std::string("Failed to recover gallery: kqxcp caught: ") + e.getMessage(), revisionC,
                      kqxcp::knownAs(functionA));
  }
}

int MultipassFileIO::recoverDataAndAdd(std::map<BioMetricTriple, wtcva::TemplateMatcherMultipass_Stage*> stagesA) {
  try {
    writeCacheToDisk();
    requireLinkedMetadata();
    openDataFilesIfNeeded();
    const LoggingSettings settings = readLoggingSettings();
    std::unique_ptr<EntryAnalysis> analysis;
    if (settings.enableAnalysis) analysis = std::make_unique<EntryAnalysis>(settings);
    // In place only where the block path writes no debug lines of its own.
    const bool inPlace = readEntriesInPlaceM && !analysis && kqutl::CorvanaInformation::debugLevelS <= 1;
    sortVectorIdRecordKeyToOffsetByDataFidPos();
    // A stage mostly takes one entry per indexed record; more are added as usual.
    const BulkLoad bulkLoad(stagesA, analysis ? 0 : mapM.size());
    int added = 0;
    unsigned records = 0;
    detail::StoredEntryView view;
    std::array<wtcva::TemplateMatcherMultipass_Stage*, detail::StoredEntryView::maxBlocksC> viewStages{};
    std::size_t hint = 0;
    for (auto& file : dataFilesM) {
      StoredEntryParser parser(file->entrySize);
      auto iterator = file->file->iterator();
      while (iterator->next(parser.buffer())) {
        IdRecKeyToBlobOffset entry;
        if (!findDataFidPosInSortedIdRecordKeyToOffsetVector(static_cast<unsigned>(iterator->index()),
                                                              static_cast<unsigned char>(file->fileNumber), mapM,
                                                              false, entry, hint)) {
          continue;
        }
        KQuint32 computed = 0;
        if (inPlace && CFIDFile::verifyEntryChecksum(parser.buffer(), parser.size(), computed, iterator->entryChecksum()) &&
            view.read(parser.buffer(), parser.size()) && stagesTakeInPlace(view, stagesA, viewStages)) {
          if (view.count() == 0) continue;
          const IdentityMetadata* metadata = metadataContainerM->getMetaDataByIdRecordKey(entry.key);
          if (metadata == nullptr || skipsUnreadable(entry.key, refusedBlock(partCheckM, view))) continue;
          ++records;
          try {
            added += addViewBlocks(view, viewStages, metadata);
          } catch (const UnreadableTemplate& e) {
            skipsUnreadable(entry.key, e.what());
          }
          continue;
        }
        detail::ParsedBlocks parsed;
        if (!parser.parseIterated(iterator->entryChecksum(), file->fileName, iterator->index(), parsed)) {
          // Its line names the entry; the record is kept for the container all the same.
          if (!analysis) unreadableRecordsM.push_back(entry.key);
          continue;
        }
        if (analysis) {
          ++records;
          analysis->record(entry.key, parsed);
          continue;
        }
        if (parsed.triples.empty()) continue;
        const IdentityMetadata* metadata = metadataContainerM->getMetaDataByIdRecordKey(entry.key);
        if (metadata == nullptr || skipsUnreadable(entry.key, refusedBlock(partCheckM, parsed))) continue;
        ++records;
        try {
          added += addParsedBlocks(parsed, stagesA, metadata);
        } catch (const UnreadableTemplate& e) {
          skipsUnreadable(entry.key, e.what());
        }
      }
    }
    if (analysis) analysis->writeSummary();
    if (kqutl::CorvanaInformation::debugLevelS >= 1) {
      kqntc::debug << " - Number of IdRecords in FidFile : " << records << kqntc::notify;
    }
    return added;
  } catch (const kqxcp::Exception& e) {
    kqxcp::throwError(std::string("Failed to recover gallery: kqxcp caught: ") + e.getMessage(), revisionC);
  }
}

// Adds the record's blocks to the reload entries of their triples.
static int addToReloadStages(std::map<BioMetricTriple, wtcva::ReloadStagesStruct>& reloadA,
                             const IdentityMetadata& metadataA, const detail::ParsedBlocks& parsedA) {
  int added = 0;
  for (std::size_t i = 0; i < parsedA.triples.size(); ++i) {
    if (parsedA.blocks[i] == nullptr) continue;
    const auto entry = reloadA.find(parsedA.triples[i]);
    if (entry == reloadA.end() || !entry->second.reloadStage) continue;
    entry->second.loaded = true;
    entry->second.reloadStage->add(parsedA.blocks[i], &metadataA, parsedA.sampleIds[i]);
    ++added;
  }
  return added;
}

int MultipassFileIO::recoverDataAndAdd(std::map<BioMetricTriple, wtcva::ReloadStagesStruct>& reloadA, int selectivityA,
                                       bool useFilterA, unsigned slotA) {
  return visitRecordsByDataPosition(
      [&](const IdentityMetadata& metadataA, const detail::ParsedBlocks& parsedA) {
        if (selectivityA >= 0) {
          const bool passes = useFilterA ? metadataA.getFilterSelectedAsResult(slotA, 0, selectivityA)
                                         : metadataA.selected(slotA);
          if (!passes) return 0;
        }
        return addToReloadStages(reloadA, metadataA, parsedA);
      },
      "wtidy::MultipassFileIO::recoverDataAndAdd");
}

int MultipassFileIO::recoverDataAndAddEx(std::map<BioMetricTriple, wtcva::ReloadStagesStruct>& reloadA) {
  return visitRecordsByDataPosition(
      [&](const IdentityMetadata& metadataA, const detail::ParsedBlocks& parsedA) {
        return addToReloadStages(reloadA, metadataA, parsedA);
      },
      "wtidy::MultipassFileIO::recoverDataAndAddEx");
}

}  // namespace wtidy
